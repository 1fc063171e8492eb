// Record types on loading: the people and links of an opened tree, a restored backup or an undo step are
// made the types their records define before anything uses them. A field of another type is converted when
// nothing is lost by it (a finite number where text belongs becomes that text, numeric text where a number
// belongs that number) and dropped otherwise; a list item that is not a record is dropped from its list;
// a link whose ends or type are not text is dropped. Keys a record holds beyond its fields are kept when
// they are plain JSON data: text, finite numbers, yes/no, null, and lists and plain objects of these.
// Keys that name what every object inherits (`__proto__`, `constructor`, `toString`…) are dropped wherever
// they stand: copied by assignment, `__proto__` replaces an object's prototype, and the others hide the
// methods that code calls on the object. One walk looks at every value once, changing records in place
// (they are freshly parsed data) and going no deeper than RECORD_DEPTH_LIMIT.
// Owns: RECORD_DEPTH_LIMIT, NOT_KEPT, INHERITED_KEYS, PERSON_FIELDS, LINK_FIELDS and the other field tables.

// How deep a value may sit inside its person or link record. Saving and undo walk records recursively (the
// record images of recordtext.js; the structured clone with which IndexedDB stores objects; JSON.stringify
// in browsers whose engine serialises recursively), so a value nested a few thousand levels deep overflows
// the call stack in every save. The records of this system nest at most four levels deep
// (familyBranchHandles, line, part, coordinate); 64 leaves free data in `external` and in unknown keys
// ample room and stays far below the depth at which any of those walks runs out of stack.
const RECORD_DEPTH_LIMIT = 64;

// What a check gives for a value that is not kept.
const NOT_KEPT = Object.freeze({});

const INHERITED_KEYS = new Set(Object.getOwnPropertyNames(Object.prototype));

function loadedText(v) {
  if (typeof v === 'string') return v;
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : NOT_KEPT;
}

function loadedNumber(v) {
  if (typeof v === 'number') return Number.isFinite(v) ? v : NOT_KEPT;
  if (typeof v !== 'string' || v.trim() === '') return NOT_KEPT;
  const n = Number(v);
  return Number.isFinite(n) ? n : NOT_KEPT;
}

// Orb style numbers are read the way the platform turns text into a number, empty text and null giving 0
// (orbStyleOf); the stored value becomes that number, so the style looks the same.
function loadedStyleNumber(v) {
  if (typeof v !== 'number' && typeof v !== 'string' && v !== null) return NOT_KEPT;
  const n = Number(v);
  return Number.isFinite(n) ? n : NOT_KEPT;
}

function loadedFlag(v) {
  return v === true ? v : NOT_KEPT;
}

function loadedColour(v) {
  return v === null || typeof v === 'string' ? v : NOT_KEPT;
}

// The state of one load: how many containers stood deeper than the limit, and, for plain data (the only
// part of a record that nests without a bound of its own), the containers walked already and those on the
// path down. Only a structured clone (a record an earlier version stored as an object) can hold one
// container twice or inside itself; one met again is kept as it was walked, or dropped when it holds itself.
function newLoad() {
  return { tooDeep: 0, seen: new Set(), path: [] };
}

// False, and counted, for a container deeper than the limit.
function withinDepth(depth, load) {
  if (depth <= RECORD_DEPTH_LIMIT) return true;
  load.tooDeep++;
  return false;
}

// A plain object (a list's prototype is not Object.prototype).
function isRecordObject(v) {
  if (typeof v !== 'object' || v === null) return false;
  const proto = Object.getPrototypeOf(v);
  return proto === Object.prototype || proto === null;
}

function isEmptyObject(v) {
  for (const key in v) return false;
  return true;
}

// Any plain JSON data: text, finite numbers, yes/no, null, and lists and plain objects of them. A list
// item that is not kept becomes null, as JSON would write it.
function loadedData(v, depth, load) {
  if (typeof v !== 'object' || v === null) {
    return typeof v === 'string' || typeof v === 'boolean' || v === null ||
      (typeof v === 'number' && Number.isFinite(v)) ? v : NOT_KEPT;
  }
  const list = Array.isArray(v);
  if (!list && !isRecordObject(v)) return NOT_KEPT;
  if (!withinDepth(depth, load)) return NOT_KEPT;
  if (list ? !v.length : isEmptyObject(v)) return v;
  if (load.seen.has(v)) return load.path.includes(v) ? NOT_KEPT : v;
  load.seen.add(v);
  load.path.push(v);
  if (list) {
    for (let i = 0; i < v.length; i++) {
      const item = v[i];
      if (typeof item === 'string') continue;
      const kept = loadedData(item, depth + 1, load);
      if (kept !== item) v[i] = kept === NOT_KEPT ? null : kept;
    }
  } else {
    loadedFields(v, depth, load, null);
  }
  load.path.pop();
  return v;
}

// A plain object whose fields named in `fields` (a map from name to check) pass their checks and whose
// other keys hold plain data.
function loadedRecord(v, depth, load, fields) {
  if (!isRecordObject(v) || !withinDepth(depth, load)) return NOT_KEPT;
  loadedFields(v, depth, load, fields);
  return v;
}

function loadedFields(v, depth, load, fields) {
  for (const key in v) {
    const value = v[key];
    const check = fields === null ? undefined : fields.get(key);
    if (typeof value === 'string' && (check === loadedText || check === undefined && !INHERITED_KEYS.has(key))) continue;
    let kept;
    if (check !== undefined) kept = check(value, depth + 1, load);
    else if (INHERITED_KEYS.has(key)) kept = NOT_KEPT;
    else kept = loadedData(value, depth + 1, load);
    if (kept === NOT_KEPT) delete v[key];
    else if (kept !== value) v[key] = kept;
  }
}

// A list of records of one kind: items that are not records are dropped.
function loadedRecordList(v, depth, load, fields) {
  if (!Array.isArray(v)) return NOT_KEPT;
  if (!v.length) return v;
  if (!withinDepth(depth, load)) return NOT_KEPT;
  let n = 0;
  for (let i = 0; i < v.length; i++) {
    const kept = loadedRecord(v[i], depth + 1, load, fields);
    if (kept !== NOT_KEPT) v[n++] = kept;
  }
  v.length = n;
  return v;
}

// A keyed object whose every value passes `check`; keys holding anything else are dropped.
function loadedMap(v, depth, load, check) {
  if (!isRecordObject(v) || !withinDepth(depth, load)) return NOT_KEPT;
  for (const key in v) {
    const value = v[key];
    const kept = INHERITED_KEYS.has(key) ? NOT_KEPT : check(value, depth + 1, load);
    if (kept === NOT_KEPT) delete v[key];
    else if (kept !== value) v[key] = kept;
  }
  return v;
}

const fieldsOf = (check, names) => names.map(name => [name, check]);

const POINT_FIELDS = new Map(fieldsOf(loadedNumber, ['x', 'y', 'z', 'gen']));
const EVENT_FIELDS = new Map(fieldsOf(loadedText, ['when', 'text']));
const SOURCE_FIELDS = new Map(fieldsOf(loadedText, ['title', 'url', 'detail']));
const ORB_STYLE_FIELDS = new Map([...fieldsOf(loadedStyleNumber, ['size', 'glow', 'ring', 'density', 'speed']),
  ['effect', loadedText], ['color', loadedColour]]);

const loadedPoint = (v, depth, load) => loadedRecord(v, depth, load, POINT_FIELDS);
// A handle record holds one point per part and view (hub2D, fork3D…), keyed by line.
const loadedHandle = (v, depth, load) => loadedMap(v, depth, load, loadedPoint);

const PERSON_FIELDS = new Map([
  ...fieldsOf(loadedText, ['name', 'birth', 'death', 'sex', 'birthPlace', 'deathPlace', 'residence', 'occupation',
    'bio', 'notes', 'photo', 'privacy', 'branchLineColor', 'gedcom']),
  ['events', (v, depth, load) => loadedRecordList(v, depth, load, EVENT_FIELDS)],
  ['sources', (v, depth, load) => loadedRecordList(v, depth, load, SOURCE_FIELDS)],
  ['external', (v, depth, load) => (isRecordObject(v) ? loadedData(v, depth, load) : NOT_KEPT)],
  ...fieldsOf(loadedPoint, ['orbOffset2D', 'orbOffset3D', 'orbOffset', 'layoutBase']),
  ['layoutVersion', loadedNumber],
  ...fieldsOf(loadedFlag, ['klnUserMovedOrb', 'klnPositionLocked']),
  ['orbStyle', (v, depth, load) => loadedRecord(v, depth, load, ORB_STYLE_FIELDS)],
  ['familyBranchHandles', (v, depth, load) => loadedMap(v, depth, load, loadedHandle)],
]);

// The ends and type are checked first: a link without them is dropped whole.
const LINK_FIELDS = new Map([...fieldsOf(v => v, ['a', 'b', 'type']),
  ...fieldsOf(loadedText, ['source', 'role', 'gedcom'])]);

// A person id: text, not empty, and not the name of something every object inherits.
function usablePersonId(id) {
  return typeof id === 'string' && id !== '' && !INHERITED_KEYS.has(id);
}

// The people and links of a stored tree, backup or undo step as the open tree will hold them: {persons,
// edges, tooDeep}, `tooDeep` counting the values dropped for standing deeper than the limit. `people` is
// anything personMapFrom reads; entries whose id is unusable or whose record is not a plain object are
// dropped, and each record's `id` becomes its key. Links whose ends or type are not text, or whose ends
// are missing or equal, are dropped.
function loadedFamily(people, links) {
  const load = newLoad();
  const map = personMapFrom(people);
  map.forEach((p, id) => {
    // A record listed under two ids (a structured clone can hold one) stays with the first.
    const shared = isRecordObject(p) && p.id !== id && map.get(p.id) === p;
    if (shared || !usablePersonId(id) || loadedRecord(p, 0, load, PERSON_FIELDS) === NOT_KEPT) map.delete(id);
    else if (p.id !== id) p.id = id;
  });
  const kept = [];
  for (const e of Array.isArray(links) ? links : []) {
    if (!isRecordObject(e)) continue;
    const { a, b, type } = e;
    if (typeof a !== 'string' || typeof b !== 'string' || typeof type !== 'string' || a === b) continue;
    if (!map.has(a) || !map.has(b)) continue;
    if (loadedRecord(e, 0, load, LINK_FIELDS) !== NOT_KEPT) kept.push(e);
  }
  if (load.tooDeep) {
    console.warn('Dropped ' + load.tooDeep + ' values nested more than ' + RECORD_DEPTH_LIMIT + ' levels deep.');
  }
  return { persons: map, edges: kept, tooDeep: load.tooDeep };
}
