// What the kept GEDCOM lines say, for the rest of the application: a person's events (as edited), the
// events of their families, their other names, the file's citations of them and of their facts, and
// whether the file records their death. Nothing outside the GEDCOM folder reads kept lines itself.
// Owns: GEDCOM_EVENT_WORDS, GEDCOM_FAMILY_EVENT_WORDS.

// Events and attributes a person's timeline shows, with the words that begin their line. An attribute
// (residence, occupation and the like) carries its value; the others their place.
const GEDCOM_EVENT_WORDS = {
  BIRT: 'Born', CHR: 'Christened', DEAT: 'Died', BURI: 'Buried', CREM: 'Cremated', ADOP: 'Adopted',
  BAPM: 'Baptised', BARM: 'Bar mitzvah', BASM: 'Bat mitzvah', BLES: 'Blessed', CHRA: 'Christened as an adult',
  CONF: 'Confirmed', FCOM: 'First communion', ORDN: 'Ordained', NATU: 'Naturalised', EMIG: 'Emigrated',
  IMMI: 'Immigrated', CENS: 'Census', PROB: 'Probate', WILL: 'Will', GRAD: 'Graduated', RETI: 'Retired',
  EVEN: 'Event', RESI: 'Residence recorded', OCCU: 'Occupation recorded', EDUC: 'Education', TITL: 'Title',
  RELI: 'Religion', NATI: 'Nationality', PROP: 'Property', DSCR: 'Description', CAST: 'Caste', FACT: 'Fact',
  SSN: 'Social security number', IDNO: 'Identification number', NCHI: 'Number of children',
  NMR: 'Number of marriages', _MILT: 'Military service',
};
const GEDCOM_ATTRIBUTES = new Set(['RESI', 'OCCU', 'EDUC', 'TITL', 'RELI', 'NATI', 'PROP', 'DSCR', 'CAST', 'FACT',
  'SSN', 'IDNO', 'NCHI', 'NMR']);

const GEDCOM_FAMILY_EVENT_WORDS = {
  MARR: 'Married', MARB: 'Marriage banns with', MARC: 'Marriage contract with', MARL: 'Marriage licence with',
  MARS: 'Marriage settlement with', ENGA: 'Engaged to', ANUL: 'Marriage annulled with', DIV: 'Divorced',
  DIVF: 'Divorce filed from', CENS: 'Census with', EVEN: 'Event with', RESI: 'Residence with',
};

// The texts of the note records that the lines point to, read as the reader reads them.
function keptNoteTextsFor(text) {
  const keys = [];
  for (const m of keptText(text).matchAll(/^1 NOTE @=([^@\n]+)@$/gm)) if (gedcomRecords.has(m[1])) keys.push(m[1]);
  if (!keys.length) return {};
  const r = gedcomReading(keys.map(key => '0 @=' + key + '@' + gedcomRecords.get(key).slice(1)).join('\n'));
  gedcomReadLines(r);
  return r.noteTexts;
}

// The person's lines as they would go out now, as a tree (kept.js): kept lines with the edits applied.
function personFactTree(p) {
  return keptTree(editedPersonLines(p, keptNoteTextsFor(p.gedcom)).join('\n'));
}

function factPlace(node) {
  const place = keptChild(node, 'PLAC');
  return place ? place.value : '';
}

function factDate(node) {
  const date = keptChild(node, 'DATE');
  return date ? date.value : '';
}

// One event or attribute as the timeline shows it: {when, text, tag}; `who` names the other partner of
// a family event.
function factEntry(node, words, who = '') {
  const type = keptChild(node, 'TYPE');
  const place = factPlace(node);
  const value = node.value === 'Y' ? '' : node.value;
  let text = node.tag === 'EVEN' || node.tag === 'FACT' || node.tag.startsWith('_') ? (type && type.value) || words : words;
  if (who) text += ' ' + who;
  if (GEDCOM_ATTRIBUTES.has(node.tag) && value) text += ': ' + value + (place ? ' in ' + place : '');
  else if (node.tag === 'RESI' && place) text += ': ' + place;
  else if (place) text += ' in ' + place;
  else if (value && !GEDCOM_ATTRIBUTES.has(node.tag)) text += ': ' + value;
  return { when: factDate(node), text, tag: node.tag };
}

// The person's own events and attributes, in the order of their lines (birth, death, residence and
// occupation as the person stands now). Birth and death show with a date, attributes other than residence
// and occupation and custom facts only with one too.
function personEvents(p) {
  const out = [];
  for (const node of personFactTree(p)) {
    const words = GEDCOM_EVENT_WORDS[node.tag];
    if (node.level !== 1 || (!words && !(node.tag.startsWith('_') && keptChild(node, 'DATE')))) continue;
    if (node.tag !== 'RESI' && node.tag !== 'OCCU' && GEDCOM_ATTRIBUTES.has(node.tag) && !keptChild(node, 'DATE')) continue;
    if ((node.tag === 'BIRT' || node.tag === 'DEAT') && !factDate(node)) continue;
    out.push(factEntry(node, words || node.tag));
  }
  return out;
}

// The events of the person's families: those the couples keep, with the partner's name, and those of the
// person's own families (kept with the person).
function familyEvents(p) {
  const out = [];
  const push = (text, who) => {
    for (const node of keptTree(text)) {
      const words = GEDCOM_FAMILY_EVENT_WORDS[node.tag];
      if (node.level === 1 && words) out.push(factEntry(node, words, who));
    }
  };
  for (const e of edges) {
    if (!e || e.type !== 'spouse' || (e.a !== p.id && e.b !== p.id) || typeof e.gedcom !== 'string') continue;
    const other = persons.get(e.a === p.id ? e.b : e.a);
    push(e.gedcom, other ? String(other.name) : '');
  }
  for (const rows of ownFamilyBlocks(p)) push(rows.join('\n'), '');
  return out;
}

// The marriage of a couple as its kept lines have it: {date, place}, or null.
function coupleMarriage(a, b) {
  for (const e of edges) {
    if (!e || e.type !== 'spouse' || typeof e.gedcom !== 'string') continue;
    if (!((e.a === a && e.b === b) || (e.a === b && e.b === a))) continue;
    const marriage = keptMarriage(e.gedcom);
    if (marriage) return marriage;
  }
  return null;
}

// Every recorded marriage: {a, b, date, place} for each spouse link whose kept lines hold one, in link
// order.
function coupleMarriages() {
  const out = [];
  for (const e of edges) {
    if (!e || e.type !== 'spouse' || typeof e.gedcom !== 'string') continue;
    const marriage = keptMarriage(e.gedcom);
    if (marriage) out.push({ a: e.a, b: e.b, date: marriage.date, place: marriage.place });
  }
  return out;
}

// The first marriage (a level-1 MARR line and the lines under it) of a couple's kept lines, or null. Only
// that event's lines are read, so a couple's other events cost nothing.
function keptMarriage(gedcom) {
  const text = keptText(gedcom);
  let at = -1;
  for (let i = text.indexOf('1 MARR'); i >= 0 && at < 0; i = text.indexOf('1 MARR', i + 6)) {
    const after = text.charCodeAt(i + 6);
    if ((i === 0 || text.charCodeAt(i - 1) === 10) && (i + 6 === text.length || after === 32 || after === 10)) at = i;
  }
  if (at < 0) return null;
  let end = at;
  do end = text.indexOf('\n', end + 1);
  while (end >= 0 && !/^[01] /.test(text.slice(end + 1, end + 3)));
  const node = keptTree(text.slice(at, end < 0 ? text.length : end))[0];
  return { date: factDate(node), place: factPlace(node) };
}

// The person's other names (every NAME after the first): [{name, type}].
function alternateNames(p) {
  const names = keptTree(p.gedcom).filter(n => n.level === 1 && n.tag === 'NAME').slice(1);
  return names.map(n => {
    const type = keptChild(n, 'TYPE');
    return { name: gedcomCleanName(n.value), type: type ? type.value : '' };
  }).filter(n => n.name);
}

// The file's citations of the person and of their facts: [{title, page, text, fact}], `fact` naming the
// event or attribute a citation stands under (empty for the person as a whole).
function personCitations(p) {
  const out = [];
  const walk = (nodes, fact) => {
    for (const node of nodes) {
      if (node.tag === 'SOUR') out.push(citationOf(node, fact));
      else walk(node.children, fact || (node.level === 1 ? factLabel(node.tag) : ''));
    }
  };
  walk(personFactTree(p).filter(n => n.tag !== '_KLN_FAM'), '');
  return out;
}

function factLabel(tag) {
  if (tag === 'NAME') return 'Name';
  if (tag === 'SEX') return 'Sex';
  return GEDCOM_EVENT_WORDS[tag] || GEDCOM_FAMILY_EVENT_WORDS[tag] || tag;
}

// A citation: a pointer to a source record (its title, or its abbreviation) with PAGE and DATA/TEXT, or
// a source written out in the citation itself.
function citationOf(node, fact) {
  const page = keptChild(node, 'PAGE');
  const data = keptChild(node, 'DATA');
  const texts = [...node.children.filter(c => c.tag === 'TEXT'), ...(data ? data.children.filter(c => c.tag === 'TEXT') : [])];
  let title = '';
  const m = /^@=([^@]+)@$/.exec(node.value);
  if (m && gedcomRecords.has(m[1])) {
    const record = keptTree(gedcomRecords.get(m[1]))[0];
    const named = record && (keptChild(record, 'TITL') || keptChild(record, 'ABBR'));
    title = named ? named.value : '';
  } else if (!node.value.startsWith('@')) {
    title = node.value;
  }
  return { title: title || 'Untitled source', page: page ? page.value : '', text: texts.map(t => t.value).join('\n'), fact };
}

// Whether the file records the person's death (a DEAT line, even "1 DEAT Y" without any detail).
function keptDeathRecord(p) {
  const text = keptText(p && p.gedcom);
  return text.startsWith('1 DEAT') || text.includes('\n1 DEAT');
}
