// People list data: every person of the tree as a row with the sort keys of its columns (name, birth,
// death, places, family group) and the text its filter searches, kept between openings and worked out
// again only for people whose texts changed. Sorting and filtering give new lists of rows; the rows
// themselves stay in tree order.
// Owns: roster, FOLDED_CHARACTERS, FOLDED_LETTERS, ROSTER_SYMBOLS, ROSTER_COMPARE.

// rows[i] is the i-th person of `people` (the person map it was made from) when last refreshed; `version`
// grows whenever a key of any row changed, so a sorted list made at an older version is out of date.
// `session` counts the openings of the list: the tree cannot change while the list is open, so a row's
// filter text checked once in a session holds for the rest of it.
let roster = { people: null, rows: [], version: 0, sorted: null, session: 0 };

// Characters beyond ASCII as names are compared and filtered: accents dropped, lower case. Latin letters
// that no decomposition reaches are spelled out; other letters stay themselves, anything else separates.
const FOLDED_CHARACTERS = new Map();
const FOLDED_LETTERS = { 'ß': 'ss', 'æ': 'ae', 'œ': 'oe', 'ø': 'o', 'ł': 'l', 'đ': 'd', 'ð': 'd', 'þ': 'th',
  'ı': 'i', 'ħ': 'h', 'ŧ': 't' };

// A folded text's symbols are packed ten to a number, base 39: 0 past the end, 1 a space, 2–11 the digits,
// 12–37 the letters a–z, 38 any other letter. Three numbers order the first 30 symbols; the folded text
// itself decides beyond them.
const ROSTER_SYMBOLS = 39;

function foldedCharacter(ch) {
  let folded = FOLDED_CHARACTERS.get(ch);
  if (folded !== undefined) return folded;
  const lower = ch.toLowerCase();
  const plain = lower.normalize('NFKD').replace(/\p{M}/gu, '');
  if (FOLDED_LETTERS[lower]) folded = FOLDED_LETTERS[lower];
  else if (/^[a-z0-9]+$/.test(plain)) folded = plain;
  else if (/\p{M}/u.test(ch)) folded = '';
  else if (/[\p{L}\p{N}]/u.test(ch) || /[\uD800-\uDFFF]/.test(ch)) folded = lower;
  else folded = ' ';
  FOLDED_CHARACTERS.set(ch, folded);
  return folded;
}

// The text as the list compares it: lower case without accents, runs of anything but letters and digits
// as one space, trimmed ("Jean-Luc  Dubé" → "jean luc dube").
function foldText(text) {
  const s = text === null || text === undefined ? '' : String(text);
  if (!/[^\x00-\x7f]/.test(s)) return s.toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
  let out = '', gap = false;
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    let piece;
    if ((c >= 97 && c <= 122) || (c >= 48 && c <= 57)) piece = s[i];
    else if (c >= 65 && c <= 90) piece = String.fromCharCode(c + 32);
    else if (c < 128) piece = ' ';
    else piece = foldedCharacter(s[i]);
    if (piece === ' ') { gap = true; continue; }
    if (!piece) continue;
    if (gap && out) out += ' ';
    gap = false;
    out += piece;
  }
  return out;
}

function rosterSymbol(c) {
  if (c === 32) return 1;
  if (c >= 48 && c <= 57) return c - 46;
  if (c >= 97 && c <= 122) return c - 85;
  return 38;
}

// The packed number of symbols `from` to `from + 9` of a folded text.
function packedSymbols(folded, from) {
  let n = 0;
  for (let k = from; k < from + 10; k++) n = n * ROSTER_SYMBOLS + (k < folded.length ? rosterSymbol(folded.charCodeAt(k)) : 0);
  return n;
}

// Birth place and death place (one when they are the same), else the residence.
function personPlaces(p) {
  const places = [];
  for (const place of [p.birthPlace, p.deathPlace]) {
    const text = typeof place === 'string' ? place.trim() : '';
    if (text && !places.includes(text)) places.push(text);
  }
  if (!places.length && typeof p.residence === 'string' && p.residence.trim()) places.push(p.residence.trim());
  return places.join(' · ');
}

// Every field a sort or the filter may fill is made here, so all rows share one shape; the packed numbers
// start as numbers that are not whole, as they mostly are.
function rosterRow(person) {
  const row = { person, name: null, fold: '', name1: NaN, name2: NaN, name3: NaN,
    birth: null, birthKey: null, death: null, deathKey: null,
    places: null, placesFold: '', places1: NaN, places2: NaN, places3: NaN,
    hay: null, haySession: -1, hayName: null, hayBirth: null, hayDeath: null, hayBirthPlace: null, hayDeathPlace: null, hayResidence: null,
    group: 0 };
  setRowName(row);
  return row;
}

function setRowName(row) {
  const name = row.person.name;
  const fold = foldText(name);
  row.name = name;
  row.fold = fold;
  row.name1 = packedSymbols(fold, 0);
  row.name2 = packedSymbols(fold, 10);
  row.name3 = packedSymbols(fold, 20);
}

// Brings the rows in line with the tree: a row per person in tree order, name keys up to date.
function refreshRoster() {
  if (roster.people !== persons) {
    roster = { people: persons, rows: [], version: roster.version + 1, sorted: null, session: roster.session };
  }
  const rows = roster.rows;
  let i = 0, changed = rows.length !== persons.size;
  for (const p of persons.values()) {
    const row = rows[i];
    if (!row || row.person !== p) {
      rows[i] = rosterRow(p);
      changed = true;
    } else if (row.name !== p.name) {
      setRowName(row);
      changed = true;
    }
    i++;
  }
  rows.length = i;
  if (changed) roster.version++;
  return rows;
}

// Date keys of one date field (birth or death) for every row; null where there is no date.
function refreshDateKeys(field) {
  const key = field + 'Key';
  let changed = false;
  for (const row of roster.rows) {
    const text = row.person[field];
    if (row[field] === text && row[key] !== undefined) continue;
    row[field] = text;
    row[key] = readDate(text).sortKey;
    changed = true;
  }
  if (changed) roster.version++;
}

function refreshPlaceKeys() {
  let changed = false;
  for (const row of roster.rows) {
    const text = personPlaces(row.person);
    if (row.places === text) continue;
    row.places = text;
    const fold = foldText(text);
    row.placesFold = fold;
    row.places1 = packedSymbols(fold, 0);
    row.places2 = packedSymbols(fold, 10);
    row.places3 = packedSymbols(fold, 20);
    changed = true;
  }
  if (changed) roster.version++;
}

function refreshGroupKeys() {
  const { index } = getConnectivity();
  for (const row of roster.rows) row.group = index.get(row.person.id) ?? 0;
}

function compareNames(a, b) {
  return a.name1 - b.name1 || a.name2 - b.name2 || a.name3 - b.name3 ||
    (a.fold < b.fold ? -1 : a.fold > b.fold ? 1 : 0);
}

// Comparisons of one column: (a, b, sign) with sign -1 for the reversed order. Rows without a date or a
// place come last in both orders; equal keys fall back to the name, and the sort keeps tree order after it.
const ROSTER_COMPARE = {
  name: (a, b, sign) => sign * compareNames(a, b),
  birth: (a, b, sign) => compareDateKeys(a.birthKey, b.birthKey, sign) || compareNames(a, b),
  death: (a, b, sign) => compareDateKeys(a.deathKey, b.deathKey, sign) || compareNames(a, b),
  places: (a, b, sign) => {
    if (!a.placesFold || !b.placesFold) return !a.placesFold - !b.placesFold || compareNames(a, b);
    return sign * (a.places1 - b.places1 || a.places2 - b.places2 || a.places3 - b.places3 ||
      (a.placesFold < b.placesFold ? -1 : a.placesFold > b.placesFold ? 1 : 0)) || compareNames(a, b);
  },
  group: (a, b, sign) => sign * (a.group - b.group) || compareNames(a, b),
};

function compareDateKeys(a, b, sign) {
  if (a === null || b === null) return (a === null) - (b === null);
  return sign * (a - b);
}

// Every row in the order of `column` (reversed with `descending`). The last order is kept until a key
// changes or, for the family groups, until the groups do.
function rosterOrder(column, descending = false) {
  const rows = refreshRoster();
  const compare = ROSTER_COMPARE[column] || ROSTER_COMPARE.name;
  if (column === 'birth' || column === 'death') refreshDateKeys(column);
  else if (column === 'places') refreshPlaceKeys();
  const groups = column === 'group' ? getConnectivity().key : '';
  const last = roster.sorted;
  if (last && last.column === column && last.descending === descending && last.version === roster.version &&
      last.groups === groups && last.rows.length === rows.length) return last.rows;
  if (column === 'group') refreshGroupKeys();
  const sign = descending ? -1 : 1;
  const sorted = rows.slice().sort((a, b) => compare(a, b, sign));
  roster.sorted = { column, descending, version: roster.version, groups, rows: sorted };
  return sorted;
}

// The filter's text of a row: name, dates and places folded together; made again when one of them changed.
function rowHay(row) {
  if (row.haySession === roster.session) return row.hay;
  row.haySession = roster.session;
  const p = row.person;
  if (row.name !== p.name) {
    setRowName(row);
    roster.version++;
  }
  if (row.hay !== null && row.hayName === p.name && row.hayBirth === p.birth && row.hayDeath === p.death && row.hayBirthPlace === p.birthPlace &&
      row.hayDeathPlace === p.deathPlace && row.hayResidence === p.residence) return row.hay;
  row.hayName = p.name;
  row.hayBirth = p.birth;
  row.hayDeath = p.death;
  row.hayBirthPlace = p.birthPlace;
  row.hayDeathPlace = p.deathPlace;
  row.hayResidence = p.residence;
  const rest = foldText((p.birth || '') + ' ' + (p.death || '') + ' ' + (p.birthPlace || '') + ' ' +
    (p.deathPlace || '') + ' ' + (p.residence || ''));
  row.hay = rest ? row.fold + ' ' + rest : row.fold;
  return row.hay;
}

// A new opening of the list: filter texts are checked against the tree again.
function beginRosterSession() {
  roster.session++;
}

// Works the filter texts of `rows` out ahead of need, from `start`, until `deadline` (a performance.now()
// time); returns where it stopped, rows.length when done.
function warmRosterHay(rows, start, deadline) {
  let i = start;
  for (; i < rows.length; i++) {
    rowHay(rows[i]);
    if ((i & 127) === 127 && performance.now() > deadline) return i + 1;
  }
  return i;
}

// The rows, in their order, whose name, dates or places hold every word of `query`, as folded.
function filterRoster(rows, query) {
  const words = foldText(query).split(' ').filter(Boolean);
  if (!words.length) return rows;
  const out = [];
  for (const row of rows) {
    const hay = rowHay(row);
    let all = true;
    for (const word of words) if (!hay.includes(word)) { all = false; break; }
    if (all) out.push(row);
  }
  return out;
}

// Whether every row matching `query` also matches `before`, so that filtering for `query` may start from
// the rows of `before`: typing on at the end of a filter only narrows it.
function narrowsFilter(before, query) {
  const a = foldText(before), b = foldText(query);
  return !!a && b.startsWith(a);
}

// "Group 2 · 1,204 people", with " · home" for the home person's group. Groups are numbered largest first,
// as the connectivity lists them. `c` is the connectivity record, for callers labelling many people.
function familyGroupLabel(id, c = getConnectivity()) {
  const i = c.index.get(id);
  if (i === undefined) return '';
  const size = c.components[i].length;
  const home = rootPersonId && c.index.get(rootPersonId) === i;
  return 'Group ' + (i + 1).toLocaleString() + ' · ' + size.toLocaleString() + (size === 1 ? ' person' : ' people') +
    (home ? ' · home' : '');
}
