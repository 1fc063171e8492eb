// What a step of the edit history changed, in words for the undo and redo messages ("Undid adding Anna
// Lindahl."): the people it added, deleted or merged away, whose details it changed, whom it only moved,
// which link it made or undid. The two states are compared by their record texts, so only the people and
// links that differ between them are read.

// The record texts that only `before` holds and those that only `after` holds (both record text lists of
// history snapshots): [gone, come]. Runs the two share hold the same texts, and a record's text stands once
// in a list, so only the runs that differ are compared: an edit of one person in a tree of 100,000 reads two
// runs, not the tree.
function differingTexts(before, after) {
  const changed = (a, b) => {
    const shared = new Set(b.runs), out = [];
    a.runs.forEach((run, n) => {
      if (shared.has(run)) return;
      for (let i = n * RECORD_RUN, end = Math.min(a.texts.length, i + RECORD_RUN); i < end; i++) out.push(a.texts[i]);
    });
    return out;
  };
  const old = changed(before, after), made = changed(after, before);
  const inOld = new Set(old), inMade = new Set(made);
  return [old.filter(t => !inMade.has(t)), made.filter(t => !inOld.has(t))];
}

// id → record of person texts (each written as "id":{…} or as an ["id", {…}] pair).
function peopleOfTexts(texts) {
  const people = new Map();
  for (const text of texts) {
    try {
      const value = JSON.parse(text[0] === '[' ? text : '{' + text + '}');
      if (Array.isArray(value)) people.set(String(value[0]), value[1]);
      else for (const id of Object.keys(value)) people.set(id, value[id]);
    } catch (e) {
      // A text that cannot be read names nobody.
    }
  }
  return people;
}

function linksOfTexts(texts) {
  const links = [];
  for (const text of texts) {
    try {
      const link = JSON.parse(text);
      if (link && typeof link === 'object') links.push(link);
    } catch (e) {
      // As above.
    }
  }
  return links;
}

// The person every link of a list reaches, or null.
function sharedEnd(links) {
  const [first] = links;
  return [first.a, first.b].find(id => links.every(l => l.a === id || l.b === id)) || null;
}

// True when two person records differ only in where the person stands.
function onlyMoved(a, b) {
  if (!a || !b || typeof a !== 'object' || typeof b !== 'object') return false;
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) {
    if (MANUAL_PLACEMENT_FIELDS.includes(key) || key === 'familyBranchHandles') continue;
    if (JSON.stringify(a[key]) !== JSON.stringify(b[key])) return false;
  }
  return true;
}

// "adding Anna Lindahl", "deleting 3 people", "linking Anna Lindahl and Erik Lindahl": what the edit from
// the state `before` to the state `after` (history snapshots) did, or '' when it cannot be told.
function editWords(before, after) {
  const lists = snapshot => snapshot && [snapshot.persons, snapshot.edges].every(l => l && Array.isArray(l.texts) && Array.isArray(l.runs));
  if (!lists(before) || !lists(after)) return '';
  const [goneTexts, comeTexts] = differingTexts(before.persons, after.persons);
  const gone = peopleOfTexts(goneTexts), come = peopleOfTexts(comeTexts);
  const added = [...come.keys()].filter(id => !gone.has(id));
  const removed = [...gone.keys()].filter(id => !come.has(id));
  const changed = [...come.keys()].filter(id => gone.has(id));
  const detailed = changed.filter(id => !onlyMoved(gone.get(id), come.get(id)));
  const [undoneTexts, madeTexts] = differingTexts(before.edges, after.edges);
  const made = linksOfTexts(madeTexts), undone = linksOfTexts(undoneTexts);
  const name = id => {
    const p = come.get(id) || gone.get(id) || persons.get(id);
    return clipText(p && typeof p.name === 'string' ? p.name.trim() : '', 60) || 'an unnamed person';
  };
  const people = (verb, ids) => verb + ' ' + (ids.length === 1 ? name(ids[0]) : countText(ids.length) + ' people');
  // Deleting changes nobody's details and makes no links: a person removed while another's details
  // changed or links were made was merged into that other (the one every new link reaches).
  if (removed.length === 1 && !added.length && (detailed.length === 1 || made.length)) {
    const into = detailed.length === 1 ? detailed[0] : sharedEnd(made);
    if (into) return 'merging ' + name(removed[0]) + ' into ' + name(into);
  }
  const parts = [];
  if (added.length) parts.push(people('adding', added));
  if (removed.length) parts.push(people('deleting', removed));
  if (parts.length) return parts.join(' and ');
  if (detailed.length) return people('changes to', detailed);
  const pair = link => name(link.a) + ' and ' + name(link.b);
  if (made.length === 1 && !undone.length) return 'linking ' + pair(made[0]);
  if (undone.length === 1 && !made.length) return 'unlinking ' + pair(undone[0]);
  if (made.length || undone.length) return 'changes to ' + countText(made.length + undone.length) + ' family links';
  if (changed.length) return people('moving', changed);
  return '';
}
