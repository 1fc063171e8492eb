// Tree health: the findings of a made family that holds each problem once (fixtures/health.ged), the
// counts, a row selecting its person by click and by keyboard, the duplicate pairs against the merge score,
// and rows marked as checked surviving a save and relaunch and a JSON backup and restore.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useApp } from '../harness.mjs';

const app = useApp({ profile: true });
const FIXTURE = fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'health.ged'), 'utf8');

// Imports the made family into an empty tree and opens the panel from the header.
async function openFixture() {
  await app.emptyTree();
  await app.run(text => { importGedcom(text); }, FIXTURE);
  await app.click('#healthBtn');
}

// The panel as a user reads it: per kind its count and rows [title, text].
const panel = () => app.run(() => Object.fromEntries([...$('healthBody').querySelectorAll('section')].map(s => [
  s.dataset.kind, { count: Number(s.querySelector('.health-count').textContent.replace(/\D/g, '')),
    rows: [...s.querySelectorAll('.health-row')].map(r => [r.querySelector('b').textContent,
      r.querySelector('.health-person span').textContent]) }])));

const idOf = name => app.run(name => [...persons.values()].find(p => p.name === name).id, name);

const EXPECTED = {
  chronology: [
    ['Early Death', 'Death (1920) is before birth (1925).'],
    ['Old Timer', 'Lived more than 110 years (1922 – 2035).'],
    ['Young Dad', 'Married Wife Of Young (1918) before the age of 12 (born 1920).'],
    ['Kid One', 'Father Young Dad (born 1920) was under 12 at this birth (1930).'],
    ['Late Kid', 'Father Old Dad (born 1830) was over 70 at this birth (1908).'],
    ['Late Kid', 'Mother Old Mum (born 1850) was over 55 at this birth (1908).'],
    ['Post Humous', 'Born (1892) more than a year after the death of father Dead Dad (1890).'],
    ['Post Humous', 'Born (1892) after the death of mother Dead Mum (1890).'],
  ],
  dates: [
    ['Bad Dates', 'Birth: 31 Feb 1948 is not a date: February has 28 or 29 days.'],
    ['Bad Dates', 'Death: 32/13/1890 is not a date: neither 32 nor 13 can be a month.'],
    ['The Groom', 'Marriage to Old Timer: 31 FEB 1948 is not a date: February has 28 or 29 days.'],
  ],
  duplicates: [
    ['Anna Berg · born 1950 · Oslo', 'Possibly the same person as Anna Berg (born 1951 · Bergen) · similarity 80 of 103.'],
    ['Anna Berg · born 1950 · Oslo', 'Possibly the same person as Anna Berg (Oslo) · similarity 79 of 103.'],
    ['Anna Berg · born 1950 · Oslo', 'Possibly the same person as Anna Berg (born 1960 · Oslo) · similarity 79 of 103.'],
    ['Anna Berg · born 1950 · Oslo',
      'Possibly the same person as Anna Maria Berg (born 1950 · Oslo) · similarity 90 of 103.'],
    ['Anna Berg · Oslo', 'Possibly the same person as Anna Berg (born 1960 · Oslo) · similarity 79 of 103.'],
  ],
  unnamed: [['Unknown ancestor', 'No name recorded · child of Per Home.']],
  unlinked: [['Lone Wolf', 'Not linked to anyone · born 1950.']],
  groups: [['Island One', 'A family of 2 people not joined to Hanna Home’s family.']],
  links: [['Kid One', 'Old Dad is recorded as both spouse and great-grandparent.']],
};

test('a made family: every kind with its count and rows, in tree order; nothing said of the sound people', async () => {
  await openFixture();
  const shown = await panel();
  assert.deepEqual(Object.keys(shown), Object.keys(EXPECTED));
  for (const [kind, rows] of Object.entries(EXPECTED)) {
    assert.deepEqual(shown[kind], { count: rows.length, rows }, kind);
  }
  assert.equal(await app.text('.health-summary'), '20 findings among 25 people.');
  assert.equal(await app.run(() => $('healthTitle').textContent), 'Tree health');
  // The edges of each rule: born within a year of the father's death, and parents at allowed ages.
  const subjects = Object.values(shown).flatMap(k => k.rows.map(r => r[0]));
  for (const sound of ['Within A Year', 'Hanna Home', 'Per Home', 'Wife Of Young', 'Old Mum', 'Dead Mum'])
    assert.ok(!subjects.includes(sound), sound);
});

test('each row selects its person: by click, and by the keyboard (arrows, Enter), the focus staying on the row', async () => {
  await openFixture();
  const rows = await app.run(() => [...$('healthBody').querySelectorAll('.health-row')].map(r =>
    healthReport.findings[Number(r.querySelector('.health-person').dataset.finding)].id));
  assert.equal(rows.length, 20);
  for (let i = 0; i < rows.length; i++) {
    await app.page.locator('#healthBody .health-person').nth(i).click();
    assert.equal(await app.eval('selected'), rows[i], `row ${i}`);
    assert.equal(await app.run(() => document.querySelector('#healthBody .is-selected .health-person[aria-current="true"]') !== null), true);
  }
  await app.page.locator('#healthBody .health-person').first().focus();
  await app.press('ArrowDown');
  await app.press('ArrowDown');
  await app.press('Enter');
  assert.equal(await app.eval('selected'), rows[2]);
  const focused = () => app.run(() => {
    const el = document.activeElement;
    return [...$('healthBody').querySelectorAll('.health-person')].indexOf(el);
  });
  assert.equal(await focused(), 2, 'the redraw kept the focus on the row');
  await app.press('End');
  assert.equal(await focused(), 19);
  await app.press('ArrowUp');
  await app.press('Space');
  assert.equal(await app.eval('selected'), rows[18]);
  // Arrows in the panel move between rows; they do not pan the graph.
  assert.equal(await app.eval('pressedGraphKeys.size'), 0);
  await app.press('Escape');
  assert.equal(await app.visible('#healthPanel'), false);
  assert.equal(await app.eval('document.activeElement.id'), 'healthBtn');
});

test('reachable from the tree settings; closes with its button', async () => {
  await app.build(['Ann']);
  await app.click('#toolsBtn');
  await app.page.locator('#modalLayer').getByRole('button', { name: 'Tree health' }).click();
  assert.equal(await app.visible('#healthPanel'), true);
  assert.equal(await app.run(() => $('modalLayer').classList.contains('hidden')), true);
  assert.equal(await app.text('.health-summary'), 'Nothing to check among 1 person.');
  await app.page.getByRole('button', { name: 'Close tree health' }).click();
  assert.equal(await app.visible('#healthPanel'), false);
});

test('the panel checks again after an edit', async () => {
  const ids = await app.build([{ name: 'Eve Lund', birth: '1900' }, 'Tom Lund'], [['Eve Lund', 'Tom Lund', 'spouse']]);
  await app.click('#healthBtn');
  assert.equal((await panel()).chronology.count, 0);
  await app.run(id => { persons.get(id).death = '1890'; update(); }, ids['Eve Lund']);
  await app.page.waitForFunction(() => $('healthBody').querySelector('[data-kind="chronology"] .health-row') !== null);
  assert.deepEqual((await panel()).chronology.rows, [['Eve Lund', 'Death (1890) is before birth (1900).']]);
  await app.click('#healthClose');
});

test('likely duplicates: the merge score over the threshold, each pair once, not people the tree tells apart', async () => {
  const people = [
    { key: 'A', name: 'Jon Dahl', birth: '1900', birthPlace: 'Lund' },
    { key: 'B', name: 'Jon Dahl', birth: '1900', birthPlace: 'Lund' },        // spouse of A
    { key: 'C', name: 'Jon Dahl', birth: '1900', birthPlace: 'Lund' },        // child of A
    { key: 'D', name: 'Jon Dahl', birth: '1901', birthPlace: 'Lund', death: '1899' }, // died before A was born
    { key: 'E', name: 'Jon Dahl', birth: 'ABT 1902' },                         // 65 + 15 with A
    { key: 'F', name: 'Jon Erik Dahl', birth: '1900' },                        // 52 + 24
    { key: 'G', name: 'J. Dahl', birth: '1900', birthPlace: 'Lund' },          // 30 + 24 + 14
    { key: 'H', name: 'Jon Dahl', birth: '1915', birthPlace: 'Lund' },         // more than twelve years
    { key: 'I', name: 'Jon Dahl', birthPlace: 'Lund' },                        // no year: 65 + 14
    { key: 'J', name: 'Jon Dahl' },                                            // name alone
  ];
  const ids = await app.build(people, [['A', 'B', 'spouse'], ['A', 'C', 'parent']]);
  const key = Object.fromEntries(Object.entries(ids).map(([k, id]) => [id, k]));
  const found = await app.run(() => treeHealthFindings().findings.filter(f => f.kind === 'duplicates')
    .map(f => [f.id, f.other, f.value, dupScore(persons.get(f.id), persons.get(f.other))]));
  const pairs = found.map(([a, b, value, score]) => {
    assert.equal(value, score, 'the value is the merge score');
    assert.ok(value >= 70);
    return key[a] + key[b];
  });
  assert.deepEqual(pairs.sort(), ['AE', 'AF', 'AI', 'BC', 'BE', 'BF', 'BI', 'CE', 'CF', 'CI', 'DE', 'DI', 'HI']);
  // The merge score agrees on every pair left out, bar those the tree tells apart.
  const all = await app.run(ids => {
    const out = [];
    for (let i = 0; i < ids.length; i++) for (let j = i + 1; j < ids.length; j++)
      if (dupScore(persons.get(ids[i]), persons.get(ids[j])) >= 70) out.push([ids[i], ids[j]]);
    return out;
  }, Object.values(ids));
  assert.deepEqual(all.map(([a, b]) => key[a] + key[b]).sort(),
    [...pairs, 'AB', 'AC', 'AD', 'BD', 'CD'].sort());
});

test('people without a name: empty names and placeholders, not names that only contain one', async () => {
  await app.build([{ key: 'A', name: 'Unknown ancestor' }, { key: 'B', name: '  ' }, { key: 'C', name: 'N.N.' },
    { key: 'D', name: 'Unknown' }, { key: 'E', name: 'Unknown Soldier' }, { key: 'F', name: '?' }, 'Anna']);
  const names = await app.run(() => treeHealthFindings().findings.filter(f => f.kind === 'unnamed')
    .map(f => persons.get(f.id).name));
  assert.deepEqual(names, ['Unknown ancestor', '  ', 'N.N.', 'Unknown', '?']);
});

async function markFirst(kind) {
  await app.page.locator(`#healthBody [data-kind="${kind}"] .health-check`).first().click();
}

test('a row marked as checked: hidden and not counted, kept through a save and relaunch, undone by showing it again', async () => {
  await openFixture();
  const wolf = await idOf('Lone Wolf');
  await markFirst('unlinked');
  let shown = await panel();
  assert.deepEqual(shown.unlinked, { count: 0, rows: [] });
  assert.equal(await app.text('.health-summary'), '19 findings among 25 people.');
  assert.deepEqual(await app.run(id => persons.get(id).healthChecked, wolf), ['unlinked']);
  // The focus moved to the row that took its place.
  assert.equal(await app.run(() => document.activeElement.classList.contains('health-person')), true);
  await app.call('save');
  await app.relaunch();
  await app.enter();
  await app.click('#healthBtn');
  shown = await panel();
  assert.deepEqual(shown.unlinked, { count: 0, rows: [] });
  assert.equal(shown.chronology.count, 8);
  const toggle = app.page.getByRole('checkbox', { name: 'Show rows marked as checked (1)' });
  await toggle.check();
  assert.deepEqual((await panel()).unlinked, { count: 0, rows: [['Lone Wolf', 'Not linked to anyone · born 1950.']] });
  await app.page.getByRole('button', { name: 'Unmark as checked: Lone Wolf' }).click();
  assert.deepEqual((await panel()).unlinked.count, 1);
  assert.equal(await app.run(id => 'healthChecked' in persons.get(id), wolf), false);
  await app.click('#healthClose');
});

test('rows marked as checked travel in the JSON backup and come back with a restore', async () => {
  await openFixture();
  const groom = await idOf('The Groom');
  await markFirst('dates');
  await app.page.locator('#healthBody [data-kind="dates"] .health-check').last().click();
  assert.deepEqual((await panel()).dates.count, 1);
  await app.click('#healthClose');
  await app.click('#toolsBtn');
  await app.page.getByRole('button', { name: 'Full backup / restore (JSON)' }).click();
  const file = await app.download(() => app.page.getByRole('button', { name: 'Download full backup' }).click());
  await app.call('closeModal');
  const backup = JSON.parse(file.bytes.toString('utf8'));
  const bad = Object.values(backup.persons).find(p => p.name === 'Bad Dates');
  assert.deepEqual(bad.healthChecked, ['date:birth']);
  assert.deepEqual(backup.persons[groom].healthChecked, ['date:marriage:' + (await idOf('Old Timer'))]);
  // A tree without any marks (as every older tree is) restored, then the backup: the marks are back.
  const older = structuredClone(backup);
  for (const p of Object.values(older.persons)) delete p.healthChecked;
  for (const data of [older, backup]) {
    await app.click('#toolsBtn');
    await app.page.getByRole('button', { name: 'Full backup / restore (JSON)' }).click();
    app.answer(true);
    await app.run(() => { $('toast').textContent = ''; });
    const [chooser] = await Promise.all([app.page.waitForEvent('filechooser'),
      app.page.getByRole('button', { name: 'Restore a backup' }).click()]);
    await chooser.setFiles({ name: 'Kinloom_Backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(data)) });
    await app.page.waitForFunction(() => $('toast').textContent.startsWith('Restored'));
    await app.call('closeModal');
    await app.click('#healthBtn');
    assert.equal((await panel()).dates.count, data === older ? 3 : 1);
    await app.click('#healthClose');
  }
});

test('marks that do not fit (not a list, other values) are ignored', async () => {
  const ids = await app.build([{ name: 'Odd Marks', birth: '31 Feb 1948' }, { name: 'Mixed', death: '32/13/1890' }]);
  await app.run(ids => {
    persons.get(ids['Odd Marks']).healthChecked = 'date:birth';
    persons.get(ids.Mixed).healthChecked = [7, null, 'date:death'];
  }, ids);
  await app.click('#healthBtn');
  assert.deepEqual((await panel()).dates.rows, [['Odd Marks', 'Birth: 31 Feb 1948 is not a date: February has 28 or 29 days.']]);
  await app.click('#healthClose');
});
