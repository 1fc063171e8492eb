// GEDCOM reader: turns GEDCOM text into person drafts, families and custom sibling references without
// touching the open tree. It reads names, sex, birth, death, residence, occupation, notes and family
// membership into the drafts, completes family membership that a file records on one side only, and keeps
// the lines of every record as they stand (the header and trailer aside), so that what the application does
// not model goes back out with the person, the couple or the tree (kept.js, writer.js).
// The same reading of a person's lines serves the writer, which compares it with the person as edited.
// Owns: no state.

const GEDCOM_POINTER = /^@[^@]+@$/;

// What a CONT or CONC line one level deeper continues: a text field of the person, the name, the person's
// latest note, or a note record.
const CONTINUES_FIELD = 1, CONTINUES_NAME = 2, CONTINUES_NOTE = 3, CONTINUES_NOTE_RECORD = 4;

// What happens to the lines of the current level-0 record: kept with a person, a family, on their own
// (sources, notes, repositories, media, submitters, custom records) or not at all (header, trailer).
const KEEP_NONE = 0, KEEP_PERSON = 1, KEEP_FAMILY = 2, KEEP_RECORD = 3;

function gedcomWorkingPerson() {
  return { name: '', birth: '', death: '', birthPlace: '', deathPlace: '', residence: '', occupation: '',
    sex: '', famc: [], fams: [], givn: '', surn: '', rawName: '', named: false, noteParts: null, at: null };
}

// White space other than line ends, as the line grammar and trim() know it.
function gedcomBlank(c) {
  return c === 32 || c === 9 || c === 11 || c === 12 || c === 0xA0 || c === 0xFEFF || c === 0x1680 ||
    (c >= 0x2000 && c <= 0x200A) || c === 0x2028 || c === 0x2029 || c === 0x202F || c === 0x205F || c === 0x3000;
}

// `@@` in a value stands for one `@`.
function gedcomUnescape(value) {
  return value.indexOf('@@') >= 0 ? value.replace(/@@/g, '@') : value;
}

// The value of a line: what follows the tag, trimmed, with `@@` read as `@`.
function gedcomValue(text, start, stop) {
  return start < stop ? gedcomUnescape(text.slice(start, stop).trim()) : '';
}

// The name without its surname slashes. A slash reads as a blank, so "First/Last/" gives First Last.
function gedcomCleanName(value) {
  return value.replace(/[\s/]+/g, ' ').trim();
}

// The person's notes: each NOTE line starts a part; a part that points to a note record of the file takes
// that record's text (a pointer naming no record stays as written).
function gedcomNotes(parts, noteTexts) {
  let notes = '';
  for (const part of parts) {
    let text = part.text;
    if (part.ref && Object.hasOwn(noteTexts, part.ref)) text = noteTexts[part.ref] + text.slice(part.ref.length);
    notes = notes ? notes + '\n' + text : text;
  }
  return notes;
}

function gedcomDraft(w, noteTexts) {
  const name = w.name || [w.givn, w.surn].filter(Boolean).join(' ') || 'Unknown ancestor';
  return { name, birth: w.birth, death: w.death, birthPlace: w.birthPlace, deathPlace: w.deathPlace,
    residence: w.residence, occupation: w.occupation, bio: '',
    notes: w.noteParts ? gedcomNotes(w.noteParts, noteTexts) : '', sex: w.sex, events: [], sources: [] };
}

// The line grammar: blanks, level, blanks, optional @id@ and blanks, tag, optional blanks and a value.
// Reads the line text[start, stop) into `line` ({level, xref, tag, valueStart, canonical}); false when it
// does not match. `canonical` says the line is already written as a kept line is ("level TAG value", one
// blank apart, upper-case tag, no id below level 0), so it can be kept as a slice of the file.
// The value is cut from the text only when a rule uses it: most lines of a real file are only kept.
function gedcomReadLine(text, start, stop, line) {
  let i = start, c = text.charCodeAt(i);
  while (i < stop && gedcomBlank(c)) c = text.charCodeAt(++i);
  if (i >= stop || c < 48 || c > 57) return false;
  let canonical = i === start;
  let level = 0;
  while (i < stop && c >= 48 && c <= 57) { level = level * 10 + c - 48; c = text.charCodeAt(++i); }
  if (i >= stop || !gedcomBlank(c)) return false;
  if (c !== 32 || gedcomBlank(text.charCodeAt(i + 1))) canonical = false;
  while (i < stop && gedcomBlank(c)) c = text.charCodeAt(++i);
  let xref = null;
  if (c === 64) {
    const close = text.indexOf('@', i + 1);
    if (close < 0 || close >= stop || close === i + 1 || !gedcomBlank(text.charCodeAt(close + 1))) return false;
    xref = text.slice(i, close + 1);
    i = close + 1;
    c = text.charCodeAt(i);
    while (i < stop && gedcomBlank(c)) c = text.charCodeAt(++i);
    if (level) canonical = false;
  }
  const tagStart = i;
  let lower = false;
  while (i < stop && ((c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c === 95 || (c >= 97 && c <= 122))) {
    if (c >= 97) lower = true;
    c = text.charCodeAt(++i);
  }
  if (i === tagStart || (i < stop && !gedcomBlank(c))) return false;
  if (lower || (i < stop && (c !== 32 || i + 1 === stop))) canonical = false;
  line.level = level;
  line.xref = xref;
  line.tag = lower ? text.slice(tagStart, i).toUpperCase() : text.slice(tagStart, i);
  line.valueStart = i;
  line.canonical = canonical;
  return true;
}

// A line as it is kept: "level TAG value", the value as written after the one blank that follows the tag.
function gedcomKeptLine(text, line, stop) {
  const value = line.valueStart < stop ? text.slice(line.valueStart + 1, stop) : '';
  return line.level + ' ' + line.tag + (value ? ' ' + value : '');
}

// The reading state: the current level-0 record (a person, a family, a note record or none), the person's
// current event (which level-2 DATE and PLAC lines belong to), what a CONT or CONC line one level below
// `contLevel` would continue, and the lines being kept for the current record: a slice of the text from
// `keptStart` to `keptEnd` while every line is canonical, else the list `keptParts`.
function gedcomReading(text) {
  return { text, pos: 0, nextLF: -1, nextCR: -1, line: { level: 0, xref: null, tag: '', valueStart: 0, canonical: false },
    stop: 0, work: {}, families: {}, siblingRefs: [], noteTexts: {}, person: null, family: null,
    recordId: null, event: '', contLevel: -1, contKind: 0, contField: '', lineNo: -1, track: false,
    keep: KEEP_NONE, keptHead: '', keptStart: 0, keptEnd: 0, keptParts: null,
    kept: { persons: {}, families: {}, records: [] } };
}

function gedcomLineValue(r, line) {
  return gedcomValue(r.text, line.valueStart, r.stop);
}

function gedcomContinues(r, kind, level, field = '') {
  r.contKind = kind;
  r.contLevel = level;
  r.contField = field;
}

// Where the reader took a field from, when it is asked (the writer patches those lines).
function gedcomMark(r, field) {
  if (r.track) r.person.at[field] = r.lineNo;
}

// CONT adds a line break (a blank in one-line values), CONC adds the text as it is.
function gedcomContinue(r, line) {
  if (!r.contKind || line.level !== r.contLevel + 1) return;
  const value = gedcomLineValue(r, line);
  const cont = line.tag === 'CONT';
  const person = r.person;
  if (r.contKind === CONTINUES_NOTE) {
    person.noteParts[person.noteParts.length - 1].text += cont ? '\n' + value : value;
  } else if (r.contKind === CONTINUES_NOTE_RECORD) {
    r.noteTexts[r.contField] += cont ? '\n' + value : value;
  } else if (r.contKind === CONTINUES_NAME) {
    person.rawName += cont && value ? ' ' + value : value;
    person.name = gedcomCleanName(person.rawName);
  } else if (value) {
    person[r.contField] += cont ? ' ' + value : value;
  }
}

// The lines of the record that just ended go where they belong.
function gedcomKeepRecord(r) {
  if (r.keep === KEEP_NONE) return;
  let body = r.keptParts ? r.keptParts.join('\n')
    : r.keptEnd > r.keptStart ? r.text.slice(r.keptStart, r.keptEnd) : '';
  if (!r.keptParts && body.indexOf('\r') >= 0) body = body.replace(/\r\n?/g, '\n');
  if (r.keep === KEEP_RECORD) {
    r.kept.records.push({ xref: r.recordId, text: body ? r.keptHead + '\n' + body : r.keptHead });
  } else {
    const store = r.keep === KEEP_PERSON ? r.kept.persons : r.kept.families;
    const earlier = Object.hasOwn(store, r.recordId) ? store[r.recordId] : '';
    store[r.recordId] = earlier && body ? earlier + '\n' + body : earlier || body;
  }
  r.keep = KEEP_NONE;
}

// Takes one line of the current record into its kept lines.
function gedcomKeepLine(r, line, start) {
  if (r.keep === KEEP_NONE) return;
  if (line && line.canonical && !r.keptParts) {
    r.keptEnd = r.stop;
    return;
  }
  if (!r.keptParts) {
    let before = r.keptEnd > r.keptStart ? r.text.slice(r.keptStart, r.keptEnd) : '';
    if (before.indexOf('\r') >= 0) before = before.replace(/\r\n?/g, '\n');
    r.keptParts = before ? [before] : [];
  }
  if (line) r.keptParts.push(line.canonical ? r.text.slice(start, r.stop) : gedcomKeptLine(r.text, line, r.stop));
}

// A level-0 line ends the previous record and may start a person, a family, a note record or another
// record to keep.
function gedcomRecordStart(r, line, next) {
  gedcomKeepRecord(r);
  const id = line.xref;
  r.person = r.family = null;
  r.recordId = id;
  r.event = '';
  r.lineNo = -1;
  r.keptStart = r.keptEnd = next;
  r.keptParts = null;
  const tag = line.tag;
  if (id && tag === 'INDI') {
    r.person = Object.hasOwn(r.work, id) ? r.work[id] : (r.work[id] = gedcomWorkingPerson());
    if (r.track && !r.person.at) r.person.at = {};
    r.keep = KEEP_PERSON;
  } else if (id && tag === 'FAM') {
    r.family = Object.hasOwn(r.families, id) ? r.families[id] : (r.families[id] = { parents: [], children: [] });
    r.keep = KEEP_FAMILY;
  } else if (tag !== 'HEAD' && tag !== 'TRLR') {
    const value = line.valueStart < r.stop ? r.text.slice(line.valueStart + 1, r.stop) : '';
    r.keptHead = '0 ' + tag + (value ? ' ' + value : '');
    r.keep = KEEP_RECORD;
    if (id && tag === 'NOTE') {
      r.noteTexts[id] = gedcomLineValue(r, line);
      gedcomContinues(r, CONTINUES_NOTE_RECORD, 0, id);
    }
  } else {
    r.keep = KEEP_NONE;
  }
}

function gedcomFamilyLine(r, line) {
  const tag = line.tag;
  const parent = tag === 'HUSB' || tag === 'WIFE' || tag === '_PARTNER';
  if (line.level !== 1 || (!parent && tag !== 'CHIL')) return;
  const value = gedcomLineValue(r, line);
  if (value) (parent ? r.family.parents : r.family.children).push(value);
}

function gedcomPersonFact(r, line) {
  const person = r.person, tag = line.tag;
  r.event = tag === 'NAME' || tag === 'BIRT' || tag === 'DEAT' || tag === 'RESI' || tag === 'OCCU' ||
    tag === 'EVEN' || tag === 'MARR' ? tag : '';
  if (tag === 'NAME') {
    // The first NAME is the person's name (the file's preferred one); later ones are other names.
    if (person.named) { r.event = 'OTHER_NAME'; return; }
    person.named = true;
    person.rawName = gedcomLineValue(r, line);
    person.name = gedcomCleanName(person.rawName);
    gedcomMark(r, 'name');
    gedcomContinues(r, CONTINUES_NAME, 1);
  } else if (tag === 'NOTE') {
    const rawValue = r.text.slice(line.valueStart, r.stop).trim();
    (person.noteParts || (person.noteParts = [])).push({ text: gedcomUnescape(rawValue),
      ref: GEDCOM_POINTER.test(rawValue) ? rawValue : '' });
    if (r.track) (person.at.notes || (person.at.notes = [])).push(r.lineNo);
    gedcomContinues(r, CONTINUES_NOTE, 1);
  } else if (tag === 'SEX') {
    person.sex = gedcomLineValue(r, line);
    gedcomMark(r, 'sex');
  } else if (tag === 'FAMC' || tag === 'FAMS' || tag === '_SIBLING') {
    const value = gedcomLineValue(r, line);
    if (!value) return;
    if (tag === 'FAMC') person.famc.push(value);
    else if (tag === 'FAMS') person.fams.push(value);
    else r.siblingRefs.push([r.recordId, value]);
  } else if (tag === 'OCCU' || tag === 'RESI' || tag === 'BIRT' || tag === 'DEAT') {
    if (tag !== 'OCCU') gedcomMark(r, tag);
    const value = gedcomLineValue(r, line);
    // RESI, BIRT and DEAT carry a value only as a short form; Y just says the event happened.
    if (tag !== 'OCCU' && (!value || value === 'Y')) return;
    const field = tag === 'OCCU' ? 'occupation' : tag === 'RESI' ? 'residence' : tag === 'BIRT' ? 'birth' : 'death';
    person[field] = value;
    gedcomMark(r, field);
    gedcomContinues(r, CONTINUES_FIELD, 1, field);
  }
}

// Level 2 under the person's current event: the date and place of birth and death, the residence's place,
// the parts of the name.
function gedcomEventDetail(r, line) {
  const tag = line.tag, event = r.event;
  let field = '';
  if (tag === 'DATE') field = event === 'BIRT' ? 'birth' : event === 'DEAT' ? 'death' : '';
  else if (tag === 'PLAC') {
    field = event === 'BIRT' ? 'birthPlace' : event === 'DEAT' ? 'deathPlace' : event === 'RESI' ? 'residence' : '';
  } else if (tag === 'GIVN' && event === 'NAME') field = 'givn';
  else if (tag === 'SURN' && event === 'NAME') field = 'surn';
  if (!field) return;
  r.person[field] = gedcomLineValue(r, line);
  gedcomMark(r, field);
  gedcomContinues(r, CONTINUES_FIELD, 2, field);
}

function gedcomApplyLine(r, line, start, next) {
  if (line.level === 0) {
    if (r.contLevel >= 0) gedcomContinues(r, 0, -1);
    gedcomRecordStart(r, line, next);
    return;
  }
  r.lineNo++;
  gedcomKeepLine(r, line, start);
  if (line.tag === 'CONT' || line.tag === 'CONC') { gedcomContinue(r, line); return; }
  if (line.level <= r.contLevel) gedcomContinues(r, 0, -1);
  if (r.family) gedcomFamilyLine(r, line);
  else if (r.person && line.level === 1) gedcomPersonFact(r, line);
  else if (r.person && line.level === 2 && r.event) gedcomEventDetail(r, line);
}

// A pass over the lines of `text` (LF, CR or CR LF) into the reading `r`, from where the last pass
// stopped; with a `deadline` (a performance.now() time) it stops after the line that passes it. Returns
// true once the whole text is read. A line that does not match the grammar is skipped, and left out of the
// record's kept lines.
function gedcomReadLines(r, deadline = Infinity) {
  const text = r.text;
  const line = r.line;
  const end = text.length;
  let { pos, nextLF, nextCR } = r;
  for (let n = 0; pos < end; n++) {
    if ((n & 4095) === 4095 && performance.now() > deadline) break;
    if (nextLF < pos) { nextLF = text.indexOf('\n', pos); if (nextLF < 0) nextLF = end; }
    if (nextCR < pos) { nextCR = text.indexOf('\r', pos); if (nextCR < 0) nextCR = end; }
    const stop = nextLF < nextCR ? nextLF : nextCR;
    const start = pos;
    pos = stop + (stop === nextCR && text.charCodeAt(stop + 1) === 10 ? 2 : 1);
    r.stop = stop;
    if (gedcomReadLine(text, start, stop, line)) gedcomApplyLine(r, line, start, pos);
    else gedcomKeepLine(r, null, start);
  }
  Object.assign(r, { pos, nextLF, nextCR });
  if (pos < end) return false;
  gedcomKeepRecord(r);
  return true;
}

// Reads GEDCOM text into {nodes, families, siblingRefs, kept}: one pass over the lines, then the completion
// of each person: a name from GIVN and SURN when the first NAME gave none, the family membership that only
// the person's FAMC and FAMS lines record, and notes that point to note records. `kept` holds the lines of
// every record with the file's own cross-references: {persons: {id: text}, families: {id: text},
// records: [{xref, text}]}. Never fails: unreadable lines are skipped.
function parseGedcom(raw) {
  const r = gedcomFileReading(raw);
  gedcomReadLines(r);
  return gedcomCompleted(r);
}

// The reading of a file's text, before its first line (a byte-order mark dropped). CR LF and lone CR
// line ends become LF at once, so that the lines kept of every record are slices of the text as it is.
function gedcomFileReading(raw) {
  let text = raw === undefined || raw === null ? '' : String(raw);
  if (text.charCodeAt(0) === 0xFEFF) text = text.slice(1);
  if (text.indexOf('\r') >= 0) text = text.replace(/\r\n?/g, '\n');
  return gedcomReading(text);
}

function gedcomCompleted({ work, families, siblingRefs, noteTexts, kept }) {
  const nodes = {};
  for (const id of Object.keys(work)) {
    const w = work[id];
    for (const f of w.famc) {
      if (Object.hasOwn(families, f) && !families[f].children.includes(id)) families[f].children.push(id);
    }
    for (const f of w.fams) {
      if (Object.hasOwn(families, f) && !families[f].parents.includes(id)) families[f].parents.push(id);
    }
    nodes[id] = gedcomDraft(w, noteTexts);
  }
  for (const id of Object.keys(families)) {
    const f = families[id];
    if (f.parents.length > 1) f.parents = [...new Set(f.parents)];
    if (f.children.length > 1) f.children = [...new Set(f.children)];
  }
  return { nodes, families, siblingRefs, kept };
}

// The reading of one person's kept lines (as the writer holds them): the draft the reader would make of
// them, and `at`, the number of the line each field came from (name, sex, birth, birthPlace, death,
// deathPlace, residence, occupation, givn, surn; BIRT, DEAT and RESI for the event lines; notes, the list
// of NOTE lines). `noteTexts` gives the texts of note records by the pointers the lines use.
function gedcomReadPerson(keptText, noteTexts) {
  const r = gedcomReading('0 @P@ INDI\n' + keptText);
  r.track = true;
  r.noteTexts = noteTexts;
  gedcomReadLines(r);
  const w = r.work['@P@'];
  return { draft: gedcomDraft(w, noteTexts), at: w.at };
}
