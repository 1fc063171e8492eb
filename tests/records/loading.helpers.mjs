// Helpers for the tests of the loaders (opening a stored tree, restoring a backup, applying an undo step):
// restoring through the real file input, the whole open tree in a comparable form, and an independent check
// that every loaded record has the types its definition gives.
import { nextToast } from '../gedcom/helpers.mjs';
import { readStorage, treeKey } from './storage.helpers.mjs';

// Restores a backup through the hidden file input #restoreFile, as the file chooser of "Restore a backup"
// does; `content` is JSON text, or {path} of a file. Returns the toast it ends with.
export function restoreFile(app, content) {
  const file = content.path ? content.path
    : { name: 'Kinloom_Backup.json', mimeType: 'application/json', buffer: Buffer.from(content) };
  return nextToast(app, () => app.page.locator('#restoreFile').setInputFiles(file));
}

// A JSON value nested `levels` containers deep: an object outermost, then lists and objects in turn, a
// number at the bottom.
export function nested(levels) {
  let text = '1';
  for (let level = levels; level > 0; level--) text = level % 2 ? `{"n": ${text}}` : `[${text}]`;
  return text;
}

// Waits until the save indicator says the open tree was saved.
export const saved = app => app.page.waitForFunction(() => $('saveIndicator').textContent.startsWith('● Saved · '),
  null, { timeout: 15000 });

// Everything a restore may change: the tree record (people, links, view, cameras), the kept GEDCOM
// records, the active view and its live camera, the edit history and the save indicator.
export const openState = app => app.run(() => ({
  record: JSON.stringify(treeData()), gedcomRecords: JSON.stringify(storedGedcomRecords() || null),
  mode3, live: [zoom, shiftX, shiftY, rotation, tilt], scope: $('familyScope').value,
  history: [klnHistory.undo.length, klnHistory.redo.length], indicator: $('saveIndicator').textContent,
  tree: currentTreeId,
}));

// The open tree's record as IndexedDB holds it, with its revision.
export async function storedTree(app) {
  const id = await app.eval('currentTreeId');
  const { values } = await readStorage(app, [treeKey(id)]);
  return values[treeKey(id)].db;
}

// Runs in the page: every problem found in the open tree's records, as "where: what" texts. The record
// definitions are restated here on their own: text fields hold text, lists lists of records, objects plain
// objects, numbers are finite, flags true; no key anywhere names an inherited member; nothing nests deeper
// than 64 levels below its record; ids are usable text and each record's id is its key; links join two
// different people of the tree with text ends and type; the cameras hold finite numbers; the whole tree
// record serialises.
export function recordProblems() {
  const problems = [];
  const bad = (where, what) => problems.push(where + ': ' + what);
  const inherited = new Set(Object.getOwnPropertyNames(Object.prototype));
  const isObject = v => !!v && typeof v === 'object' && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;
  const plain = (v, where, depth) => {
    if (v === null || typeof v === 'string' || typeof v === 'boolean') return;
    if (typeof v === 'number') { if (!Number.isFinite(v)) bad(where, 'number not finite'); return; }
    if (typeof v !== 'object') { bad(where, typeof v); return; }
    if (depth > 64) { bad(where, 'deeper than 64 levels'); return; }
    if (!Array.isArray(v) && !isObject(v)) bad(where, 'not a plain object');
    for (const k of Object.keys(v)) {
      if (!Array.isArray(v) && inherited.has(k)) bad(where + '.' + k, 'inherited key');
      plain(v[k], where + '.' + k, depth + 1);
    }
  };
  const text = (v, where) => typeof v === 'string' || bad(where, 'not text');
  const number = (v, where) => (typeof v === 'number' && Number.isFinite(v)) || bad(where, 'not a finite number');
  const object = (v, where) => isObject(v) || (bad(where, 'not an object'), false);
  const numbers = (v, where, keys) => {
    if (object(v, where)) for (const k of keys) if (k in v) number(v[k], where + '.' + k);
  };
  const TEXT = ['name', 'birth', 'death', 'sex', 'birthPlace', 'deathPlace', 'residence', 'occupation', 'bio', 'notes',
    'photo', 'privacy', 'branchLineColor', 'gedcom'];
  for (const [id, p] of persons) {
    const at = 'person ' + id;
    if (typeof id !== 'string' || !id || inherited.has(id)) bad(at, 'unusable id');
    if (!object(p, at)) continue;
    if (p.id !== id) bad(at + '.id', 'not its key');
    plain(p, at, 0);
    for (const f of TEXT) if (f in p) text(p[f], at + '.' + f);
    for (const [f, keys] of [['events', ['when', 'text']], ['sources', ['title', 'url', 'detail']]]) {
      if (!(f in p)) continue;
      if (!Array.isArray(p[f])) { bad(at + '.' + f, 'not a list'); continue; }
      p[f].forEach((item, i) => {
        if (object(item, `${at}.${f}[${i}]`)) for (const k of keys) if (k in item) text(item[k], `${at}.${f}[${i}].${k}`);
      });
    }
    if ('external' in p) object(p.external, at + '.external');
    for (const f of ['orbOffset2D', 'orbOffset3D', 'orbOffset', 'layoutBase']) if (f in p) numbers(p[f], at + '.' + f, ['x', 'y', 'z', 'gen']);
    if ('layoutVersion' in p) number(p.layoutVersion, at + '.layoutVersion');
    for (const f of ['klnUserMovedOrb', 'klnPositionLocked']) if (f in p && p[f] !== true) bad(at + '.' + f, 'not true');
    if ('orbStyle' in p) {
      numbers(p.orbStyle, at + '.orbStyle', ['size', 'glow', 'ring', 'density', 'speed']);
      if (isObject(p.orbStyle) && 'effect' in p.orbStyle) text(p.orbStyle.effect, at + '.orbStyle.effect');
      if (isObject(p.orbStyle) && 'color' in p.orbStyle && p.orbStyle.color !== null) text(p.orbStyle.color, at + '.orbStyle.color');
    }
    if ('familyBranchHandles' in p && object(p.familyBranchHandles, at + '.familyBranchHandles')) {
      for (const [line, handle] of Object.entries(p.familyBranchHandles)) {
        const where = at + '.familyBranchHandles.' + line;
        if (object(handle, where)) for (const [part, point] of Object.entries(handle)) numbers(point, where + '.' + part, ['x', 'y', 'z', 'gen']);
      }
    }
  }
  edges.forEach((e, i) => {
    const at = 'link ' + i;
    if (!object(e, at)) return;
    plain(e, at, 0);
    for (const f of ['a', 'b', 'type']) text(e[f], at + '.' + f);
    for (const f of ['source', 'role', 'gedcom']) if (f in e) text(e[f], at + '.' + f);
    if (!persons.has(e.a) || !persons.has(e.b) || e.a === e.b) bad(at, 'ends missing or equal');
  });
  for (const [name, camera] of [['camera2', camera2], ['camera3', camera3]]) {
    numbers(camera, name, ['zoom', 'shiftX', 'shiftY', 'rotation', 'tilt']);
    if (isObject(camera) && 'target3D' in camera) numbers(camera.target3D, name + '.target3D', ['x', 'y', 'z']);
  }
  for (const id of [focus, rootPersonId, selected, ...expanded]) if (id !== null && !persons.has(id)) bad('view', 'names no person: ' + id);
  try {
    JSON.stringify(treeData());
  } catch (e) {
    bad('tree record', e.message);
  }
  return problems;
}

// Runs in the page: shows every person in every tab of the panel and in the header, as selecting them does;
// an exception fails the caller.
export function showEveryone() {
  for (const id of persons.keys()) {
    selected = id;
    for (const t of ['timeline', 'sources', 'profile']) tab(t);
    update();
  }
  return persons.size;
}
