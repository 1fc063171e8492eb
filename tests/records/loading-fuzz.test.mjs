// Seeded fuzzing of the loaders: backups and stored tree records made from one full, valid tree by putting
// wrong types into every kind of field (people, links, view, cameras, kept GEDCOM records, ids), values
// nested up to 8,000 levels deep and keys that name inherited members, and for records stored as objects
// (as earlier versions stored them) values only a structured clone holds: NaN, dates, maps, cycles, shared
// objects. Every backup ends in a clean restore (typed records, every person shown, saved, a restart that
// works) or a clean refusal (the open tree as it was); every stored record opens, saves and starts again.
// A failing case names its seed; KINLOOM_FUZZ_SEED runs other seeds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { useApp } from '../harness.mjs';
import { DIRECTORY_KEY, treeKey, wipeStorage, seedStorage, entry } from './storage.helpers.mjs';
import { restoreFile, nested, openState, recordProblems, showEveryone, saved } from './loading.helpers.mjs';

const app = useApp({ profile: true });

const SEED = Number(process.env.KINLOOM_FUZZ_SEED || 19);
const BACKUP_CASES = 24;
const STORED_CASES = 10;

// mulberry32: a small seeded generator, the same sequence on every machine.
function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = n => Math.floor(next() * n);
  return { next, int, pick: list => list[int(list.length)] };
}

// The valid tree every case starts from: four people with every field of the person record, links of
// every type with their fields, the view fields, both cameras and kept GEDCOM records.
function baseTree() {
  const person = (id, name, extra = {}) => ({ id, name, birth: '1850', death: '1910', sex: 'F', birthPlace: 'Oslo',
    deathPlace: 'Bergen', residence: 'Oslo', occupation: 'Weaver', bio: 'A life.', notes: 'Line one\nline two',
    photo: 'data:image/png;base64,AAAA', events: [{ when: '1870', text: 'Married' }],
    sources: [{ title: 'Census', url: 'https://example.org/c', detail: 'Listed' }], external: { ref: 'R1', tags: ['a'] },
    privacy: 'deceased', orbOffset2D: { x: 4, y: -2 }, orbOffset3D: { x: 1, y: 2, z: 3 }, klnUserMovedOrb: true,
    layoutBase: { x: 10, y: 20, z: 0, gen: 1 }, layoutVersion: 20,
    orbStyle: { size: 120, glow: 90, ring: 65, density: 9, speed: 100, effect: 'comet', color: '#aabbcc' },
    branchLineColor: '#112233', gedcom: '1 _UID 1\n1 NOTE @=g1@', ...extra });
  return {
    format: 'Kinloom v1', exported: '2026-01-31T18:05:09.123Z', version: 6, worldOffsets3D: true,
    persons: {
      pA: person('pA', 'Ann', { familyBranchHandles: { 'pA|pB': { hub2D: { x: 1, y: 2, z: 0 }, fork3D: { x: 0, y: 1, z: 2 } } } }),
      pB: person('pB', 'Bo', { sex: 'M' }), pC: person('pC', 'Cy'), pD: person('pD', 'Di'),
    },
    edges: [{ a: 'pA', b: 'pB', type: 'spouse', source: 'manual', gedcom: '1 MARR Y' },
      { a: 'pA', b: 'pC', type: 'parent', source: 'GEDCOM', role: 'mother' },
      { a: 'pB', b: 'pC', type: 'parent', source: 'GEDCOM', role: 'father' },
      { a: 'pC', b: 'pD', type: 'sibling', source: 'GEDCOM custom sibling' }],
    focus: 'pA', rootPersonId: 'pA', selected: 'pC', expanded: ['pA', 'pB', 'pC'], lineMode: 'shared',
    viewScope: 'connected', pedigreeMode: 'tidy', generationDepth: 999, includeDescendants: true,
    camera2: { zoom: 1.2, shiftX: 3, shiftY: 4, rotation: 0.28, tilt: 0.32 },
    camera3: { zoom: 0.9, shiftX: 0, shiftY: 0, rotation: 0.5, tilt: 0.3, target3D: { x: 1, y: 2, z: 3 } },
    gedcomRecords: { g1: '0 @=g1@ NOTE kept' },
  };
}

// Markers that become what JSON.stringify cannot write: in the text, a value nested some levels deep
// (written as text, since serialising it would overflow this process's stack) and 1e999 (which JSON.parse
// reads as infinity); in a record stored as an object, the values only a structured clone holds.
const DEEP = '\u0000deep';
const INFINITE = '\u0000inf';
const CLONE_ONLY = ['\u0000nan', '\u0000undefined', '\u0000date', '\u0000map', '\u0000cycle', '\u0000shared', '\u0000sparse'];

// Depths of deep values: a record stored as an object cannot be nested 8,000 levels deep (the browser's
// structured clone refuses it), so those stop at 200.
const depths = cloneOnly => (cloneOnly ? [3, 62, 64, 65, 200] : [3, 62, 64, 65, 200, 8000]);

// Wrong values: objects with their own toString or inherited keys, lists where objects belong and the
// other way round, yes/no, null, numbers and numeric text where text belongs, and the other way round; one
// in six is a value nested deeply, often more deeply than a backup may be.
function hostileValue(rand, cloneOnly) {
  if (rand.int(6) === 0) return DEEP + rand.pick(depths(cloneOnly));
  const pool = [
    () => JSON.parse('{"toString": "x"}'), () => JSON.parse('{"__proto__": {"polluted": true}}'),
    () => JSON.parse('{"constructor": {"prototype": {"polluted": true}}, "valueOf": 1}'),
    () => [], () => [[1, { toString: 2 }]], () => ({}), () => null, () => true, () => false, () => 0, () => -1.5,
    () => 1e308, () => 'NaN', () => 'Infinity', () => '', () => 'text', () => '12', () => INFINITE,
    () => [null, 'a', { k: 'v' }], () => ({ x: '1', y: [], z: null, gen: 'a' }),
  ];
  if (cloneOnly) pool.push(() => rand.pick(CLONE_ONLY));
  return rand.pick(pool)();
}

const PERSON_FIELDS = ['id', 'name', 'birth', 'death', 'sex', 'birthPlace', 'deathPlace', 'residence', 'occupation',
  'bio', 'notes', 'photo', 'events', 'sources', 'external', 'privacy', 'orbOffset2D', 'orbOffset3D', 'orbOffset',
  'klnUserMovedOrb', 'klnPositionLocked', 'layoutBase', 'layoutVersion', 'orbStyle', 'branchLineColor',
  'familyBranchHandles', 'orbOffset3DByFormation', 'gedcom', 'custom', '__proto__', 'constructor', 'toString'];
const NESTED_PATHS = [['events', 0, 'when'], ['events', 0], ['sources', 0, 'url'], ['sources', 0], ['external', 'ref'],
  ['external', 'tags', 0], ['orbOffset2D', 'x'], ['orbOffset3D', 'z'], ['layoutBase', 'gen'], ['orbStyle', 'size'],
  ['orbStyle', 'color'], ['orbStyle', 'effect'], ['familyBranchHandles', 'pA|pB'], ['familyBranchHandles', 'pA|pB', 'hub2D'],
  ['familyBranchHandles', 'pA|pB', 'hub2D', 'x'], ['external', '__proto__'], ['orbStyle', 'constructor']];
// Places of a person record whose values are kept as plain data whatever they hold.
const FREE_PATHS = [['external', 'ref'], ['external', 'tags', 1], ['custom'], ['orbOffset3DByFormation'],
  ['events', 0, 'place'], ['sources', 0, 'extra'], ['orbStyle', 'extra'], ['layoutBase', 'familyRoute']];
const LINK_FIELDS = ['a', 'b', 'type', 'source', 'role', 'gedcom', 'extra', '__proto__'];
const TOP_FIELDS = ['focus', 'rootPersonId', 'selected', 'expanded', 'generationDepth', 'includeDescendants', 'viewScope',
  'lineMode', 'camera2', 'camera3', 'camera3ByFormation', 'gedcomRecords', 'worldOffsets3D', 'version'];
const BAD_IDS = [7, '__proto__', 'constructor', '', 'hasOwnProperty', { toString: 'x' }];

// Sets `obj[key]` as an own property, also for "__proto__"; false when `obj` is no object.
function put(obj, key, value) {
  if (!obj || typeof obj !== 'object') return false;
  Object.defineProperty(obj, key, { value, enumerable: true, writable: true, configurable: true });
  return true;
}

// How a change shows in a failing case's label.
const shown = value => (JSON.stringify(value) || String(value)).slice(0, 40);

// One case: the base tree with 1 to 6 changes. Returns the tree and a list of the changes.
function mutatedTree(rand, cloneOnly) {
  const tree = baseTree();
  const records = { ...tree.persons };
  const ids = Object.keys(records);
  const changes = [];
  const nestedIn = (record, trail) => {
    let at = record;
    for (const step of trail.slice(0, -1)) at = at && typeof at === 'object' ? at[step] : null;
    return at;
  };
  for (let n = 1 + rand.int(6); n > 0; n--) {
    const kind = rand.int(11);
    const value = hostileValue(rand, cloneOnly);
    const id = rand.pick(ids);
    let where, done;
    if (kind === 10) {
      // A value nested deeply where plain data is kept: beyond 64 levels the backup is refused.
      const deep = DEEP + rand.pick(depths(cloneOnly).slice(1));
      if (rand.int(4)) {
        const trail = rand.pick(FREE_PATHS);
        where = [id, ...trail];
        done = put(nestedIn(records[id], trail), trail[trail.length - 1], deep);
      } else {
        const i = rand.int(tree.edges.length);
        where = ['link ' + i, 'extra'];
        done = put(tree.edges[i], 'extra', deep);
      }
      if (done) changes.push(where.join('.') + ' = ' + shown(deep));
      continue;
    } else if (kind < 3) {
      where = [id, rand.pick(PERSON_FIELDS)];
      done = put(records[id], where[1], value);
    } else if (kind < 5) {
      const trail = rand.pick(NESTED_PATHS);
      where = [id, ...trail];
      done = put(nestedIn(records[id], trail), trail[trail.length - 1], value);
    } else if (kind < 7) {
      const i = rand.int(tree.edges.length);
      where = rand.int(5) ? ['link ' + i, rand.pick(LINK_FIELDS)] : ['link ' + i];
      done = true;
      if (where.length > 1) done = put(tree.edges[i], where[1], value);
      else tree.edges[i] = value;
    } else if (kind < 9) {
      where = [rand.pick(TOP_FIELDS)];
      done = put(tree, where[0], value);
    } else {
      // People listed as [id, record] pairs, one of them under an id that is not usable.
      const pairs = Array.isArray(tree.persons) ? tree.persons : Object.entries(tree.persons);
      const i = rand.int(pairs.length);
      pairs[i] = [rand.pick(BAD_IDS), pairs[i][1]];
      tree.persons = pairs;
      changes.push('id ' + shown(pairs[i][0]));
      continue;
    }
    if (done) changes.push(where.join('.') + ' = ' + shown(value));
  }
  return { tree, changes };
}

const backupText = tree => JSON.stringify(tree).replaceAll(JSON.stringify(INFINITE), '1e999')
  .replace(/"\\u0000deep(\d+)"/g, (marker, levels) => nested(Number(levels)));

const RESTORED = /^Restored \d+ people from backup\.$/;
const TOO_DEEP = 'Restore failed: This backup nests its data too deeply to store (more than 64 levels).';

// Every change a restore ends with: the page shows every person, paints, and the tree was saved.
async function assertUsable(label) {
  assert.deepEqual(await app.run(recordProblems), [], label);
  await app.run(showEveryone);
  await app.frames(2);
}

// After each restore the page starts again on the stored tree (a reload; every fifth time a relaunch of
// the browser).
test(`seeded backups (seed ${SEED}): each restores cleanly or is refused cleanly, and the next start works`, async () => {
  const rand = generator(SEED);
  const outcomes = { restored: 0, refused: 0 };
  await app.build(['Keeper']);
  for (let n = 0; n < BACKUP_CASES; n++) {
    const { tree, changes } = mutatedTree(rand, false);
    const label = `seed ${SEED}, backup ${n}: ${changes.join(', ')}`;
    const before = await openState(app);
    app.answers.length = 0;
    app.answer(true);
    const toast = await restoreFile(app, backupText(tree));
    if (!RESTORED.test(toast)) {
      assert.equal(toast, TOO_DEEP, label);
      assert.deepEqual(await openState(app), before, label);
      outcomes.refused++;
      continue;
    }
    outcomes.restored++;
    await assertUsable(label);
    await saved(app);
    if (outcomes.restored % 5) await app.reload(); else await app.relaunch();
    await app.enter();
    await assertUsable(`${label}, after a restart`);
    assert.deepEqual(await app.unexpectedErrors(), [], label);
  }
  assert.ok(outcomes.restored && outcomes.refused, `both outcomes occur: ${JSON.stringify(outcomes)}`);
});

// Writes a tree record stored as an object (with the structured-clone-only values the markers stand for)
// into IndexedDB alone, from a plain page of the document's origin.
async function seedObjectRecord(id, text) {
  const file = path.join(app.dir, 'plain.html');
  if (!fs.existsSync(file)) fs.writeFileSync(file, '<!doctype html><meta charset="utf-8"><title>plain</title>');
  await app.page.goto(pathToFileURL(file).href);
  await app.page.evaluate(async ({ key, directory, text, markers }) => {
    const shared = { kept: 'shared' };
    const revive = (value, holder) => {
      if (value === markers.nan) return NaN;
      if (value === markers.undefined) return undefined;
      if (value === markers.date) return new Date(0);
      if (value === markers.map) return new Map([['a', 1]]);
      if (value === markers.cycle) return holder;
      if (value === markers.shared) return shared;
      if (value === markers.sparse) return [1, , 3]; // eslint-disable-line no-sparse-arrays
      return value;
    };
    // Iterative walk: the record may hold values 8,000 levels deep.
    const record = JSON.parse(text);
    const stack = [record];
    while (stack.length) {
      const holder = stack.pop();
      for (const k of Object.keys(holder)) {
        const v = holder[k];
        if (v && typeof v === 'object') stack.push(v);
        else if (typeof v === 'string' && v.startsWith('\u0000')) holder[k] = revive(v, holder);
      }
    }
    const db = await new Promise((resolve, reject) => {
      const q = indexedDB.open('SollaryGenealogyStorage');
      q.onupgradeneeded = () => q.result.createObjectStore('trees');
      q.onsuccess = () => resolve(q.result);
      q.onerror = () => reject(q.error);
    });
    const tx = db.transaction('trees', 'readwrite');
    tx.objectStore('trees').put(directory, 'sollary_genealogy_directory_v3');
    tx.objectStore('trees').put(record, key);
    await new Promise((resolve, reject) => { tx.oncomplete = resolve; tx.onabort = () => reject(tx.error); });
    db.close();
  }, { key: treeKey(id), directory: [entry(id, 'Fuzzed', 4)], text,
    markers: { nan: CLONE_ONLY[0], undefined: CLONE_ONLY[1], date: CLONE_ONLY[2], map: CLONE_ONLY[3], cycle: CLONE_ONLY[4],
      shared: CLONE_ONLY[5], sparse: CLONE_ONLY[6] } });
}

test(`seeded stored records (seed ${SEED}): each opens, saves and starts again`, async () => {
  const rand = generator(SEED + 1);
  for (let n = 0; n < STORED_CASES; n++) {
    const asObject = n % 2 === 1;
    const { tree, changes } = mutatedTree(rand, asObject);
    const label = `seed ${SEED}, stored ${asObject ? 'object' : 'text'} ${n}: ${changes.join(', ')}`;
    const { format, exported, ...record } = tree;
    await wipeStorage(app);
    if (asObject) {
      await seedObjectRecord('tree-fuzz', backupText(record));
    } else {
      const stored = [[DIRECTORY_KEY, [entry('tree-fuzz', 'Fuzzed', 4)]], [treeKey('tree-fuzz'), backupText(record)]];
      await seedStorage(app, { db: stored, local: stored });
    }
    for (let start = 0; start < 2; start++) {
      if (start) await app.relaunch(); else await app.open();
      await app.enter();
      assert.equal(await app.eval('currentTreeId'), 'tree-fuzz', label);
      await assertUsable(start ? `${label}, after a restart` : label);
      await app.call('save');
      assert.equal(await app.textContent('#saveIndicator'), '● Saved · Fuzzed', label);
      assert.deepEqual(await app.unexpectedErrors(), [], label);
    }
  }
});
