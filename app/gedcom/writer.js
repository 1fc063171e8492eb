// GEDCOM writer: the open tree as GEDCOM 5.5.1 lineage-linked text: every person with the lines kept from
// the file and the edits made since (edits.js), the families of its links (families.js) with their kept
// lines, the records kept with the tree, and the custom _SIBLING tag for sibling links; the shared download
// function and the header's "Save as GEDCOM" button.
// Owns: GEDCOM_VALUE_LIMIT.

// The longest value on one line, so that no line passes GEDCOM's 255 characters ("2 CONC " is seven).
const GEDCOM_VALUE_LIMIT = 248;

// A value on one line: line breaks become single spaces, the result is trimmed.
function gedEscape(s) {
  if (s === undefined || s === null) return '';
  return String(s).replace(/[\r\n]+/g, ' ').trim();
}

function gedcomBlankChar(ch) {
  return ch !== undefined && ch.trim() === '';
}

// Cuts a value into pieces whose written form (with `@` doubled) fits on a line. A cut never falls beside a
// blank (the reader trims every value), inside a doubled `@` or inside a surrogate pair.
function gedcomPieces(text, limit = GEDCOM_VALUE_LIMIT) {
  const pieces = [];
  let start = 0;
  for (;;) {
    let end = start, width = 0;
    while (end < text.length && width + (text[end] === '@' ? 2 : 1) <= limit) width += text[end++] === '@' ? 2 : 1;
    if (end >= text.length) break;
    const splitsPair = i => { const c = text.charCodeAt(i); return c >= 0xDC00 && c <= 0xDFFF; };
    let cut = end;
    while (cut > start + 1 && (gedcomBlankChar(text[cut - 1]) || gedcomBlankChar(text[cut]) || splitsPair(cut))) cut--;
    if (cut <= start + 1) {
      // Nowhere to cut between two letters within the limit (a long run of blanks): cut at the limit.
      cut = splitsPair(end) ? end - 1 : end;
    }
    pieces.push(text.slice(start, cut));
    start = cut;
  }
  pieces.push(text.slice(start));
  return pieces;
}

function gedcomLine(level, tag, value) {
  return level + ' ' + tag + (value ? ' ' + (tag === 'DATE' ? gedcomDateValue(value) : value.replace(/@/g, '@@')) : '');
}

// A date value as written: its calendar escapes (@#DJULIAN@, never inside a phrase) stay as they are, any
// other `@` is doubled.
function gedcomDateValue(value) {
  const open = value.indexOf('('), cut = open < 0 ? value.length : open;
  return value.slice(0, cut).replace(/@#D[^@]*@|@/g, m => (m === '@' ? '@@' : m)) + value.slice(cut).replace(/@/g, '@@');
}

// A date the user entered, as the writer puts it out: its GEDCOM form (gedcomDate, dates.js) on one line,
// since a date has no continuation lines; a date phrase too long for the line is cut short with "…".
function enteredGedcomDate(text) {
  const date = gedcomDate(text);
  if (gedcomDateValue(date).length <= GEDCOM_VALUE_LIMIT) return date;
  let body = date.slice(0, -1);
  while (body && gedcomDateValue(body).length + 2 > GEDCOM_VALUE_LIMIT) body = body.slice(0, -1);
  if (/[\uD800-\uDBFF]$/.test(body)) body = body.slice(0, -1);
  return body.trimEnd() + '…)';
}

// The lines of one value: the tag line and, for a long value, CONC lines one level deeper. With `keepBreaks`
// (notes) every line break of the text becomes a CONT line.
function gedcomValueLines(out, level, tag, text, keepBreaks = false) {
  const rows = keepBreaks ? String(text).trim().split(/\r\n|\r|\n/).map(r => r.trim()) : [gedEscape(text)];
  rows.forEach((row, r) => {
    gedcomPieces(row).forEach((piece, p) => {
      out.push(gedcomLine(p ? level + 1 : r ? level + 1 : level, p ? 'CONC' : r ? 'CONT' : tag, piece));
    });
  });
}

// "Given names /Surname/": the last word of the name is the surname.
function gedcomNameValue(name) {
  const pieces = String(name === undefined || name === null ? '' : name).trim().split(' ');
  const surname = pieces.length >= 2 ? pieces.pop() : '';
  return pieces.join(' ') + ' /' + surname + '/';
}

const GEDCOM_RECORD_PREFIX = { SOUR: 'S', REPO: 'R', NOTE: 'N', SNOTE: 'N', OBJE: 'O', SUBM: 'U', FAM: 'F' };

// The numbering of one export: people @I1@, @I2@, ... in person order, families @F1@, ... in the order
// gedcomFamilies() gives them, and the tree's records as the lines reach them (sources @S1@, notes @N1@,
// repositories @R1@, media @O1@, submitters @U1@, families without parents after the other families,
// anything else @X1@), each written once, after the families. Pointers the file made to records it did
// not hold stay pointers to nothing.
function gedcomWriting(hidden = null) {
  const people = new Map();
  for (const id of persons.keys()) people.set(id, '@I' + (people.size + 1) + '@');
  const families = gedcomFamilies();
  const familyXref = new Map();
  const famc = new Map(), fams = new Map();
  const member = (map, id, family) => { if (!map.has(id)) map.set(id, []); map.get(id).push(family); };
  families.forEach((family, i) => {
    family.xref = '@F' + (i + 1) + '@';
    familyXref.set(family.ref, family.xref);
    for (const id of family.parents) member(fams, id, family);
    for (const id of family.children) member(famc, id, family);
  });
  const siblings = new Map();
  for (const e of edges) {
    if (!e || e.type !== 'sibling' || !people.has(e.a) || !people.has(e.b) || e.a === e.b) continue;
    if (!siblings.has(e.a)) siblings.set(e.a, []);
    siblings.get(e.a).push(e.b);
  }
  const counts = { F: families.length };
  return { people, families, familyXref, famc, fams, siblings, counts, records: new Map(), queue: [],
    missing: new Map(), noteTexts: keptNoteTexts(), hidden };
}

function recordXref(w, key) {
  let xref = w.records.get(key);
  if (!xref) {
    const prefix = GEDCOM_RECORD_PREFIX[keptTag(gedcomRecords.get(key))] || 'X';
    w.counts[prefix] = (w.counts[prefix] || 0) + 1;
    xref = '@' + prefix + w.counts[prefix] + '@';
    w.records.set(key, xref);
    w.queue.push(key);
  }
  return xref;
}

// The written form of a kept cross-reference, or '' when what it names is gone (a deleted person, an
// unlinked couple), in which case the line and all below it are left out.
function writtenXref(w, ref) {
  const c = ref.charCodeAt(0);
  if (c === 38) return w.familyXref.get(ref.slice(1).split('|').sort().join('|')) || '';
  if (c === 61) return gedcomRecords.has(ref.slice(1)) ? recordXref(w, ref.slice(1)) : '';
  if (c === 33) {
    // A pointer to nothing keeps its text (@VOID@ says so on purpose) unless it could pass for one of
    // this export's own numbers.
    if (!w.missing.has(ref)) {
      const own = ref.slice(1);
      if (/^[A-Z]\d+$/.test(own)) w.counts.X = (w.counts.X || 0) + 1;
      w.missing.set(ref, /^[A-Z]\d+$/.test(own) ? '@X' + w.counts.X + '@' : '@' + own + '@');
    }
    return w.missing.get(ref);
  }
  return w.people.get(ref) || '';
}

const WRITTEN_POINTER_LINE = /^(\d+ [A-Z0-9_]+ )@([^@#][^@]*)@$/;

// Writes kept lines with their cross-references numbered. `links(level, tag, ref)` decides on the lines
// that the tree's links make (FAMC, FAMS, CHIL, ...): a tag to write the line with, null to leave the
// line and all below it out, undefined for any other line. Private lines (_KLN_FAM, _KLN_KEEP) never go
// out; a _KLN_KEEP line marks its record as reached.
function writeKeptRows(out, rows, w, links) {
  let skipBelow = -1;
  for (const line of rows) {
    const level = keptLevel(line);
    if (skipBelow >= 0) {
      if (level > skipBelow) continue;
      skipBelow = -1;
    }
    const tag = keptTag(line);
    const m = WRITTEN_POINTER_LINE.exec(line);
    if (level === 1 && (tag === '_KLN_FAM' || tag === '_KLN_KEEP')) {
      if (tag === '_KLN_KEEP' && m) writtenXref(w, m[2]);
      skipBelow = 1;
      continue;
    }
    let written = line;
    const linkTag = m ? links(level, tag, m[2]) : undefined;
    if (linkTag === null) {
      skipBelow = level;
      continue;
    }
    if (m) {
      const xref = writtenXref(w, m[2]);
      if (!xref) {
        skipBelow = level;
        continue;
      }
      written = (linkTag ? level + ' ' + linkTag + ' ' : m[1]) + xref;
    }
    out.push(written);
  }
}

// The links of one record that the kept lines have not written yet: [tag, ref] in their order. `rule`
// keeps the expected ones in `pending` (a map from ref to tag, in order) and takes them out as they are
// written.
function linkRule(pending, tags) {
  return (level, tag, ref) => {
    // Links to records of their own (a family without parents) and to nothing are written as they are.
    if (level !== 1 || !tags.includes(tag) || (tag !== '_SIBLING' && ref.charCodeAt(0) !== 38)) return undefined;
    const key = tag + ' ' + ref;
    if (!pending.has(key)) return null;
    const written = pending.get(key);
    pending.delete(key);
    return written;
  };
}

function gedcomPersonRecord(out, w, id, p) {
  out.push('0 ' + w.people.get(id) + ' INDI');
  const pending = new Map();
  for (const other of w.siblings.get(id) || []) pending.set('_SIBLING ' + other, '_SIBLING');
  for (const family of w.famc.get(id) || []) pending.set('FAMC &' + family.ref, 'FAMC');
  for (const family of w.fams.get(id) || []) pending.set('FAMS &' + family.ref, 'FAMS');
  // A living person left out is "Living", with the sex and the family links only. Dates the user entered go
  // out as GEDCOM dates; dates kept from a file go out as the file had them.
  const rows = w.hidden && w.hidden.has(id) ? ['1 NAME Living', ...(p.sex ? [gedcomLine(1, 'SEX', gedEscape(p.sex))] : [])]
    : editedPersonLines(p, w.noteTexts, enteredGedcomDate).map(line => normalFamilyRef(line));
  writeKeptRows(out, rows, w, linkRule(pending, ['_SIBLING', 'FAMC', 'FAMS']));
  for (const [key, tag] of pending) writeKeptRows(out, ['1 ' + tag + ' @' + key.slice(tag.length + 1) + '@'], w, () => undefined);
}

// A family reference with its two ids in the order the writer keys couples by.
function normalFamilyRef(line) {
  const at = line.indexOf(' @&');
  if (at < 0 || !line.endsWith('@') || line.indexOf('|', at) < 0) return line;
  return line.slice(0, at + 3) + line.slice(at + 3, -1).split('|').sort().join('|') + '@';
}

// HUSB for a man, WIFE for a woman; with the sex unknown, HUSB for the first parent, WIFE for the other.
function parentTag(id, k) {
  const sex = persons.get(id).sex;
  return sex === 'F' ? 'WIFE' : sex === 'M' ? 'HUSB' : k === 0 ? 'HUSB' : 'WIFE';
}

const PARENT_TAGS = ['HUSB', 'WIFE', '_PARTNER'];

// A family's parents and children as its kept lines list them, then those they lack.
function gedcomFamilyRecord(out, w, family) {
  out.push('0 ' + family.xref + ' FAM');
  const tags = new Map();
  family.parents.forEach((id, k) => tags.set(id, parentTag(id, k)));
  const parents = new Set(family.parents), children = new Set(family.children);
  const links = (level, tag, ref) => {
    if (level !== 1) return undefined;
    if (ref.charCodeAt(0) === 33) return undefined;
    // A parent keeps the file's own HUSB or WIFE line (files hold wives of sex M).
    if (PARENT_TAGS.includes(tag)) {
      if (!parents.delete(ref)) return null;
      return tag === '_PARTNER' ? tags.get(ref) : tag;
    }
    if (tag === 'CHIL') return children.delete(ref) ? 'CHIL' : null;
    return undefined;
  };
  writeKeptRows(out, familyRows(family, w), w, links);
  const rest = [...[...parents].map(id => '1 ' + tags.get(id) + ' @' + id + '@'),
    ...[...children].map(id => '1 CHIL @' + id + '@')];
  writeKeptRows(out, rest, w, () => undefined);
}

// A record the file wrote without a cross-reference of its own is written without one.
// The kept lines of a family, only its links when a parent is a living person left out (their marriage is
// among their details).
function familyRows(family, w) {
  const rows = familyKeptRows(family);
  if (!w.hidden || !family.parents.some(id => w.hidden.has(id))) return rows;
  let link = false;
  return rows.filter(line => {
    if (keptLevel(line) === 1) link = PARENT_TAGS.includes(keptTag(line)) || keptTag(line) === 'CHIL';
    return link;
  });
}

function gedcomTreeRecord(out, w, key) {
  const rows = gedcomRecords.get(key).split('\n');
  out.push(bareRecordKey(key) ? rows[0] : '0 ' + w.records.get(key) + rows[0].slice(1));
  writeKeptRows(out, rows.slice(1), w, () => undefined);
}

// The open tree as GEDCOM text: header, one individual record per person in person order (@I1@, @I2@, ...),
// the families (@F1@, ...), the records kept with the tree that the people and families point to, and the
// trailer, joined by CR LF without a line break at the end. With `hideLiving`, living people are written
// as "Living" without their details (privacy.js).
function gedcomText({ hideLiving = false } = {}) {
  const out = ['0 HEAD', '1 SOUR KINLOOM', '1 GEDC', '2 VERS 5.5.1', '2 FORM LINEAGE-LINKED', '1 CHAR UTF-8'];
  const w = gedcomWriting(hideLiving ? livingPeople() : null);
  for (const [id, p] of persons) gedcomPersonRecord(out, w, id, p);
  for (const family of w.families) gedcomFamilyRecord(out, w, family);
  for (let i = 0; i < w.queue.length; i++) gedcomTreeRecord(out, w, w.queue[i]);
  out.push('0 TRLR');
  return out.join('\r\n');
}

function exportGedcom(options = {}) {
  download('Kinloom_Tree.ged', gedcomText(options), 'text/plain');
}

// "Save as GEDCOM" asks first whether living people's details stay out of the file (they do unless the
// user says otherwise).
function openGedcomExport() {
  modal('Save as GEDCOM', '<p>A GEDCOM file carries your tree to other genealogy programs.</p>' +
    privacyChoiceMarkup(), 'Save GEDCOM file', () => {
    const hideLiving = privacyChosen();
    closeModal();
    exportGedcom({ hideLiving });
  });
}

// Hands `content` to the browser as a download named `filename`; the address is released `keepMs` later.
function download(filename, content, mime, keepMs = 3000) {
  const url = URL.createObjectURL(new Blob([content], { type: mime }));
  const a = document.createElement('a');
  a.href = url;
  a.download = filename;
  a.hidden = true;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), keepMs);
}

function installGedcomSaveButton() {
  const button = $('backupBtn');
  button.textContent = 'Save as GEDCOM';
  button.title = 'Download family data as a GEDCOM file (does not include custom layouts or photos)';
  button.addEventListener('click', () => {
    if (!persons.size) {
      toast('Create or import a family tree first.');
      return;
    }
    openGedcomExport();
  });
}
