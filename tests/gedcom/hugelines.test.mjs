// Importing a GEDCOM file with one huge line (a 16 MB note, a 50 MB name, as in files that were broken or
// made to break readers): the import ends with its report, the tree holds the text whole, and the person
// panel, shown at once for the imported person, holds only its start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, importText } from './helpers.mjs';
import { hugeLineGedcom } from '../../bench/longtext.bench.mjs';

const app = useApp({ setup: acceptAdvisory, timeout: 120000 });

const MB = 1024 * 1024;

// Kind of line, its size in characters and the person field that takes it: a note as written (trimmed), a name
// with its surname.
const CASES = [['note', 16 * MB, 'notes'], ['name', 50 * MB, 'name']];

for (const [kind, size, field] of CASES)
  test(`a file with a ${size / MB} MB ${kind.toUpperCase()} line imports whole and the panel shows its start`, async () => {
    await app.emptyTree();
    const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'kinloom-huge-')), `huge-${kind}.ged`);
    fs.writeFileSync(file, hugeLineGedcom(kind, size));
    try {
      const message = await importText(app, { path: file });
      assert.match(message, /^Imported 3 people, 3 family links, 1 parent-linked group\./);
    } finally {
      fs.rmSync(path.dirname(file), { recursive: true, force: true });
    }
    // The line as the file wrote it, made again in the page, against the imported person's field.
    const held = await app.run(([kind, size, field]) => {
      const filler = kind === 'note' ? 'Parish register read in the archive, page by page, with every witness named. '
        : 'Abcdefghijklmnopqrstuvwxyz';
      const line = filler.repeat(Math.ceil(size / filler.length)).slice(0, size);
      const p = [...persons.values()].find(q => String(q[field]).length > 1000);
      if (!p) return null;
      return { whole: p[field] === (kind === 'note' ? line.trim() : line + ' Berg'), selected: selected === p.id,
        length: p[field].length };
    }, [kind, size, field]);
    assert.ok(held, 'a person holds the huge text');
    assert.deepEqual([held.whole, held.selected], [true, true]);

    for (const tab of ['profile', 'timeline', 'sources']) {
      await app.click(`#side .tab[data-tab="${tab}"]`);
      const length = await app.run(() => $('sideBody').textContent.length);
      assert.ok(length < 20000, `${tab}: ${length} characters`);
    }
    await app.click('#side .tab[data-tab="profile"]');
    const more = await app.run(() => [...$('sideBody').querySelectorAll('.pp-more')].map(b => b.textContent));
    assert.ok(more.includes(`Show all (${held.length.toLocaleString()} characters)`), more.join(' | '));
    assert.ok((await app.textContent('#branchTitle')).length <= 301);
    await app.frames(2);
    assert.ok(await app.run(() => hitNodes.length === 3));
  });

test('a huge text edited into an imported person is written whole by "Save as GEDCOM" and reads back the same', async () => {
  await app.emptyTree();
  const message = await importText(app, ['0 HEAD', '0 @I1@ INDI', '1 NAME Per /Berg/', '1 BIRT', '2 DATE 1850',
    '2 PLAC Uppsala', '1 NOTE Short note', '0 TRLR'].join('\n'));
  assert.match(message, /^Imported 1 people/);
  // The place replaces a kept line and the residence is a new one: each becomes hundreds of thousands of
  // continuation lines.
  const back = await app.run(() => {
    const p = [...persons.values()][0];
    const words = 'Gamla Uppsala socken, Uppland, Sverige. ';
    p.birthPlace = words.repeat(1000000).trim();
    p.residence = 'Farm ' + 'x'.repeat(30 * 1024 * 1024);
    const read = parseGedcom(gedcomText());
    const d = Object.values(read.nodes)[0];
    return { place: d.birthPlace === p.birthPlace, residence: d.residence === p.residence, notes: d.notes };
  });
  assert.deepEqual(back, { place: true, residence: true, notes: 'Short note' });
});
