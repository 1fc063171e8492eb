// Tree health checks: what in the open tree is probably wrong, as findings the tree health panel lists.
// Impossible chronology (only what no reading of the dates allows), dates that are not dates, likely
// duplicates, people without a name, unlinked people and family groups not joined to the home person, and
// spouses who are also ancestors (healthlinks.js). A finding names the person a click selects (its subject)
// and has a key, unique among that person's findings, under which the user can mark it as checked: the keys
// live on the person record (`healthChecked`), so they travel with the tree through saves, backups, undo
// and other windows without anything else knowing about them. Its words are made when it is shown
// (healthtext.js).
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

// Names that stand for no name, normalised (norm): the placeholder new people get, and what files write for
// an unknown one.
const PLACEHOLDER_NAMES = ['unknown ancestor', 'unknown', 'unnamed', 'nn', 'n n'];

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
// Phases: (1) every name is normalised once into numbers (word by word, the words repeat) and every birth
// and death read once into date ranges (date keys, NaN for none), with the findings of each person alone
// (dates that are not dates, death before birth, a life too long, no name); (2) the links become lists of
// whole numbers, and every parent link checks the parent's age and death against the child's birth; (3)
// every recorded marriage checks its date against both partners' births; (4) likely duplicates, compared
// only within blocks of the same first and last name word; (5) people and groups not joined to the home
// person, from the cached connectivity; (6) spouses who are also ancestors, from generation levels. People
// are numbered by their place in the tree throughout, so the findings of a kind are put in tree order by
// counting.
function treeHealthFindings() {
  const conn = getConnectivity();
  const { ids, at } = conn.graph;
  const n = ids.length;
  const people = ids.map(id => persons.get(id));
  const buckets = new Map(HEALTH_KINDS.map(([kind]) => [kind, []]));
  const add = (kind, i, type, other = '', value = 0) => {
    buckets.get(kind).push({ kind, id: ids[i], type, other, value, at: i });
  };
  const names = normalisedNames(people);
  const readOnce = onceDateReader();
  const range = personFindings(people, names, readOnce, add);
  const links = parentLinks(at, people);
  const family = { up: parentLists(links, n, true), down: parentLists(links, n, false), partners: partnerLists(at, n) };
  parentFindings(links, ids, range, add);
  marriageFindings(at, range, readOnce, add);
  duplicateFindings(people, names, range, family, add);
  groupFindings(conn, add);
  spouseAncestorFindings(at, ids, family, add);
  const findings = [];
  for (const list of buckets.values()) for (const f of inTreeOrder(list, n)) findings.push(f);
  return { findings, people: n };
}

// The findings of a list ordered by their subject's place in the tree, keeping the order of findings of one
// subject (a stable counting sort: the places are small whole numbers).
function inTreeOrder(list, n) {
  if (list.length < 2) return list;
  const start = new Int32Array(n + 1);
  for (const f of list) start[f.at + 1]++;
  for (let i = 0; i < n; i++) start[i + 1] += start[i];
  const out = new Array(list.length);
  for (const f of list) out[start[f.at]++] = f;
  return out;
}

// Every person's name (norm) as numbers: `whole` names the whole normalised name (0 without a name; equal
// names, equal numbers), `first` and `last` its first and last word (-1 without a name), and `unnamed` is 1
// for no name or a placeholder. norm works on each blank-separated word alone (a blank is never part of a
// word it keeps), so the words, which a tree repeats over and over, are normalised once; a word can
// normalise to several ("O'Brien" to "o brien"). A whole name's number comes from its words in turn
// (number of the name so far, word) → number, so no name is ever joined into a text.
function normalisedNames(people) {
  const n = people.length;
  const whole = new Int32Array(n), first = new Int32Array(n).fill(-1), last = new Int32Array(n).fill(-1);
  const unnamed = new Uint8Array(n);
  const raw = new Map(), wordIds = new Map(), wholeIds = new Map();
  const wordId = w => {
    let id = wordIds.get(w);
    if (id === undefined) { id = wordIds.size; wordIds.set(w, id); }
    return id;
  };
  // The words of a raw word, normalised, as word numbers.
  const words = w => {
    let v = raw.get(w);
    if (v === undefined) {
      const text = norm(w);
      v = text ? text.split(' ').map(wordId) : [];
      raw.set(w, v);
    }
    return v;
  };
  // Word numbers are below 2^20, whole-name numbers below 2^31: the key stays an exact number.
  const extend = (so, word, make) => {
    const key = so * 1048576 + word;
    let id = wholeIds.get(key);
    if (id === undefined && make) { id = wholeIds.size + 1; wholeIds.set(key, id); }
    return id;
  };
  for (let i = 0; i < n; i++) {
    const p = people[i];
    const name = p.name === undefined || p.name === null ? '' : String(p.name);
    let so = 0;
    for (const w of name.split(/\s+/)) {
      if (!w) continue;
      for (const word of words(w)) {
        if (!so) first[i] = word;
        last[i] = word;
        so = extend(so, word, true);
      }
    }
    whole[i] = so;
  }
  const placeholders = new Set();
  for (const text of PLACEHOLDER_NAMES) {
    let so = 0;
    for (const w of text.split(' ')) so = so === undefined || !wordIds.has(w) ? undefined : extend(so, wordIds.get(w), false);
    if (so) placeholders.add(so);
  }
  for (let i = 0; i < n; i++) unnamed[i] = !whole[i] || placeholders.has(whole[i]) ? 1 : 0;
  return { whole, first, last, unnamed, words: wordIds.size };
}

// readDate for one check: a tree repeats its date texts (years above all), so each text is read once, into
// {kind, earliest, latest, year} (year: placeYear of the text, as the similarity score reads a birth).
function onceDateReader() {
  const read = new Map();
  return text => {
    let date = read.get(text);
    if (date === undefined) {
      const reading = readDate(text);
      date = { kind: reading.kind, earliest: reading.earliest, latest: reading.latest, year: placeYear(text) || 0 };
      read.set(text, date);
    }
    return date;
  };
}

// Reads every birth and death into ranges ({bE, bL, dE, dL}: earliest and latest date keys, NaN for none;
// `year`: the birth's year as the similarity score reads it, 0 for none) and adds the findings about each
// person alone.
function personFindings(people, names, readOnce, add) {
  const n = people.length;
  const range = { bE: new Float64Array(n).fill(NaN), bL: new Float64Array(n).fill(NaN),
    dE: new Float64Array(n).fill(NaN), dL: new Float64Array(n).fill(NaN), year: new Int32Array(n) };
  const { bE, bL, dE, dL, year } = range;
  for (let i = 0; i < n; i++) {
    const p = people[i];
    if (p.birth) {
      const born = readOnce(String(p.birth));
      year[i] = born.year;
      if (born.kind === 'invalid') add('dates', i, 'date:birth');
      else if (born.earliest !== null) { bE[i] = born.earliest; bL[i] = born.latest; }
    }
    if (p.death) {
      const died = readOnce(String(p.death));
      if (died.kind === 'invalid') add('dates', i, 'date:death');
      else if (died.earliest !== null) { dE[i] = died.earliest; dL[i] = died.latest; }
    }
    if (dL[i] < bE[i]) add('chronology', i, 'death-before-birth');
    else if (dE[i] > bL[i] + LONGEST_LIFE * DATE_KEY_YEAR) add('chronology', i, 'lifespan');
    if (names.unnamed[i]) add('unnamed', i, 'unnamed');
  }
  return range;
}

// A parent under 12 or over 70 (a mother over 55) at the child's birth, and a child born after its mother's
// death or more than a year after its father's (or a parent's of unknown sex). The finding is the child's.
function parentFindings(links, ids, range, add) {
  const { bE, bL, dL } = range;
  for (let k = 0; k < links.count; k++) {
    const q = links.parent[k], c = links.child[k];
    if (Number.isNaN(bE[c])) continue;
    const mother = links.mother[k] === 1, other = ids[q];
    if (bL[c] < bE[q] + YOUNGEST_PARENT * DATE_KEY_YEAR) add('chronology', c, 'parent-young', other);
    else if (mother && bE[c] > bL[q] + OLDEST_MOTHER * DATE_KEY_YEAR) add('chronology', c, 'mother-old', other);
    else if (!mother && bE[c] > bL[q] + OLDEST_FATHER * DATE_KEY_YEAR) add('chronology', c, 'parent-old', other);
    if (bE[c] > dL[q] + (mother ? 0 : DATE_KEY_YEAR)) add('chronology', c, 'born-after-death', other);
  }
}

// Marriage dates that are not dates (the first partner's finding), and marriages before a partner was 12
// (that partner's).
function marriageFindings(at, range, readOnce, add) {
  const { bE } = range;
  for (const m of coupleMarriages()) {
    const a = at.get(m.a), b = at.get(m.b);
    if (a === undefined || b === undefined || !m.date) continue;
    const date = readOnce(m.date);
    if (date.kind === 'invalid') add('dates', a, 'date:marriage', m.b);
    else if (date.latest !== null) {
      if (date.latest < bE[a] + YOUNGEST_MARRIAGE * DATE_KEY_YEAR) add('chronology', a, 'married-young', m.b);
      if (date.latest < bE[b] + YOUNGEST_MARRIAGE * DATE_KEY_YEAR) add('chronology', b, 'married-young', m.a);
    }
  }
}

// Pairs whose similarity score (dupPartsScore, merge.js) reaches HEALTH_DUPLICATE_SCORE, each pair once, as a
// finding of the one earlier in the tree. Only people with the same first and last name word can score that
// much (52 for those words, 65 for the whole name), so people are compared only within such blocks, and
// within a block the score is worked out from small numbers: whether the whole names are equal, the gap
// between the birth years and whether the birthplaces are. Dated people, sorted by year, are scored against
// those at most twelve years later (further apart costs 45 points, more than year and place can add); three
// to twelve years apart only the whole name and the birthplace together reach the threshold. Someone without
// a birth year reaches it only with the same whole name and birthplace, so those are paired within groups
// of the same name and place. People the tree already tells apart are left out: spouses, recorded
// siblings, parent and child, and two of whom one died before the other was born.
function duplicateFindings(people, names, range, family, add) {
  const n = people.length, { whole, first, last, unnamed } = names, year = range.year;
  const place = new Int32Array(n);
  // Places as numbers, 0 for none: each text is normalised once, and texts that normalise alike share one.
  const placeIds = new Map(), normalIds = new Map([['', 0]]);
  const placeOf = text => {
    let id = placeIds.get(text);
    if (id === undefined) {
      const normalised = norm(text);
      id = normalIds.get(normalised);
      if (id === undefined) { id = normalIds.size; normalIds.set(normalised, id); }
      placeIds.set(text, id);
    }
    return id;
  };
  const blocks = new Map();
  for (let i = 0; i < n; i++) {
    if (unnamed[i]) continue;
    const key = first[i] * names.words + last[i];
    const block = blocks.get(key);
    if (block) block.push(i); else blocks.set(key, [i]);
  }
  const score = (x, y) => {
    let points = whole[x] === whole[y] ? 65 : 52;
    if (year[x] && year[y]) {
      const gap = Math.abs(year[x] - year[y]);
      points += gap === 0 ? 24 : gap <= 2 ? 15 : gap > 12 ? -45 : 0;
    }
    return place[x] && place[x] === place[y] ? points + 14 : points;
  };
  // Each pair found as one number, (earlier * n + later) * 128 + score (a score is below 128), so that one
  // numeric sort puts them in tree order, and each person's pairs in the tree order of the other.
  const found = [];
  const pair = (x, y) => {
    const points = score(x, y);
    if (points < HEALTH_DUPLICATE_SCORE || toldApart(range, family, x, y)) return;
    found.push(((x < y ? x * n + y : y * n + x) * 128) + points);
  };
  for (const block of blocks.values()) {
    if (block.length < 2) continue;
    const dated = [];
    let undated = null;
    for (const i of block) {
      const p = people[i];
      place[i] = p.birthPlace ? placeOf(String(p.birthPlace)) : 0;
      if (year[i]) dated.push(i);
      else if (place[i]) (undated || (undated = new Map())).set(whole[i] * 4294967296 + place[i], []);
    }
    // Groups of the same whole name and birthplace that hold someone without a birth year.
    if (undated) {
      for (const i of block) {
        const group = place[i] ? undated.get(whole[i] * 4294967296 + place[i]) : undefined;
        if (group) group.push(i);
      }
      for (const group of undated.values()) {
        for (let s = 0; s < group.length; s++) {
          for (let t = s + 1; t < group.length; t++) if (!year[group[s]] || !year[group[t]]) pair(group[s], group[t]);
        }
      }
    }
    dated.sort((x, y) => year[x] - year[y] || x - y);
    for (let s = 0; s < dated.length; s++) {
      const x = dated[s];
      for (let t = s + 1; t < dated.length; t++) {
        const y = dated[t], gap = year[y] - year[x];
        if (gap > 12) break;
        if (gap <= 2 || (whole[x] === whole[y] && place[x] && place[x] === place[y])) pair(x, y);
      }
    }
  }
  const sorted = Float64Array.from(found).sort();
  for (const key of sorted) {
    const points = key % 128, at = (key - points) / 128, i = Math.floor(at / n);
    add('duplicates', i, 'duplicate', people[at - i * n].id, points);
  }
}

function toldApart(range, family, x, y) {
  if (range.dL[x] < range.bE[y] || range.dL[y] < range.bE[x]) return true;
  return listHas(family.partners, x, y) || listHas(family.up, x, y) || listHas(family.up, y, x);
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
