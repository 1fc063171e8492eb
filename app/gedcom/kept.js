// Kept GEDCOM lines: what a GEDCOM file holds beyond the people and links the application models stays with
// the record it belongs to, as the file's own lines, and goes back out in its place.
//   - a person keeps the lines of its individual record (`gedcom` on the person record);
//   - a couple keeps the lines of its family record (`gedcom` on the spouse link); a family with one parent
//     (or more than two) is kept with its first parent, one level down under a private _KLN_FAM line;
//   - sources, notes, repositories, media, submitters, custom records and families without parents are kept
//     with the tree, in `gedcomRecords`, each under a key of its own.
// Cross-references inside kept lines are the application's own, so that they survive renumbering, merges
// and imports of several files into one tree: @personId@ for a person, @&a|b@ for the family of the couple
// a and b, @&a@ for the one-parent family of a, @=key@ for a record kept with the tree, and @!xref@ for a
// pointer the file made to a record it does not hold. The tree's records are only ever added to while a tree
// is open (undo and redo never need them back); those that no person or link reaches any more are dropped
// when the tree is opened again. A record nothing in its file pointed to (a submitter, say) is reached
// through a private _KLN_KEEP line on the first person of its import.
// Owns: gedcomRecords, gedcomKeyCount.

let gedcomRecords = new Map();
let gedcomKeyCount = 0;

// A line whose whole value is a cross-reference (not an escape such as @#DJULIAN@).
const KEPT_POINTER_LINE = /^(\d+ [A-Z0-9_]+ )@([^@#\n][^@\n]*)@$/gm;
const KEPT_RECORD_POINTER = /@=([^@\n]+)@/g;

// A new key for a record kept with the tree; a record the file wrote without a cross-reference gets a key
// that says so ("b…"), so that it goes out without one again.
function gedcomRecordKey(bare = false) {
  return (bare ? 'b' : 'g') + Date.now().toString(36) + (++gedcomKeyCount).toString(36) + Math.random().toString(36).slice(2, 6);
}

function bareRecordKey(key) {
  return key.charCodeAt(0) === 98;
}

function keptText(v) {
  return typeof v === 'string' ? v : '';
}

// The tree's records as the stored tree record holds them, or undefined when there are none.
function storedGedcomRecords() {
  return gedcomRecords.size ? Object.fromEntries(gedcomRecords) : undefined;
}

// The records of a stored tree or backup: texts under their keys. `add` keeps the records already held
// (a restored backup adds to them, as an undo of the restore still needs them).
function loadGedcomRecords(value, add = false) {
  if (!add) gedcomRecords = new Map();
  if (!value || typeof value !== 'object' || Array.isArray(value)) return;
  for (const key of Object.keys(value)) {
    if (typeof value[key] === 'string' && !gedcomRecords.has(key)) gedcomRecords.set(key, value[key]);
  }
}

// Every text kept in the open tree: people, links, records.
function forEachKeptText(fn) {
  for (const p of persons.values()) if (p && typeof p.gedcom === 'string') fn(p.gedcom, p);
  for (const e of edges) if (e && typeof e.gedcom === 'string') fn(e.gedcom, e);
}

// Adds the keys of the records that `text` points to, and those they point to in turn, to `reached`.
function reachRecords(text, reached) {
  const stack = [text];
  while (stack.length) {
    const t = stack.pop();
    if (t.indexOf('@=') < 0) continue;
    for (const m of t.matchAll(KEPT_RECORD_POINTER)) {
      const key = m[1];
      if (reached.has(key) || !gedcomRecords.has(key)) continue;
      reached.add(key);
      stack.push(gedcomRecords.get(key));
    }
  }
  return reached;
}

function reachedRecordKeys() {
  const reached = new Set();
  forEachKeptText(text => reachRecords(text, reached));
  return reached;
}

// Drops the records that no person or link reaches (an undone import, deleted people).
function pruneGedcomRecords() {
  if (!gedcomRecords.size) return;
  const reached = reachedRecordKeys();
  for (const key of [...gedcomRecords.keys()]) if (!reached.has(key)) gedcomRecords.delete(key);
}

// The records the people and links reach, as a backup holds them (undefined when there are none).
function reachedGedcomRecords() {
  if (!gedcomRecords.size) return undefined;
  const reached = reachedRecordKeys();
  const out = {};
  for (const [key, text] of gedcomRecords) if (reached.has(key)) out[key] = text;
  return reached.size ? out : undefined;
}

// Rewrites every cross-reference of `text` by `map(xref)`, which gets the reference without its `@`
// signs and answers the new one (without them too).
function rewritePointers(text, map) {
  if (text.indexOf('@') < 0) return text;
  return text.replace(KEPT_POINTER_LINE, (line, head, ref) => head + '@' + map(ref) + '@');
}

// Lines one level deeper: a family record kept under its parent's _KLN_FAM line.
function deeperLines(text) {
  return text ? text.replace(/^(\d+)/gm, n => String(Number(n) + 1)) : '';
}

function appendKept(owner, text) {
  if (!text) return;
  const before = keptText(owner.gedcom);
  owner.gedcom = before ? before + '\n' + text : text;
}

// --- Import: the kept lines of one parsed file into the open tree ---------------------------------------

// What each of the file's cross-references becomes: a person id, a family reference or a record key.
// `idOf` maps individual references to person ids; `familyParents` gives each family's parents as people,
// `coupleLinks` the spouse link of each couple's family. The other families with parents become the
// first parent's own families, numbered in file order.
function importReferenceMap(parsed, idOf, familyParents, coupleLinks) {
  // Keyed by the references without their @ signs, as the lines give them to `map`.
  const refs = new Map();
  const bare = xref => xref.slice(1, -1);
  const own = new Map();
  for (const [xref, id] of idOf) refs.set(bare(xref), id);
  for (const xref of Object.keys(parsed.families)) {
    const parents = familyParents.get(xref) || [];
    if (coupleLinks.has(xref)) {
      refs.set(bare(xref), '&' + parents.join('|'));
    } else if (parents.length) {
      const k = own.get(parents[0]) || 0;
      own.set(parents[0], k + 1);
      refs.set(bare(xref), '&' + ownFamilyRef(parents[0], k));
    } else {
      refs.set(bare(xref), '=' + gedcomRecordKey());
    }
  }
  for (const record of parsed.kept.records) {
    const key = gedcomRecordKey(!record.xref);
    record.key = key;
    if (record.xref && !refs.has(bare(record.xref))) refs.set(bare(record.xref), '=' + key);
  }
  return ref => {
    const to = refs.get(ref);
    return to === undefined ? '!' + ref : to;
  };
}

// Keeps the lines of a parsed file with the people, couples and tree the import made of it. `idOf` maps
// the file's individual references to the new person ids, `familyParents` each family to its parents (as
// the import linked them) and `coupleLinks` each two-parent family to its spouse link. Records that
// nothing reaches are kept through the first new person.
function keepImportedGedcom(parsed, idOf, familyParents, coupleLinks, firstId) {
  const map = importReferenceMap(parsed, idOf, familyParents, coupleLinks);
  const kept = parsed.kept;
  const touched = [];
  for (const [xref, id] of idOf) {
    const text = Object.hasOwn(kept.persons, xref) ? kept.persons[xref] : '';
    const p = persons.get(id);
    if (!text || !p) continue;
    appendKept(p, rewritePointers(text, map));
    touched.push(p.gedcom);
  }
  const added = [];
  for (const xref of Object.keys(parsed.families)) {
    const text = rewritePointers(Object.hasOwn(kept.families, xref) ? kept.families[xref] : '', map);
    const parents = familyParents.get(xref) || [];
    const link = coupleLinks.get(xref);
    if (link) {
      appendKept(link, text);
      touched.push(text);
    } else if (parents.length) {
      appendKept(persons.get(parents[0]), '1 _KLN_FAM' + (text ? '\n' + deeperLines(text) : ''));
      touched.push(text);
    } else {
      const key = map(xref.slice(1, -1)).slice(1);
      gedcomRecords.set(key, text ? '0 FAM\n' + text : '0 FAM');
      added.push(key);
    }
  }
  for (const record of kept.records) {
    gedcomRecords.set(record.key, rewritePointers(record.text, map));
    added.push(record.key);
  }
  const reached = new Set();
  for (const text of touched) reachRecords(text, reached);
  const first = persons.get(firstId);
  const loose = added.filter(key => !reached.has(key));
  if (first && loose.length) appendKept(first, loose.map(key => '1 _KLN_KEEP @=' + key + '@').join('\n'));
}

// --- Merging two people -------------------------------------------------------------------------------

// The kept lines of the removed person go over to the kept one: after the kept person's first name (so
// that it stays the name) and before the rest of its lines (so that its birth, death, residence and
// occupation, read last, stay the ones the reader takes); its own families (_KLN_FAM) after the kept
// person's (repointKeptReferences numbers them so). The removed person's SEX and CHAN lines go.
function mergeKeptPerson(source, kept) {
  const from = keptText(source.gedcom);
  if (!from) return;
  const lines = from.split('\n');
  const moved = [], families = [];
  for (let i = 0; i < lines.length; i++) {
    const tag = keptTag(lines[i]);
    let end = i + 1;
    while (end < lines.length && keptLevel(lines[end]) > 1) end++;
    // One line at a time: a note of megabytes has too many continuation lines for one call's arguments.
    if (tag !== 'SEX' && tag !== 'CHAN') for (let k = i; k < end; k++) (tag === '_KLN_FAM' ? families : moved).push(lines[k]);
    i = end - 1;
  }
  const own = keptText(kept.gedcom).split('\n').filter(Boolean);
  let at = own.findIndex(l => keptLevel(l) === 1 && keptTag(l) === 'NAME');
  if (at < 0) {
    own.unshift(gedcomLine(1, 'NAME', gedcomNameValue(kept.name)));
    at = 0;
  }
  let end = at + 1;
  while (end < own.length && keptLevel(own[end]) > 1) end++;
  kept.gedcom = [...own.slice(0, end), ...moved, ...own.slice(end), ...families].join('\n');
}

// A link dropped as a duplicate by a merge leaves its kept lines (a marriage, say) to the one that stays.
function mergeKeptLink(stays, dropped) {
  appendKept(stays, keptText(dropped.gedcom));
}

// Every cross-reference to `from` in kept lines now names `to`. The one-parent families of `from` follow
// the `offset` families that `to` kept already.
function repointKeptReferences(from, to, offset = 0) {
  const own = id => {
    const hash = id.indexOf('#');
    if ((hash < 0 ? id : id.slice(0, hash)) !== from) return id;
    return ownFamilyRef(to, (hash < 0 ? 0 : Number(id.slice(hash + 1))) + offset);
  };
  const family = ref => {
    const ids = ref.slice(1).split('|');
    return ids.length === 1 ? own(ids[0]) : ids.map(id => (id === from ? to : id)).join('|');
  };
  const map = ref => (ref === from ? to : ref.charCodeAt(0) === 38 && ref.includes(from) ? '&' + family(ref) : ref);
  const rewrite = owner => {
    if (typeof owner.gedcom === 'string' && owner.gedcom.includes(from)) owner.gedcom = rewritePointers(owner.gedcom, map);
  };
  for (const p of persons.values()) if (p) rewrite(p);
  for (const e of edges) if (e) rewrite(e);
  for (const [key, text] of gedcomRecords) if (text.includes(from)) gedcomRecords.set(key, rewritePointers(text, map));
}

// --- Reading kept lines ---------------------------------------------------------------------------------

function keptLevel(line) {
  const space = line.indexOf(' ');
  return Number(space < 0 ? line : line.slice(0, space));
}

// The tag of a kept line (of the first line, given a record's text).
function keptTag(line) {
  const a = line.indexOf(' ');
  if (a < 0) return '';
  let b = a + 1;
  while (b < line.length && line.charCodeAt(b) !== 32 && line.charCodeAt(b) !== 10) b++;
  return line.slice(a + 1, b);
}

// The raw value of a kept line (as written, `@@` still doubled).
function keptValue(line) {
  const a = line.indexOf(' ');
  const b = a < 0 ? -1 : line.indexOf(' ', a + 1);
  return b < 0 ? '' : line.slice(b + 1);
}

// Kept lines as a tree: [{level, tag, value, line, children}], CONC and CONT lines folded into their
// value (with `@@` read as `@`). Lines that jump more than one level down hang under the last line.
function keptTree(text) {
  const roots = [];
  const stack = [];
  for (const line of keptText(text).split('\n')) {
    if (!line) continue;
    const level = keptLevel(line), tag = keptTag(line);
    while (stack.length && stack[stack.length - 1].level >= level) stack.pop();
    const parent = stack[stack.length - 1];
    if ((tag === 'CONC' || tag === 'CONT') && parent) {
      const value = gedcomUnescape(keptValue(line));
      parent.value += tag === 'CONT' ? '\n' + value : value;
      continue;
    }
    const node = { level, tag, value: gedcomUnescape(keptValue(line)), line, children: [] };
    (parent ? parent.children : roots).push(node);
    stack.push(node);
  }
  return roots;
}

function keptChild(node, tag) {
  return node.children.find(c => c.tag === tag) || null;
}
