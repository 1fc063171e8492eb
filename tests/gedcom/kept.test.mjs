// What a GEDCOM file holds beyond the modelled fields survives import, editing and export: the whole
// round trip of a small file holding events, citations, records of every kind, several names, a child of
// two families and a family without parents (golden file); edits, cleared values, merges, deletions and
// unlinking; the backup, the stored tree and undo; and the panel showing what the file held.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, importText } from './helpers.mjs';
import { showPerson } from '../people/people.mjs';

const app = useApp({ profile: true, setup: acceptAdvisory });
const here = path.dirname(fileURLToPath(import.meta.url));
const FIXTURE = fs.readFileSync(path.join(here, 'fixtures', 'kept.ged'), 'utf8');
const GOLDEN = fs.readFileSync(path.join(here, 'golden', 'kept.ged'), 'utf8');

const gedcom = () => app.call('gedcomText');
const records = text => text.split(/\r\n(?=0 )/);
const record = (text, head) => records(text).find(r => r.startsWith(head)) || '';
const lines = (text, head) => record(text, head).split('\r\n');

// A fresh tree holding the fixture; returns its people's ids by name.
async function importFixture(text = FIXTURE) {
  await app.emptyTree();
  await app.run(() => { loadGedcomRecords(null); });
  await importText(app, text);
  return app.run(() => Object.fromEntries([...persons.values()].map(p => [p.name, p.id])));
}

// Changes people in the page: `change` gets the persons by name.
const edit = change => app.run(`(() => {
  const byName = Object.fromEntries([...persons.values()].map(p => [p.name, p]));
  (${change})(byName);
  update();
})()`);

test('import then export gives back every line of the file, its own header aside', async () => {
  await importFixture();
  const out = await gedcom();
  assert.equal(out, GOLDEN);
  // The same lines as the file, with cross-references renumbered.
  const canon = text => text.split(/\r?\n/).filter(l => l && !/^(0 HEAD|0 TRLR|[1-9] )/.test(l) || /^[1-9] /.test(l))
    .map(l => l.replace(/@[^@ ]+@/g, '@@')).sort();
  const body = text => text.split(/\r?\n(?=0 )/).filter(r => !/^0 (HEAD|TRLR)/.test(r)).join('\n');
  assert.deepEqual(canon(body(out)), canon(body(FIXTURE)));
});

test('the application reading its own export gets the same people, links and facts back', async () => {
  await importFixture(GOLDEN);
  assert.equal(await gedcom(), GOLDEN);
});

test('edits win over the kept lines, cleared values are left out, untouched lines stay', async () => {
  for (const [label, change, head, expected] of [
    ['a name that keeps its surname', p => { p['Jan van der Berg'].name = 'Johannes van der Berg'; }, '0 @I1@',
      ['1 NAME Johannes /van der Berg/', '2 GIVN Johannes', '2 SURN van der Berg', '1 NAME Johannes /Berg/']],
    ['a name with another surname', p => { p['Jan van der Berg'].name = 'Jan Pieter Smit'; }, '0 @I1@',
      ['1 NAME Jan Pieter /Smit/', '2 GIVN Jan Pieter', '2 SURN Smit', '1 NAME Johannes /Berg/']],
    ['a name with an empty surname', p => { p['Victoria Adelaide Mary'].name = 'Victoria Mary'; }, '0 @I2@',
      ['1 NAME Victoria Mary //']],
    ['a birth date', p => { p['Jan van der Berg'].birth = '13 MAR 1821'; }, '0 @I1@',
      ['1 BIRT', '2 DATE 13 MAR 1821', '2 PLAC Leiden', '2 SOUR @S1@', '3 PAGE folio 12']],
    ['a cleared birthplace', p => { p['Jan van der Berg'].birthPlace = ''; }, '0 @I1@',
      ['1 BIRT', '2 DATE 12 MAR 1821', '2 SOUR @S1@', '3 PAGE folio 12']],
    ['a cleared death: the event goes, the burial stays', p => {
      p['Jan van der Berg'].death = ''; p['Jan van der Berg'].deathPlace = '';
    }, '0 @I1@', ['2 TYPE Militia service', '2 DATE 1840', '1 BURI', '2 PLAC Delft']],
    ['a residence', p => { p['Jan van der Berg'].residence = 'Rotterdam'; }, '0 @I1@',
      ['1 RESI', '2 DATE 1860', '2 PLAC Rotterdam', '1 EVEN']],
    ['a cleared occupation goes with its date', p => { p['Jan van der Berg'].occupation = ''; }, '0 @I1@',
      ['2 PLAC Hooglandse Kerk, Leiden', '1 RESI']],
    ['notes: the note record gives way to the notes as written', p => {
      p['Jan van der Berg'].notes = 'Miller of the mill De Put.\nA fair man.';
    }, '0 @I1@', ['1 NOTE Miller of the mill De Put.', '2 CONT A fair man.', '1 _UID 0A1B2C3D']],
    ['sex', p => { p['Victoria Adelaide Mary'].sex = 'M'; }, '0 @I2@', ['1 SEX M', '1 DEAT Y']],
    ['a value the file did not have is added', p => { p['Anna Berg'].occupation = 'Weaver'; }, '0 @I3@',
      ['1 FAMC @F2@', '2 PEDI adopted', '1 OCCU Weaver']],
  ]) {
    await importFixture();
    await edit(change);
    const out = await gedcom();
    const got = lines(out, head);
    const at = got.indexOf(expected[0]);
    assert.deepEqual(got.slice(at, at + expected.length), expected, label);
    // Nothing else of the file changed: every other record is as before.
    const others = text => records(text).filter(r => !r.startsWith(head) && !r.startsWith('0 @N1@'));
    assert.deepEqual(others(out), others(GOLDEN), label);
  }
  // The cleared values are not there at all, and the note record nobody points to any more is not written.
  await importFixture();
  await edit(p => {
    const jan = p['Jan van der Berg'];
    jan.occupation = '';
    jan.notes = '';
    jan.birthPlace = '';
  });
  const out = await gedcom();
  assert.ok(!/OCCU|NOTE|PLAC Leiden\r\n2 SOUR/.test(record(out, '0 @I1@')));
  assert.equal(record(out, '0 @N1@'), '');
});

test('merge carries the removed profile\'s kept lines over, and what pointed to it points to the kept one', async () => {
  await importFixture();
  // A profile made by hand for Karel, then the imported one merged into it.
  const ids = await app.run(() => Object.fromEntries([...persons.values()].map(p => [p.name, p.id])));
  const made = await app.call('addPerson', { name: 'Karel Smid', birth: '1820' });
  assert.equal(await app.call('mergePeople', ids['Karel Smit'], made), true);
  const out = await gedcom();
  const karel = lines(out, '0 @I5@');
  assert.deepEqual(karel.slice(0, 3), ['0 @I5@ INDI', '1 NAME Karel /Smid/', '1 NAME Karel /Smit/']);
  for (const line of ['1 FAMS @F2@', '1 FAMS @F3@', '2 DATE 1820', '1 SEX M']) assert.ok(karel.includes(line), line);
  assert.ok(lines(out, '0 @I1@').includes('1 ASSO @I5@'), 'the godfather is the merged profile');
  assert.deepEqual(await app.call('alternateNames', await app.run(id => persons.get(id), made)), [{ name: 'Karel Smit', type: '' }]);

  // Two copies of the couple merged: one family, both copies' marriage lines.
  await importFixture();
  await importText(app, FIXTURE);
  const twice = await app.run(() => {
    const by = name => [...persons.values()].filter(p => p.name === name).map(p => p.id);
    return { jan: by('Jan van der Berg'), vic: by('Victoria Adelaide Mary') };
  });
  assert.equal(await app.call('mergePeople', twice.jan[1], twice.jan[0]), true);
  assert.equal(await app.call('mergePeople', twice.vic[1], twice.vic[0]), true);
  const family = lines(await gedcom(), '0 @F1@');
  assert.equal(family.filter(l => l === '1 MARR').length, 2);
  assert.equal(family.filter(l => /^1 (HUSB|WIFE)/.test(l)).length, 2);

  // Two copies of Karel, each with the family in which he alone adopted his copy of Anna: merged, he keeps
  // both families, and each Anna stays the adopted child of hers.
  await importFixture();
  await importText(app, FIXTURE);
  const karels = await app.run(() => [...persons.values()].filter(p => p.name === 'Karel Smit').map(p => p.id));
  assert.equal(await app.call('mergePeople', karels[1], karels[0]), true);
  const merged = await gedcom();
  const adoptions = records(merged).filter(r => r.includes('Adoption by Karel alone'));
  assert.equal(adoptions.length, 2);
  const children = adoptions.map(r => r.split('\r\n').find(l => l.startsWith('1 CHIL')).slice(7));
  assert.notEqual(children[0], children[1]);
  for (const [i, r] of adoptions.entries()) {
    const xref = r.split(' ')[1];
    const anna = record(merged, `0 ${children[i]}`);
    assert.ok(anna.includes(`1 FAMC ${xref}\r\n2 PEDI adopted`), anna);
  }
});

test('deleting a person or unlinking a couple removes what belonged only to them', async () => {
  let ids = await importFixture();
  app.answer(true);
  await app.call('deletePerson', ids['Karel Smit']);
  let out = await gedcom();
  assert.ok(!/ASSO|PEDI adopted|Adoption by Karel|1872/.test(out), 'his links, his families and their lines are gone');
  assert.ok(/0 @S1@ SOUR/.test(out), 'a source others cite stays');

  ids = await importFixture();
  app.answer(true);
  await app.call('deletePerson', ids['Jan van der Berg']);
  out = await gedcom();
  assert.ok(!/ SOUR\r|SOUR @|REPO|NOTE @|Regional Archive|5 JUN 1845/.test(out), 'sources, notes and the marriage only he had are gone');

  ids = await importFixture();
  await app.run(([a, b]) => {
    edges = edges.filter(e => !(e.type === 'spouse' && [e.a, e.b].includes(a) && [e.a, e.b].includes(b)));
    update();
  }, [ids['Jan van der Berg'], ids['Victoria Adelaide Mary']]);
  out = await gedcom();
  assert.ok(!/5 JUN 1845|DIV/.test(out), 'the marriage and divorce went with the couple');
  // Anna is still the child of both, each in a family of their own, with both sides agreeing.
  assert.deepEqual(lines(out, '0 @I3@').filter(l => /FAMC/.test(l)).length, 3);
});

test('the kept lines live in the backup, the stored tree and the edit history', async () => {
  await importFixture();
  const backup = await app.download(() => app.call('exportJSON'));
  await app.emptyTree();
  await app.run(() => { loadGedcomRecords(null); });
  app.answer(true);
  await app.page.setInputFiles('#restoreFile', { name: 'Kinloom_Backup.json', mimeType: 'application/json', buffer: backup.bytes });
  await app.page.waitForFunction(() => persons.size === 5);
  assert.equal(await gedcom(), GOLDEN, 'restored from the backup');

  await app.run(() => save());
  await app.relaunch();
  await app.enter();
  assert.equal(await gedcom(), GOLDEN, 'after a restart');

  // An import undone leaves its records unreached: not written, and gone once the tree is opened again.
  await app.emptyTree();
  await app.run(() => save());
  await app.relaunch();
  await app.enter();
  await importText(app, FIXTURE);
  await app.page.waitForTimeout(450);
  await app.call('klnUndo');
  assert.equal(await app.eval('persons.size'), 0);
  assert.ok((await app.eval('gedcomRecords.size')) > 0);
  assert.equal(await gedcom(), ['0 HEAD', '1 SOUR KINLOOM', '1 GEDC', '2 VERS 5.5.1', '2 FORM LINEAGE-LINKED',
    '1 CHAR UTF-8', '0 TRLR'].join('\r\n'));
  await app.call('klnRedo');
  assert.equal(await gedcom(), GOLDEN, 'redo brings it all back');
  await app.call('klnUndo');
  await app.run(() => save());
  await app.relaunch();
  await app.enter();
  assert.equal(await app.eval('gedcomRecords.size'), 0);
});

test('the panel shows what the file held: events in date order, marriages, other names, citations', async () => {
  const ids = await importFixture();
  await showPerson(app, ids['Jan van der Berg'], 'timeline');
  const timeline = await app.run(() => [...$('sideBody').querySelectorAll('.pp-timeline li')].map(li =>
    li.querySelector('.pp-when').textContent + ' · ' + li.querySelector('.pp-what').textContent));
  assert.deepEqual(timeline, [
    '12 MAR 1821 · Born in Leiden', '14 MAR 1821 · Christened in Hooglandse Kerk, Leiden',
    '1840 · Militia service', '5 JUN 1845 · Married Victoria Adelaide Mary in Leiden',
    '1850 · Occupation recorded: Miller', '1860 · Residence recorded: Delft', '1870 · Divorced Victoria Adelaide Mary',
    '3 FEB 1890 · Died in Delft', 'Date unknown · Buried in Delft']);

  await showPerson(app, ids['Jan van der Berg'], 'profile');
  const profile = await app.text('#sideBody');
  assert.match(profile, /Also known as\s+Johannes Berg \(aka\)/);
  assert.match(profile, /Victoria Adelaide Mary · married 5 JUN 1845 in Leiden/);
  assert.match(profile, /Research notes\s+Miller of the mill De Put\.\nKnown as a fair man\./);

  await showPerson(app, ids['Jan van der Berg'], 'sources');
  const sources = await app.run(() => [...$('sideBody').querySelectorAll('.pp-source')].map(s => s.innerText.replace(/\s+/g, ' ').trim()));
  assert.deepEqual(sources, ['Imported GEDCOM file GEDCOM-provided claim; verify original sources. Remove',
    'Leiden parish register BORN folio 12 Jan, son of Pieter']);

  // A death the file records without any detail makes the person deceased.
  await showPerson(app, ids['Victoria Adelaide Mary'], 'profile');
  assert.equal(await app.text('#sideBody .pp-status'), 'Deceased');
  await showPerson(app, ids['Anna Berg'], 'profile');
  assert.equal(await app.text('#sideBody .pp-status'), 'Status unverified');
});
