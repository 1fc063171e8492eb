// The closing journal: edits a window has not stored yet survive the browser ending right after the window
// closes. A write to IndexedDB that starts while a page closes does not finish when the browser exits with
// it, and a large localStorage write then is lost too; a small localStorage write made first is kept. So a
// closing window writes, before anything else, a small journal of what changed since the tree was last
// stored (or opened) under a key of its own: the people whose records changed, those removed, the changed
// stretch of the links and the rest of the record. The next start reads the journals before it opens
// anything: each is applied to the stored record it was made from and stored as the tree when nobody stored
// the tree since, or as a copy beside it otherwise, so that the edits of two windows closing together both
// survive. A journal that would be too large to trust, or that localStorage refuses, makes the page ask
// the browser to confirm leaving, so that the user learns before closing that the last edits are not
// stored yet.
// The journal is kept up to date while edits wait for their save: it is written as soon as an edit has been
// made (at most every quarter second during a burst of edits), so that a window closing at once leaves it
// already; the save, half a second after the last change (a large tree takes longer to write), removes it.
// Owns: JOURNAL_PREFIX, JOURNAL_LIMIT, JOURNAL_BURST_MS, JOURNAL_QUICK_MS, JOURNAL_SMALL, JOURNAL_AT_ONCE,
// JOURNAL_WHOLE_LIMIT, journalKey, storedPieces, journalWritten, journalTimer, journalAt, journalRefused,
// journalCost, baseIds.

const JOURNAL_PREFIX = 'kinloom-closing-journal:';
// Longer journals are not trusted to reach the disk while the browser ends.
const JOURNAL_LIMIT = 262144;
// While edits follow one another this closely, a journal that takes longer than JOURNAL_QUICK_MS to write
// waits for this long after the last one.
const JOURNAL_BURST_MS = 250;
const JOURNAL_QUICK_MS = 8;
const JOURNAL_SMALL = 1000;
// Trees of up to this many people have their journal written in the edit itself (reading a tree of this
// size takes some tens of milliseconds; the edit history then takes that reading instead of its own).
const JOURNAL_AT_ONCE = 25000;
// The people and links of a tree whose texts are this short go into the journal whole, so that it stands on
// its own even when another window stores the tree first; a larger tree's journal holds what changed.
const JOURNAL_WHOLE_LIMIT = 65536;

const journalKey = JOURNAL_PREFIX + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);

// The tree whose pieces IndexedDB is known to hold, and their keys: those this window stored last, or
// read when it opened the tree (treepieces.js adoptStoredRuns).
let storedPieces = { tree: null, keys: new Set() };
// The edit id of the state the journal in localStorage holds (null: none written), the timer of the next
// writing, when the last one ran, and whether the last state was too large for a journal.
let journalWritten = null;
let journalTimer = null;
let journalAt = 0;
let journalRefused = false;
let journalCost = 0;
// The person ids of the texts of a stored state, read once per state.
let baseIds = new WeakMap();

function noteStoredPieces(tree, keys) {
  storedPieces = { tree, keys: new Set(keys) };
}

// --- Writing ---------------------------------------------------------------------------------------------

// The end of the JSON string that starts at text[start].
function jsonStringEnd(text, start) {
  for (let i = start + 1; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 92) i++;
    else if (c === 34) return i + 1;
  }
  return text.length;
}

// The person id of a member text of the people ("id":{…}, or ["id",{…}] in a list of pairs).
function memberId(text) {
  const start = text.charCodeAt(0) === 91 ? 1 : 0;
  return JSON.parse(text.slice(start, jsonStringEnd(text, start)));
}

// What changed in the people between two readings of them (recordtext.js): [id, member text] of every
// person new or changed, in the order of the later reading, the ids removed, and the whole order when it is
// not the earlier one without the removed and with the new ones after.
function peopleChanges(before, after, ids) {
  let order = baseIds.get(before);
  if (!order) {
    order = before.texts.map(memberId);
    baseIds.set(before, order);
  }
  if (order.length === ids.length && order.every((id, i) => id === ids[i])) {
    const changed = [];
    for (let i = 0; i < ids.length; i++) if (before.texts[i] !== after.texts[i]) changed.push([ids[i], after.texts[i]]);
    return { changed, removed: [], order: null };
  }
  const text = new Map();
  order.forEach((id, i) => text.set(id, before.texts[i]));
  const changed = [], added = [];
  ids.forEach((id, i) => {
    if (text.get(id) !== after.texts[i]) changed.push([id, after.texts[i]]);
    if (!text.has(id)) added.push(id);
  });
  const present = new Set(ids);
  const removed = order.filter(id => !present.has(id));
  const kept = order.filter(id => present.has(id)).concat(added);
  const same = kept.length === ids.length && kept.every((id, i) => id === ids[i]);
  return { changed, removed, order: same ? null : ids };
}

// The stretch of the links that changed: how many stay at the front and at the back, and the texts of
// those between.
function linkChanges(before, after) {
  const a = before.texts, b = after.texts;
  let front = 0;
  while (front < a.length && front < b.length && a[front] === b[front]) front++;
  let back = 0;
  const room = Math.min(a.length, b.length) - front;
  while (back < room && a[a.length - 1 - back] === b[b.length - 1 - back]) back++;
  return { front, back, middle: b.slice(front, b.length - back) };
}

// The ids added to and dropped from the list of opened people (a large tree lists thousands).
function expandedChanges(before, after) {
  const had = new Set(before), has = new Set(after);
  return { add: after.filter(id => !had.has(id)), drop: before.filter(id => !has.has(id)) };
}

// The journal of the open tree as this closing window has it: `data` the record without people and links
// texts, `parts` the texts of its people and links, `base` the stored state the window's tree comes from
// (with `baseParts`, its texts, and `baseView`, the rest of its record), `target` {id, name, revision,
// editId} of the write it stands for. Null when it cannot be made small enough.
function closingJournal(data, parts, base, baseParts, target, baseView = null) {
  const rest = {};
  for (const [key, value] of Object.entries(data)) if (key !== 'persons' && key !== 'edges') rest[key] = value;
  const journal = { tree: target.id, name: target.name, revision: target.revision, editId: target.editId,
    written: Date.now(), base, rest };
  const same = base && baseParts && baseParts.persons && parts && parts.persons &&
    baseParts.persons.open === parts.persons.open;
  if (parts && parts.persons && parts.persons.length + parts.edges.length <= JOURNAL_WHOLE_LIMIT) {
    journal.whole = { persons: recordListText(parts.persons), edges: recordListText(parts.edges) };
  } else if (same) {
    journal.people = peopleChanges(baseParts.persons, parts.persons, [...persons.keys()]);
    journal.links = linkChanges(baseParts.edges, parts.edges);
    // Most people changed (the places of a tree fixed once after its import): too long, and not written out.
    let size = 0;
    for (const [, text] of journal.people.changed) if ((size += text.length) > JOURNAL_LIMIT) return null;
    for (const text of journal.links.middle) if ((size += text.length) > JOURNAL_LIMIT) return null;
    if (baseView && Array.isArray(baseView.expanded) && Array.isArray(rest.expanded)) {
      journal.expanded = expandedChanges(baseView.expanded, rest.expanded);
      delete rest.expanded;
    }
  } else {
    // Without a stored state to tell what changed, the journal holds the people and links whole: when their
    // texts alone are longer than a journal may be, it is not made at all (a tree just imported, 100,000
    // people, would otherwise be written out for nothing after every edit).
    if (parts && parts.persons && parts.persons.length + parts.edges.length > JOURNAL_LIMIT) return null;
    // Unread, a person's text is at least 16 characters ("id":{"id":"…"}).
    if (persons.size * 16 > JOURNAL_LIMIT) return null;
    journal.whole = { persons: JSON.stringify(storedPersons(persons)), edges: JSON.stringify(edges) };
  }
  const text = JSON.stringify(journal);
  return text.length <= JOURNAL_LIMIT ? text : null;
}

// Writes the journal of the open tree's edits not stored yet; true when it is in localStorage (or this state
// is in it already).
function writeClosingJournal(data, parts, base, baseParts, target, baseView) {
  if (journalWritten === target.editId) return true;
  let text = null;
  try {
    text = closingJournal(data, parts, base, baseParts, target, baseView);
  } catch (e) {
    console.warn('The closing journal could not be made:', e);
  }
  journalRefused = text === null;
  if (text === null || !localWrite(journalKey, text)) {
    journalRefused = true;
    return false;
  }
  journalWritten = target.editId;
  return true;
}

// An edit was made: its journal is written at once, before the edit is even painted. Only where writing it
// takes long (a large tree) does it wait: right after the edit for the largest trees, and during a burst of
// edits (a drag) until the burst pauses.
function scheduleJournal() {
  clearTimeout(journalTimer);
  journalTimer = null;
  // A small tree's journal is quick by nature: a slow writing there is a busy moment, not a reason to wait.
  const slow = journalCost > JOURNAL_QUICK_MS && persons.size > JOURNAL_SMALL;
  if (slow && performance.now() - journalAt < JOURNAL_BURST_MS) journalTimer = setTimeout(journalNow, JOURNAL_BURST_MS);
  else if (persons.size <= JOURNAL_AT_ONCE) journalNow();
  else journalTimer = setTimeout(journalNow, 0);
}

// Writes the journal of the edits that wait for their save; true when what is not stored is in it.
function journalNow() {
  clearTimeout(journalTimer);
  journalTimer = null;
  journalAt = performance.now();
  try {
    const state = closingWrite();
    if (!state) {
      removeClosingJournal();
      return true;
    }
    return writeClosingJournal(state.data, state.parts, state.base, state.baseParts, state.target, state.baseView);
  } catch (e) {
    console.warn('The journal of the edits could not be written:', e);
    journalRefused = true;
    return false;
  } finally {
    journalCost = performance.now() - journalAt;
  }
}

// True when a closing page has nothing to add to its journal: no edit since it was written.
function journalCurrent() {
  return journalTimer === null && (journalWritten !== null || !savePending()) && !journalRefused;
}

// A window that stored its tree has no journal to leave for what it stored. Edits made while that save
// was under way are not in it: their journal is written again at once, against the state just stored. A
// save also ends a burst of edits, so the next edit's journal is written with it.
function dropClosingJournal() {
  journalAt = 0;
  removeClosingJournal();
  if (savePending()) journalNow();
}

// The journal goes when the tree in memory is the stored one again (a save found nothing to write, an
// undo went back to it): left behind, it would bring back the state it holds at the next start.
function removeClosingJournal() {
  journalRefused = false;
  if (journalWritten === null) return;
  journalWritten = null;
  localRemove(journalKey);
}

// --- Reading at start-up ---------------------------------------------------------------------------------

// The journals that closed windows left, oldest first: {key, journal (null when unreadable)}.
function closingJournals() {
  const out = [];
  try {
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key === null || !key.startsWith(JOURNAL_PREFIX) || key === journalKey) continue;
      const journal = localRead(key);
      const usable = journal && typeof journal === 'object' && typeof journal.tree === 'string' &&
        journal.rest && typeof journal.rest === 'object';
      out.push({ key, journal: usable ? journal : null });
    }
  } catch (e) {
    console.warn('Could not look for the journals of closed windows:', e);
  }
  return out.sort((a, b) => ((a.journal && a.journal.written) || 0) - ((b.journal && b.journal.written) || 0));
}

// The record a journal stands for, made from the stored record it was made from (`stored`); null when the
// stored record is another one.
function journalRecord(journal, stored) {
  if (journal.whole) {
    return { ...journal.rest, persons: JSON.parse(journal.whole.persons), edges: JSON.parse(journal.whole.edges) };
  }
  if (!stored || !journalBaseMatches(journal, stored)) return null;
  const people = storedPersonMap(stored);
  const changes = journal.people || {};
  for (const id of Array.isArray(changes.removed) ? changes.removed : []) people.delete(String(id));
  for (const [id, text] of Array.isArray(changes.changed) ? changes.changed : []) {
    const value = JSON.parse(text.charCodeAt(0) === 91 ? text : '{' + text + '}');
    people.set(String(id), Array.isArray(value) ? value[1] : value[id]);
  }
  const ordered = Array.isArray(changes.order)
    ? new Map(changes.order.filter(id => people.has(id)).map(id => [id, people.get(id)])) : people;
  const links = Array.isArray(stored.edges) ? stored.edges : [];
  const { front = 0, back = 0, middle = [] } = journal.links || {};
  const edgeList = [...links.slice(0, front), ...middle.map(t => JSON.parse(t)), ...links.slice(links.length - back)];
  const records = journal.rest.gedcomRecords || stored.gedcomRecords;
  const rest = { ...journal.rest };
  if (journal.expanded && !Array.isArray(rest.expanded)) {
    const drop = new Set(Array.isArray(journal.expanded.drop) ? journal.expanded.drop : []);
    rest.expanded = [...(Array.isArray(stored.expanded) ? stored.expanded : []).filter(id => !drop.has(id)),
      ...(Array.isArray(journal.expanded.add) ? journal.expanded.add : [])];
  }
  return { ...rest, ...(records ? { gedcomRecords: { ...stored.gedcomRecords, ...records } } : {}),
    persons: storedPersons(ordered), edges: edgeList };
}

// Whether the state a journal holds is stored: as its tree, or as the copy its window made while closing.
// The records as stored tell, not the library: a closing window's list may have reached the disk without
// its record.
async function journalStored(journal, stored, list) {
  if (typeof journal.editId !== 'string') return false;
  if (stored && stored.editId === journal.editId) return true;
  for (const e of list) {
    if (e.id === journal.tree || e.editId !== journal.editId) continue;
    const copy = await readTreeRecord(e.id);
    if (copy && copy.editId === journal.editId) return true;
  }
  return false;
}

// Whether a tree's stored record is still the state a journal was made from.
function journalBaseMatches(journal, stored) {
  const base = journal.base && typeof journal.base === 'object' ? journal.base : null;
  const editOf = e => (typeof e.editId === 'string' ? e.editId : null);
  return !!base && editOf(stored) === editOf(base) && storedRevision(stored) === base.revision;
}

// Start-up: stores what closed windows left in their journals, before the library is read. Every journal
// is first made into its record from the records as they are stored now; then the records are stored: a
// journal whose edits are stored already goes, one whose tree nobody stored since goes in as the tree, the
// others (another window stored or deleted the tree) as copies. Returns the message to show, or ''.
async function recoverClosingJournals() {
  const found = closingJournals();
  if (!found.length) return '';
  const list = (await readDirectory()) || readLocalDirectory() || [];
  const plans = [];
  let lost = false;
  for (const { key, journal } of found) {
    try {
      const listed = journal ? list.some(e => e.id === journal.tree) : false;
      const stored = journal ? await readTreeRecord(journal.tree) : null;
      if (!journal || await journalStored(journal, stored, list)) {
        plans.push({ key });
        continue;
      }
      const record = journalRecord(journal, stored);
      if (!record) lost = true;
      plans.push({ key, journal, record, own: !listed || (!!stored && journalBaseMatches(journal, stored)) });
    } catch (e) {
      console.warn('The journal of a closed window could not be read:', e);
      lost = true;
      plans.push({ key });
    }
  }
  let copies = false;
  const taken = new Set();
  for (const plan of plans) {
    if (plan.record) {
      try {
        copies = (await storeJournalRecord(plan, taken)) || copies;
      } catch (e) {
        console.warn('The journal of a closed window could not be stored:', e);
        lost = true;
        continue;
      }
    }
    localRemove(plan.key);
  }
  if (lost) return 'Some changes made just before a Kinloom window closed could not be recovered.';
  if (copies) {
    return 'Two Kinloom windows changed the same family tree as they closed: both versions are kept, one as a copy.';
  }
  return '';
}

// Stores one recovered record: as its tree when that tree is still listed as the journal found it (and no
// other journal took it first) or is not listed at all, else as a copy. True when it went in as a copy.
async function storeJournalRecord({ journal, record, own: mine }, taken) {
  const data = { ...record };
  for (const field of ['version', 'revision', 'editId']) delete data[field];
  const count = storedPersonMap(record).size;
  const name = typeof journal.name === 'string' && journal.name ? journal.name : 'Recovered family tree';
  const own = mine && !taken.has(journal.tree);
  const id = own ? journal.tree : newTreeId();
  taken.add(id);
  const claim = { revision: 0, base: null, editId: journal.editId, listed: false, count,
    entry: { id, name: own ? name : name + ' (copy)', count, updated: Date.now() }, parts: null, force: true };
  const outcome = await writeTreeState(id, data, claim);
  if (!outcome.stored) throw new Error('neither store took the recovered tree');
  return !own;
}
