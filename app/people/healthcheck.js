// Tree health checks: what in the open tree is probably wrong, as findings the tree health panel lists.
// Impossible chronology (only what no reading of the dates allows), dates that are not dates, likely
// duplicates, people without a name, unlinked people and family groups not joined to the home person, and
// spouses who are also ancestors. A finding names the person a click selects (its subject) and has a key,
// unique among that person's findings, under which the user can mark it as checked: the keys live on the
// person record (`healthChecked`), so they travel with the tree through saves, backups, undo and other
// windows without anything else knowing about them. A finding's text is made only when it is shown, from
// the tree as it is then: a large tree can have tens of thousands of findings, and the panel shows few.
// Owns: HEALTH_KINDS, HEALTH_DUPLICATE_SCORE.

// The kinds of finding, in the order the panel lists them.
const HEALTH_KINDS = [
  ['chronology', 'Impossible chronology'],
  ['dates', 'Dates that are not dates'],
  ['duplicates', 'Likely duplicates'],
  ['unnamed', 'People without a name'],
  ['unlinked', 'Unlinked people'],
  ['groups', 'Family groups not joined to the home person'],
  ['links', 'Links that are probably wrong'],
];

// One year in date keys (year * 10000 + month * 100 + day, dates.js): adding it keeps the day and month.
const DATE_KEY_YEAR = 10000;

// Ages and spans, in years, beyond which the chronology cannot be right.
const YOUNGEST_PARENT = 12;
const OLDEST_FATHER = 70;
const OLDEST_MOTHER = 55;
const LONGEST_LIFE = 110;
const YOUNGEST_MARRIAGE = 12;

// The similarity score (dupScore) from which two people are listed as likely duplicates. Scores are made
// of name points (65 identical, 52 same first and last word, 30 same last word and initial), birth-year
// points (+24 same year, +15 one or two apart, -45 more than twelve apart) and 14 for the same birthplace.
// 70 asks for the full first and last name and one more agreement: a birth within two years, or the same
// birthplace. A name alone (65, 52) is not enough, since cousins and namesakes share names, and neither is
// an initial (at most 30 + 24 + 14 = 68). No score from 69 to 75 can occur, so any threshold from 69 to 76
// lists the same pairs; 70 is the round one.
const HEALTH_DUPLICATE_SCORE = 70;

// Names that stand for no name: the placeholder new people get, and what files write for an unknown one.
const PLACEHOLDER_NAMES = new Set(['unknown ancestor', 'unknown', 'unnamed', 'nn', 'n n']);

// The keys of the findings the user marked as checked on a person; anything else stored there is ignored.
function healthCheckedKeys(p) {
  const keys = p && p.healthChecked;
  return Array.isArray(keys) ? keys.filter(k => typeof k === 'string') : [];
}

function findingKey(f) {
  return f.other ? f.type + ':' + f.other : f.type;
}

function findingChecked(f) {
  const p = persons.get(f.id);
  return !!p && p.healthChecked !== undefined && healthCheckedKeys(p).includes(findingKey(f));
}

// The whole check of the open tree: {findings, people}. A finding is {kind, id, type, other, value, at}:
// the subject, what is wrong, the other person involved (or ''), a number its text needs (a duplicate's
// score, a group's size, the generations between spouses; else 0) and the subject's place in the tree.
// Findings come by kind, and within a kind in the order of their subjects in the tree.
//
// Phases: (1) every name is normalised once (word by word, the words repeat) and every birth and death read
// once into date ranges (date keys, NaN for none), with the findings of each person alone (dates that are
// not dates, death before birth, a life too long, no name); (2) every parent link checks the parent's age
// and death against the child's birth; (3) every recorded marriage checks its date against both partners'
// births; (4) likely duplicates, compared only within blocks of the same first and last name word; (5)
// people and groups not joined to the home person, from the cached connectivity; (6) spouses who are also
// ancestors, from generation levels.
function treeHealthFindings() {
  const conn = getConnectivity();
  const { ids, at } = conn.graph;
  const people = ids.map(id => persons.get(id));
  const buckets = new Map(HEALTH_KINDS.map(([kind]) => [kind, []]));
  const add = (kind, i, type, other = '', value = 0) => {
    buckets.get(kind).push({ kind, id: ids[i], type, other, value, at: i });
  };
  const names = normalisedNames(people);
  const range = personFindings(people, names.names, add);
  parentFindings(at, people, range, add);
  marriageFindings(at, people, range, add);
  duplicateFindings(people, names, range, add);
  groupFindings(conn, add);
  spouseAncestorFindings(at, people, add);
  const findings = [];
  for (const list of buckets.values()) {
    list.sort((x, y) => x.at - y.at);
    for (const f of list) findings.push(f);
  }
  return { findings, people: people.length };
}

// The normalised name (norm) of every person, with ids of its first and last word (-1 without a name).
// norm works on each blank-separated word alone (a blank is never part of a word it keeps), so the words,
// which a tree repeats over and over, are normalised once; a word can normalise to several ("O'Brien" to
// "o brien").
function normalisedNames(people) {
  const n = people.length;
  const names = new Array(n), first = new Int32Array(n).fill(-1), last = new Int32Array(n).fill(-1);
  const raw = new Map(), ids = new Map();
  const wordId = w => {
    let id = ids.get(w);
    if (id === undefined) { id = ids.size; ids.set(w, id); }
    return id;
  };
  const word = w => {
    let v = raw.get(w);
    if (v === undefined) {
      const text = norm(w), parts = text ? text.split(' ') : [];
      v = { text, first: parts.length ? wordId(parts[0]) : -1, last: parts.length ? wordId(parts[parts.length - 1]) : -1 };
      raw.set(w, v);
    }
    return v;
  };
  for (let i = 0; i < n; i++) {
    const p = people[i];
    const name = p.name === undefined || p.name === null ? '' : String(p.name);
    let out = '';
    for (const w of name.split(/\s+/)) {
      const v = w ? word(w) : null;
      if (!v || !v.text) continue;
      if (!out) first[i] = v.first;
      last[i] = v.last;
      out = out ? out + ' ' + v.text : v.text;
    }
    names[i] = out;
  }
  return { names, first, last, words: ids.size };
}

function hasNoName(normalised) {
  return !normalised || PLACEHOLDER_NAMES.has(normalised);
}

// Reads every birth and death into ranges ({bE, bL, dE, dL}: earliest and latest date keys, NaN for
// none) and adds the findings about each person alone.
function personFindings(people, names, add) {
  const n = people.length;
  const range = { bE: new Float64Array(n).fill(NaN), bL: new Float64Array(n).fill(NaN),
    dE: new Float64Array(n).fill(NaN), dL: new Float64Array(n).fill(NaN) };
  const { bE, bL, dE, dL } = range;
  for (let i = 0; i < n; i++) {
    const p = people[i];
    if (p.birth) {
      const born = readDate(p.birth);
      if (born.kind === 'invalid') add('dates', i, 'date:birth');
      else if (born.earliest !== null) { bE[i] = born.earliest; bL[i] = born.latest; }
    }
    if (p.death) {
      const died = readDate(p.death);
      if (died.kind === 'invalid') add('dates', i, 'date:death');
      else if (died.earliest !== null) { dE[i] = died.earliest; dL[i] = died.latest; }
    }
    if (dL[i] < bE[i]) add('chronology', i, 'death-before-birth');
    else if (dE[i] > bL[i] + LONGEST_LIFE * DATE_KEY_YEAR) add('chronology', i, 'lifespan');
    if (hasNoName(names[i])) add('unnamed', i, 'unnamed');
  }
  return range;
}

// 'mother', 'father' or '' for a parent link: its role, else the parent's sex.
function parentKind(e, parent) {
  if (e.role === 'mother' || e.role === 'father') return e.role;
  const sex = String((parent && parent.sex) || '').toUpperCase();
  return sex === 'F' ? 'mother' : sex === 'M' ? 'father' : '';
}

// A parent under 12 or over 70 (a mother over 55) at the child's birth, and a child born after its mother's
// death or more than a year after its father's (or a parent's of unknown sex). The finding is the child's.
function parentFindings(at, people, range, add) {
  const { bE, bL, dL } = range;
  for (const e of edges) {
    if (!e || e.type !== 'parent') continue;
    const q = at.get(e.a), c = at.get(e.b);
    if (q === undefined || c === undefined || Number.isNaN(bE[c])) continue;
    const mother = parentKind(e, people[q]) === 'mother';
    if (bL[c] < bE[q] + YOUNGEST_PARENT * DATE_KEY_YEAR) add('chronology', c, 'parent-young', e.a);
    else if (mother && bE[c] > bL[q] + OLDEST_MOTHER * DATE_KEY_YEAR) add('chronology', c, 'mother-old', e.a);
    else if (!mother && bE[c] > bL[q] + OLDEST_FATHER * DATE_KEY_YEAR) add('chronology', c, 'parent-old', e.a);
    if (bE[c] > dL[q] + (mother ? 0 : DATE_KEY_YEAR)) add('chronology', c, 'born-after-death', e.a);
  }
}

// Marriage dates that are not dates (the first partner's finding), and marriages before a partner was 12
// (that partner's).
function marriageFindings(at, people, range, add) {
  const { bE } = range;
  for (const m of coupleMarriages()) {
    const a = at.get(m.a), b = at.get(m.b);
    if (a === undefined || b === undefined || !m.date) continue;
    const date = readDate(m.date);
    if (date.kind === 'invalid') add('dates', a, 'date:marriage', m.b);
    else if (date.latest !== null) {
      if (date.latest < bE[a] + YOUNGEST_MARRIAGE * DATE_KEY_YEAR) add('chronology', a, 'married-young', m.b);
      if (date.latest < bE[b] + YOUNGEST_MARRIAGE * DATE_KEY_YEAR) add('chronology', b, 'married-young', m.a);
    }
  }
}

// Pairs whose similarity score reaches HEALTH_DUPLICATE_SCORE, each pair once, as a finding of the one
// earlier in the tree. Only people with the same first and last name word can score that much, so people
// are compared only within such blocks. Within a block, sorted by birth year, two people whose years are
// at most two apart are scored; three to twelve apart, or with a year missing, only the same full name and
// the same birthplace can reach the threshold (65 + 14), so only those are scored; further apart costs 45
// points, more than year and place can add. People the tree already tells apart are left out: spouses,
// recorded siblings, parent and child, and two of whom one died before the other was born.
function duplicateFindings(people, names, range, add) {
  const n = people.length;
  const year = new Int32Array(n), place = new Int32Array(n);
  // Places as ids, 0 for none: each text is normalised once, and texts that normalise alike share an id.
  const placeIds = new Map(), normalIds = new Map([['', 0]]), placeTexts = [''];
  const placeOf = text => {
    let id = placeIds.get(text);
    if (id === undefined) {
      const normalised = norm(text);
      id = normalIds.get(normalised);
      if (id === undefined) { id = placeTexts.length; normalIds.set(normalised, id); placeTexts.push(normalised); }
      placeIds.set(text, id);
    }
    return id;
  };
  const blocks = new Map();
  for (let i = 0; i < n; i++) {
    if (hasNoName(names.names[i])) continue;
    const key = names.first[i] * names.words + names.last[i];
    const block = blocks.get(key);
    if (block) block.push(i); else blocks.set(key, [i]);
  }
  const parts = new Array(n);
  const partsOf = i => parts[i] || (parts[i] = { name: names.names[i], words: names.names[i].split(' '),
    year: year[i] || null, place: placeTexts[place[i]] });
  const pair = (x, y) => {
    const score = dupPartsScore(partsOf(x), partsOf(y));
    if (score >= HEALTH_DUPLICATE_SCORE && !toldApart(people, range, x, y)) {
      const [i, j] = x < y ? [x, y] : [y, x];
      add('duplicates', i, 'duplicate', people[j].id, score);
    }
  };
  const namesake = (x, y) => place[x] !== 0 && place[x] === place[y] && names.names[x] === names.names[y];
  for (const block of blocks.values()) {
    if (block.length < 2) continue;
    for (const i of block) {
      const p = people[i];
      year[i] = placeYear(p.birth) || 0;
      place[i] = p.birthPlace ? placeOf(String(p.birthPlace)) : 0;
    }
    block.sort((x, y) => year[x] - year[y] || x - y);
    for (let s = 0; s < block.length; s++) {
      const x = block[s];
      for (let t = s + 1; t < block.length; t++) {
        const y = block[t];
        const gap = year[x] && year[y] ? year[y] - year[x] : -1;
        if (gap > 12) break;
        if ((gap >= 0 && gap <= 2) || namesake(x, y)) pair(x, y);
      }
    }
  }
}

function toldApart(people, range, x, y) {
  if (range.dL[x] < range.bE[y] || range.dL[y] < range.bE[x]) return true;
  const a = people[x].id, b = people[y].id;
  const index = currentEdgeIndex();
  return hasEdge(index, a, b, 'spouse') || hasEdge(index, a, b, 'sibling') || hasEdge(index, a, b, 'parent') ||
    hasEdge(index, b, a, 'parent');
}

// People in no relationship, and each family group (of two or more) not joined to the home person's, as a
// finding of the group's first person. Nothing without a home person.
function groupFindings(conn, add) {
  const home = effectiveHome();
  if (!home) return;
  const homeGroup = conn.index.get(home);
  conn.components.forEach((members, k) => {
    if (k === homeGroup) return;
    const i = conn.graph.at.get(members[0]);
    if (members.length === 1) add('unlinked', i, 'unlinked');
    else add('groups', i, 'group', '', members.length);
  });
}

// Spouse links whose partners are also ancestor and descendant, as a finding of the descendant. Each person
// gets a generation level (the longest parent path above them), so an ancestor is always on a lower level
// than its descendants: a couple on one level is never searched, and otherwise two searches run in turns,
// up from the partner on the higher level through people above the other's level, and down from the other
// through people below the first's level; either alone would answer, and the one that ends first does.
// People of a parent loop (which a damaged record may hold) get no level and are not searched.
function spouseAncestorFindings(at, people, add) {
  const n = people.length;
  const up = parentLists(at, n, true), down = parentLists(at, n, false);
  const level = generationLevels(n, up, down);
  const seenUp = new Int32Array(n), seenDown = new Int32Array(n);
  const depthUp = new Int32Array(n), depthDown = new Int32Array(n);
  const queueUp = new Int32Array(n), queueDown = new Int32Array(n);
  let stamp = 0;
  for (const e of edges) {
    if (!e || e.type !== 'spouse') continue;
    const a = at.get(e.a), b = at.get(e.b);
    if (a === undefined || b === undefined || level[a] < 0 || level[b] < 0 || level[a] === level[b]) continue;
    const [low, high] = level[a] < level[b] ? [a, b] : [b, a];
    stamp++;
    const searchUp = { lists: up, seen: seenUp, depth: depthUp, queue: queueUp, head: 0, tail: 0,
      goal: low, pass: v => level[v] > level[low] };
    const searchDown = { lists: down, seen: seenDown, depth: depthDown, queue: queueDown, head: 0, tail: 0,
      goal: high, pass: v => level[v] < level[high] };
    startSearch(searchUp, high, stamp);
    startSearch(searchDown, low, stamp);
    let found = 0;
    while (!found && searchUp.head < searchUp.tail && searchDown.head < searchDown.tail) {
      found = searchStep(searchUp, stamp) || searchStep(searchDown, stamp);
    }
    if (found) add('links', high, 'spouse-ancestor', people[low].id, found);
  }
}

function startSearch(s, from, stamp) {
  s.queue[0] = from;
  s.head = 0;
  s.tail = 1;
  s.seen[from] = stamp;
  s.depth[from] = 0;
}

// Takes one person off a breadth-first search; returns the generations to its goal when reached, else 0.
function searchStep(s, stamp) {
  const u = s.queue[s.head++];
  const { start, next } = s.lists;
  for (let k = start[u]; k < start[u + 1]; k++) {
    const v = next[k];
    if (v === s.goal) return s.depth[u] + 1;
    if (s.seen[v] === stamp || !s.pass(v)) continue;
    s.seen[v] = stamp;
    s.depth[v] = s.depth[u] + 1;
    s.queue[s.tail++] = v;
  }
  return 0;
}

// Parents (up) or children (down) of every person as compressed lists: those of person i are
// next[start[i]] … next[start[i + 1] - 1].
function parentLists(at, n, up) {
  const start = new Int32Array(n + 1);
  const pairs = [];
  for (const e of edges) {
    if (!e || e.type !== 'parent') continue;
    const q = at.get(e.a), c = at.get(e.b);
    if (q === undefined || c === undefined || q === c) continue;
    const [from, to] = up ? [c, q] : [q, c];
    pairs.push(from, to);
    start[from + 1]++;
  }
  for (let i = 0; i < n; i++) start[i + 1] += start[i];
  const fill = start.slice(0, n);
  const next = new Int32Array(pairs.length / 2);
  for (let k = 0; k < pairs.length; k += 2) next[fill[pairs[k]]++] = pairs[k + 1];
  return { start, next };
}

// The longest parent path above each person (0 for someone without parents), taking people in
// parents-first order; -1 for people that order never reaches (a parent loop).
function generationLevels(n, up, down) {
  const level = new Int32Array(n).fill(-1);
  const waiting = new Int32Array(n), reached = new Int32Array(n), queue = new Int32Array(n);
  let tail = 0;
  for (let i = 0; i < n; i++) {
    waiting[i] = up.start[i + 1] - up.start[i];
    if (!waiting[i]) { level[i] = 0; queue[tail++] = i; }
  }
  for (let head = 0; head < tail; head++) {
    const u = queue[head];
    for (let k = down.start[u]; k < down.start[u + 1]; k++) {
      const c = down.next[k];
      if (reached[c] < level[u] + 1) reached[c] = level[u] + 1;
      if (--waiting[c] === 0) { level[c] = reached[c]; queue[tail++] = c; }
    }
  }
  return level;
}

// --- The texts of findings, made from the tree as it is when they are shown ---------------------------------

function healthName(p) {
  const name = p && p.name !== undefined && p.name !== null ? String(p.name).trim() : '';
  return name || 'Unnamed';
}

function dateField(p, field) {
  const v = p && p[field];
  return typeof v === 'string' ? v.trim() : '';
}

// "1850 – 1900", "born 1850", "died 1900" or '' from the dates as written.
function lifeText(p) {
  const birth = dateField(p, 'birth'), death = dateField(p, 'death');
  if (birth && death) return birth + ' – ' + death;
  return birth ? 'born ' + birth : death ? 'died ' + death : '';
}

// " (born 1850)" after a relative's name, '' without a birth.
function bornText(p) {
  const birth = dateField(p, 'birth');
  return birth ? ' (born ' + birth + ')' : '';
}

// Who the person is linked to, to tell one unnamed person from another.
function firstRelativeText(id) {
  const index = currentEdgeIndex();
  for (const [map, words] of [['parents', 'child of '], ['children', 'parent of '], ['spouses', 'spouse of '],
    ['siblings', 'sibling of ']]) {
    const other = (index[map].get(id) || []).find(r => persons.has(r));
    if (other) return words + healthName(persons.get(other));
  }
  return 'not linked to anyone';
}

// "parent", "grandparent", "great-grandparent", "2× great-grandparent" for 1, 2, 3, 4 generations up.
function ancestorWord(generations) {
  if (generations === 1) return 'parent';
  if (generations === 2) return 'grandparent';
  if (generations === 3) return 'great-grandparent';
  return (generations - 2) + '× great-grandparent';
}

// "Mother Anna Berg (born 1800)": the other party of a parent finding.
function parentWords(child, parentId) {
  const parent = persons.get(parentId);
  const link = parentRecords(child).find(e => e.a === parentId);
  const kind = link ? parentKind(link, parent) : '';
  return (kind || 'parent') + ' ' + healthName(parent);
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The plain text of a finding's row, below the subject's name.
function findingText(f) {
  const p = persons.get(f.id) || {};
  const other = f.other ? persons.get(f.other) : null;
  const life = lifeText(p);
  const born = ' (' + dateField(p, 'birth') + ')';
  switch (f.type) {
    case 'death-before-birth':
      return 'Death (' + dateField(p, 'death') + ') is before birth (' + dateField(p, 'birth') + ').';
    case 'lifespan':
      return 'Lived more than ' + LONGEST_LIFE + ' years (' + life + ').';
    case 'parent-young':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was under ' + YOUNGEST_PARENT + ' at this birth' + born + '.';
    case 'mother-old':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was over ' + OLDEST_MOTHER + ' at this birth' + born + '.';
    case 'parent-old':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was over ' + OLDEST_FATHER + ' at this birth' + born + '.';
    case 'born-after-death': {
      const words = parentWords(f.id, f.other);
      return 'Born' + born + (words.startsWith('mother ') ? '' : ' more than a year') + ' after the death of ' + words +
        ' (' + dateField(other, 'death') + ').';
    }
    case 'married-young': {
      const marriage = coupleMarriage(f.id, f.other);
      return 'Married ' + healthName(other) + (marriage && marriage.date ? ' (' + marriage.date.trim() + ')' : '') +
        ' before the age of ' + YOUNGEST_MARRIAGE + bornText(p) + '.';
    }
    case 'date:birth': return 'Birth: ' + readDate(p.birth).problem;
    case 'date:death': return 'Death: ' + readDate(p.death).problem;
    case 'date:marriage': {
      const marriage = coupleMarriage(f.id, f.other);
      return 'Marriage to ' + healthName(other) + ': ' + readDate(marriage ? marriage.date : '').problem;
    }
    case 'duplicate': {
      const about = [lifeText(other || {}), other && other.birthPlace ? String(other.birthPlace).trim() : '']
        .filter(Boolean).join(' · ');
      return 'Possibly the same person as ' + healthName(other) + (about ? ' (' + about + ')' : '') + ' · similarity ' +
        f.value + ' of 103.';
    }
    case 'unnamed': return 'No name recorded' + (life ? ' · ' + life : '') + ' · ' + firstRelativeText(f.id) + '.';
    case 'unlinked': return 'Not linked to anyone' + (life ? ' · ' + life : '') + '.';
    case 'group': {
      const home = effectiveHome();
      return 'A family of ' + f.value.toLocaleString() + ' people not joined to ' +
        (home ? healthName(persons.get(home)) + '\u2019s family.' : 'the home person\u2019s family.');
    }
    case 'spouse-ancestor':
      return healthName(other) + ' is recorded as both spouse and ' + ancestorWord(f.value) + '.';
    default: return '';
  }
}
