// Loaders: a restored backup, an opened stored tree and an applied undo step hold only fields of the types
// their records define (other types converted when nothing is lost, else dropped; unknown keys kept as
// plain data; keys naming inherited members dropped); trees stored with such values open, save and start
// again; a restore that fails or is refused (nested too deeply, too large) leaves the open tree and its
// stored record as they were. Restores go through the real file input, restarts are real relaunches.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useApp } from '../harness.mjs';
import { DIRECTORY_KEY, treeKey, wipeStorage, seedStorage, entry } from './storage.helpers.mjs';
import { restoreFile, nested, saved, openState, storedTree, recordProblems, showEveryone } from './loading.helpers.mjs';

const app = useApp({ profile: true });

const TOO_DEEP = 'Restore failed: This backup nests its data too deeply to store (more than 64 levels).';
const TOO_LARGE = 'Restore failed: This backup is too large to store (more than 256 MB).';

// One person per case: the fields of the stored record (JSON text, so that keys such as __proto__ are
// the record's own) and the fields it holds once loaded, besides its id and name.
const PERSON_CASES = [
  ['an object with its own toString in a text field', '"birth": {"toString": "x"}', {}],
  ['numbers in text fields become their text', '"death": 1901, "sex": 0', { death: '1901', sex: '0' }],
  ['lists, yes/no, null and objects in text fields', '"notes": ["a"], "occupation": true, "privacy": null, "photo": {}', {}],
  ['text stays text, the kept GEDCOM lines included', '"residence": "Oslo", "gedcom": "1 _UID 42\\n1 NOTE kept"',
    { residence: 'Oslo', gedcom: '1 _UID 42\n1 NOTE kept' }],
  ['kept GEDCOM lines that are not text', '"gedcom": ["1 NOTE x"]', {}],
  ['objects and text where lists belong', '"events": {"0": {"when": "1850"}}, "sources": "none"', {}],
  ['list items that are not records are dropped, the others typed',
    '"events": [{"when": 1850, "text": {"toString": "x"}}, "Born", null, [1], {"when": "1901", "text": "Died", "place": "Oslo"}], ' +
    '"sources": [{"title": "Census", "url": ["https://example.org"], "detail": 5}]',
    { events: [{ when: '1850' }, { when: '1901', text: 'Died', place: 'Oslo' }], sources: [{ title: 'Census', detail: '5' }] }],
  ['lists and text where objects belong', '"external": [1, 2], "orbStyle": [], "layoutBase": "0,0", "familyBranchHandles": []', {}],
  ['keys naming inherited members are dropped wherever they stand',
    '"external": {"__proto__": {"polluted": true}, "constructor": {"prototype": {}}, "ok": [1, {"toString": "y", "v": 2}]}, ' +
    '"__proto__": {"name": "Mallory"}, "hasOwnProperty": 1, "valueOf": {}',
    { external: { ok: [1, { v: 2 }] } }],
  ['finite numbers and numeric text stay numbers; anything else goes',
    '"orbOffset2D": {"x": "12", "y": "abc"}, "orbOffset3D": {"x": 1, "y": {}, "z": 1e999}, ' +
    '"layoutBase": {"x": 1, "y": 2, "z": null, "gen": "-1"}, "layoutVersion": "20", "orbOffset": {"x": "Infinity", "y": -1e999}',
    { orbOffset2D: { x: 12 }, orbOffset3D: { x: 1 }, layoutBase: { x: 1, y: 2, gen: -1 }, layoutVersion: 20, orbOffset: {} }],
  ['orb style numbers are stored as the style reads them',
    '"orbStyle": {"size": "150", "glow": null, "ring": {}, "density": "lots", "speed": true, "effect": 5, "color": 7}',
    { orbStyle: { size: 150, glow: 0, effect: '5' } }],
  ['an orb style without a colour keeps null', '"orbStyle": {"color": null, "effect": "comet", "size": 80}',
    { orbStyle: { color: null, effect: 'comet', size: 80 } }],
  ['flags are true or dropped', '"klnUserMovedOrb": "yes", "klnPositionLocked": true', { klnPositionLocked: true }],
  ['a line colour that is not text; line handles that are not points',
    '"branchLineColor": {"hex": "#ffffff"}, "familyBranchHandles": {"a|b": {"hub2D": {"x": "3", "y": [], "z": 1}, ' +
    '"fork3D": "x"}, "c": [1], "__proto__": {"hub2D": {"x": 1}}}',
    { familyBranchHandles: { 'a|b': { hub2D: { x: 3, z: 1 } } } }],
  ['unknown keys keep their plain data', '"custom": {"list": [1, "two", null, true, {"k": -0.5}]}, "orbOffset3DByFormation": {"g": {"x": 1}}',
    { custom: { list: [1, 'two', null, true, { k: -0.5 }] }, orbOffset3DByFormation: { g: { x: 1 } } }],
  ['unknown keys drop numbers that are not finite (lists keep their places)', '"custom": {"n": 1e999, "list": [1e999, 2]}',
    { custom: { list: [null, 2] } }],
  ['an id inside the record that is not its key', '"id": 7', {}],
];

// A backup of one person per case ("c0", "c1", …) followed by `rest`, further top-level members as JSON text.
function casesBackup(cases, rest = '') {
  const people = cases.map(([, fields], i) => `"c${i}": {"id": "c${i}", "name": "Case ${i}", ${fields}}`);
  return `{"format": "Kinloom v1", "version": 6, "worldOffsets3D": true, "persons": {${people.join(', ')}}, "edges": []${rest}}`;
}

const record = id => app.run(id => persons.get(id), id);

async function assertCases(when) {
  for (const [i, [what, , expected]] of PERSON_CASES.entries())
    assert.deepEqual(await record('c' + i), { id: 'c' + i, name: 'Case ' + i, ...expected }, `${when}: ${what}`);
  assert.deepEqual(await app.run(recordProblems), [], when);
}

test('a restored backup holds each field in its type, and so does the stored tree after a restart', async () => {
  await app.emptyTree();
  assert.equal(await restoreFile(app, casesBackup(PERSON_CASES)), `Restored ${PERSON_CASES.length} people from backup.`);
  await assertCases('restored');
  assert.equal(await app.run(showEveryone), PERSON_CASES.length);
  await saved(app);
  await app.relaunch();
  await app.enter();
  await assertCases('after a restart');
  await app.run(showEveryone);
});

test('person ids that are not usable text, and links whose ends or type are not text, are dropped', async () => {
  await app.emptyTree();
  const persons = '[["a", {"name": "Ann"}], [7, {"name": "Seven"}], ["__proto__", {"name": "Proto"}], ' +
    '["constructor", {"name": "Constructor"}], ["", {"name": "Empty"}], ["x", ["not", "a", "record"]], ' +
    '[{"toString": "y"}, {"name": "Object"}], {"id": "c", "name": "Cy"}, {"id": 8, "name": "Eight"}, ["b", {"name": "Bo", "id": "a"}]]';
  const edges = '[{"a": "a", "b": "c", "type": "spouse", "source": {"toString": "x"}, "role": 1, "gedcom": "1 MARR Y", "__proto__": {}}, ' +
    '{"a": 7, "b": "c", "type": "parent"}, {"a": ["a"], "b": "c", "type": "parent"}, {"a": "a", "b": "c", "type": {"toString": "x"}}, ' +
    '{"a": "a", "b": "b", "type": "parent", "note": {"k": "v"}}, {"a": "b", "b": "b", "type": "sibling"}, "text", null, []]';
  const toast = await restoreFile(app, `{"persons": ${persons}, "edges": ${edges}, "focus": {"toString": "x"}, ` +
    '"rootPersonId": 5, "selected": ["b"], "expanded": [{"toString": "x"}, "c", 7]}');
  assert.equal(toast, 'Restored 3 people from backup.');
  const s = await app.run(() => ({ people: [...persons].map(([id, p]) => [id, p.id, p.name]), edges, focus, rootPersonId,
    selected, expanded: [...expanded].sort() }));
  assert.deepEqual(s.people, [['a', 'a', 'Ann'], ['c', 'c', 'Cy'], ['b', 'b', 'Bo']]);
  assert.deepEqual(s.edges, [{ a: 'a', b: 'c', type: 'spouse', role: '1', gedcom: '1 MARR Y' },
    { a: 'a', b: 'b', type: 'parent', note: { k: 'v' } }]);
  assert.deepEqual([s.focus, s.rootPersonId, s.selected, s.expanded], ['a', 'a', 'a', ['a', 'c']]);
  assert.deepEqual(await app.run(recordProblems), []);
});

test('view fields, cameras and kept GEDCOM records of a backup: usable values kept, the rest falls back', async () => {
  await app.emptyTree();
  const toast = await restoreFile(app, '{"persons": {"a": {"name": "Ann", "gedcom": "1 NOTE @=g1@"}}, "edges": [], ' +
    '"generationDepth": "3", "includeDescendants": "no", "viewScope": {"toString": "x"}, ' +
    `"camera2": {"zoom": 1e999, "shiftX": "5", "shiftY": 7, "rotation": {}, "tilt": 0.5, "extra": ${nested(8000)}}, ` +
    '"camera3": [1, 2], "gedcomRecords": {"g1": "0 @=g1@ NOTE kept", "g2": {"toString": "x"}, "g3": 5}}');
  assert.equal(toast, 'Restored 1 people from backup.');
  const s = await app.run(() => ({ generationDepth, includeDescendants, viewScope, camera2, camera3, live: [zoom, shiftX, shiftY],
    records: storedGedcomRecords() }));
  assert.deepEqual(s.camera2, { zoom: 1, shiftX: 0, shiftY: 7, rotation: 0.28, tilt: 0.5 });
  assert.deepEqual(s.camera3, { zoom: 1, shiftX: 0, shiftY: 0, rotation: 0.28, tilt: 0.32 });
  assert.deepEqual(s.live, [1, 0, 7]);
  assert.deepEqual([s.generationDepth, s.includeDescendants, s.viewScope], [999, true, 'connected']);
  assert.deepEqual(s.records, { g1: '0 @=g1@ NOTE kept' });
  await saved(app);
  await app.relaunch();
  await app.enter();
  assert.deepEqual(await app.run(() => storedGedcomRecords()), { g1: '0 @=g1@ NOTE kept' });
  assert.deepEqual(await app.run(recordProblems), []);
});

test('a backup whose selected person has a field that is not text restores, shows, and every later start works', async () => {
  await app.emptyTree();
  const toast = await restoreFile(app, '{"persons": {"a": {"id": "a", "name": "Ann", "birth": {"toString": "x"}}, ' +
    '"b": {"id": "b", "name": "Bo"}}, "edges": [{"a": "a", "b": "b", "type": "spouse"}], "selected": "a"}');
  assert.equal(toast, 'Restored 2 people from backup.');
  assert.equal(await app.text('#sideBody .pp-name'), 'Ann');
  await saved(app);
  for (let start = 0; start < 2; start++) {
    await app.relaunch();
    await app.enter();
    assert.deepEqual(await app.run(() => [selected, persons.size, 'birth' in persons.get('a')]), ['a', 2, false]);
    assert.equal(await app.text('#sideBody .pp-name'), 'Ann');
  }
});

// Stored records (as JSON text in both stores) that stopped every start before they were loaded typed.
const storedPeople = people => '{' + people.map(([id, fields]) => `"${id}": {"id": "${id}", "name": "${id}"${fields}}`).join(', ') + '}';
const STORED_CASES = [
  ['its selected person has a birth that is an object with its own toString',
    `"persons": ${storedPeople([['A', ', "birth": {"toString": "x"}'], ['B', '']])}, "selected": "A"`, 2],
  ['its people are [id, record] pairs, some ids not text',
    '"persons": [["A", {"name": "A"}], [{"toString": "x"}, {"name": "X"}], [7, {"name": "Seven"}], ["B", {"name": "B"}]]', 2],
  ['a person\'s external is nested 8,000 levels deep', `"persons": ${storedPeople([['A', `, "external": ${nested(8000)}`], ['B', '']])}`, 2],
  ['a link carries a key nested 8,000 levels deep',
    `"persons": ${storedPeople([['A', ''], ['B', '']])}, "edges": [{"a": "A", "b": "B", "type": "spouse", "x": ${nested(8000)}}]`, 2],
];
for (const [what, members, count] of STORED_CASES)
  test(`a stored tree that ${what} opens, saves and starts again`, async () => {
    await wipeStorage(app);
    // A second "edges" member in `members` wins, as JSON.parse takes the last.
    const text = `{"version": 6, "worldOffsets3D": true, "edges": [], ${members}}`;
    const stored = [[DIRECTORY_KEY, [entry('tree-stored', 'Stored', count)]], [treeKey('tree-stored'), text]];
    await seedStorage(app, { db: stored, local: stored });
    for (let start = 0; start < 2; start++) {
      if (start) await app.relaunch(); else await app.open();
      await app.enter();
      assert.deepEqual(await app.run(() => [currentTreeId, persons.size]), ['tree-stored', count]);
      assert.deepEqual(await app.run(recordProblems), []);
      await app.run(showEveryone);
      await app.call('save');
      assert.equal(await app.textContent('#saveIndicator'), '● Saved · Stored');
    }
  });

// Restores that fail or are refused: `prepare` sets the page up, `content` is the backup; `asks` says
// whether the replacement is confirmed first (refusals come before the question).
const bigFile = () => {
  const file = path.join(app.dir, 'big-backup.json');
  fs.writeFileSync(file, '');
  fs.truncateSync(file, 256 * 1024 * 1024 + 1);
  return { path: file };
};
const FAILURES = [
  ['a step of the refresh fails, in the 2D view',
    () => app.run(() => { const real = renderSide; renderSide = () => { renderSide = real; throw new Error('Injected fault'); }; }),
    () => '{"persons": {"n": {"id": "n", "name": "New"}}, "edges": [], "generationDepth": 2, "camera2": {"zoom": 3}}',
    'Restore failed: Injected fault', true],
  ['a step of the refresh fails, in the 3D view with other generation settings and kept records',
    () => app.run(() => {
      restoreGenerationSettings(3, false);
      modeSwitch(true);
      setCameraFields({ zoom: 0.8, shiftX: 11, rotation: 1.2 });
      loadGedcomRecords({ k1: '0 @=k1@ NOTE old' });
      persons.get(firstPersonId()).gedcom = '1 NOTE @=k1@';
      const real = renderSide;
      renderSide = () => { renderSide = real; throw new Error('Injected fault'); };
    }),
    () => '{"persons": {"n": {"id": "n", "name": "New"}}, "edges": [], "gedcomRecords": {"k2": "0 NOTE new"}}',
    'Restore failed: Injected fault', true],
  ['a person\'s external is nested 8,000 levels deep', null,
    () => `{"persons": {"n": {"id": "n", "name": "New", "external": ${nested(8000)}}}, "edges": []}`, TOO_DEEP, false],
  ['a person holds a value nested 65 levels deep', null,
    () => `{"persons": {"n": {"id": "n", "name": "New", "deep": ${nested(65)}}}, "edges": []}`, TOO_DEEP, false],
  ['a link holds a value nested 65 levels deep', null,
    () => '{"persons": {"n": {"name": "N"}, "m": {"name": "M"}}, ' +
      `"edges": [{"a": "n", "b": "m", "type": "spouse", "x": ${nested(65)}}]}`, TOO_DEEP, false],
  ['the file is larger than 256 MB', null, bigFile, TOO_LARGE, false],
];
for (const [what, prepare, content, message, asks] of FAILURES)
  test(`when ${what}, the restore says so and leaves the open tree and its stored record as they were`, async () => {
    await app.build(['Ann', 'Bob', 'Cid'], [['Ann', 'Bob', 'spouse'], ['Ann', 'Cid', 'parent']]);
    if (prepare) await prepare();
    await app.call('save');
    await app.page.waitForTimeout(400);
    const before = await openState(app);
    const stored = await storedTree(app);
    app.answer(true);
    assert.equal(await restoreFile(app, content()), message);
    assert.equal(app.dialogs.length, asks ? 1 : 0);
    await app.page.waitForTimeout(800);
    assert.deepEqual(await openState(app), before);
    assert.deepEqual(await storedTree(app), stored, 'nothing was stored');
    await app.run(() => { if (mode3) modeSwitch(false); restoreGenerationSettings(999, true); });
  });

test('a value 64 levels deep is restored, stored and opened again', async () => {
  await app.emptyTree();
  const deep = nested(64);
  assert.equal(await restoreFile(app, `{"persons": {"n": {"id": "n", "name": "New", "deep": ${deep}}}, "edges": []}`),
    'Restored 1 people from backup.');
  await saved(app);
  await app.relaunch();
  await app.enter();
  assert.equal(await app.run(() => JSON.stringify(persons.get('n').deep)), JSON.stringify(JSON.parse(deep)));
});

test('an undo step whose records hold values of other types is applied with them converted or dropped', async () => {
  const { Ann, Bob } = await app.build(['Ann', 'Bob']);
  await app.page.waitForTimeout(400);
  // Values no editor writes, of types the readers survive, in the step that Redo applies.
  await app.run(([Ann, Bob]) => {
    Object.assign(persons.get(Ann), { birth: 1850, events: { when: '1850' } });
    persons.get(Bob).name = 'Bobby';
    update();
  }, [Ann, Bob]);
  await app.page.waitForTimeout(400);
  await app.click('#klnUndoBtn');
  await app.click('#klnRedoBtn');
  assert.deepEqual(await app.run(id => [persons.get(id).birth, 'events' in persons.get(id)], Ann), ['1850', false]);
  assert.deepEqual(await app.run(recordProblems), []);
});
