// A person's GEDCOM lines as edited: the lines kept from the file with the person's current name, sex,
// birth, death, residence, occupation and notes written over the lines they were read from. A value the
// user changed replaces the kept one, a value the user cleared is left out, a value the file did not have is
// added; what the user did not touch stays exactly as the file had it. The writer has a birth or death date
// the user entered written as a GEDCOM date (enteredGedcomDate), while the rest of the application reads the lines
// with the dates as typed. A person made in the application has no kept lines and gets all of its lines
// this way. Cross-references stay the application's own (kept.js).
// Owns: no state.

// The texts of the note records the tree keeps, by the pointer a NOTE line uses for them, read as the
// reader reads them.
function keptNoteTexts() {
  const notes = [];
  for (const [key, text] of gedcomRecords) if (text.startsWith('0 NOTE')) notes.push('0 @=' + key + '@' + text.slice(1));
  if (!notes.length) return {};
  const r = gedcomReading(notes.join('\n'));
  gedcomReadLines(r);
  return r.noteTexts;
}

// A name as GEDCOM writes it, "Given /Surname/ suffix". An edited name keeps the surname (and suffix) of
// the name it replaces when it still ends with them; otherwise its last word is the surname.
function gedcomEditedName(name, before = '') {
  const clean = String(name === undefined || name === null ? '' : name).trim().replace(/\s+/g, ' ');
  const m = /^([^/]*)\/([^/]*)\/?(.*)$/.exec(before);
  if (m) {
    const surname = gedcomCleanName(m[2]), suffix = gedcomCleanName(m[3]);
    const tail = [surname, suffix].filter(Boolean).join(' ');
    if (!tail || clean === tail || clean.endsWith(' ' + tail)) {
      const given = clean.slice(0, clean.length - tail.length).trim();
      return { value: (given ? given + ' ' : '') + '/' + surname + '/' + (suffix ? ' ' + suffix : ''), given, surname };
    }
  }
  const pieces = clean.split(' ');
  const surname = pieces.length >= 2 ? pieces.pop() : '';
  const given = pieces.join(' ');
  return { value: given + ' /' + surname + '/', given, surname };
}

function keptEnd(rows, i) {
  const level = keptLevel(rows[i]);
  let j = i + 1;
  while (j < rows.length && keptLevel(rows[j]) > level) j++;
  return j;
}

// The end of a line's own continuation (its CONC and CONT lines).
function keptValueEnd(rows, i) {
  const level = keptLevel(rows[i]);
  let j = i + 1;
  while (j < rows.length && keptLevel(rows[j]) === level + 1 && /^\d+ CON[CT]\b/.test(rows[j])) j++;
  return j;
}

function valueRows(level, tag, text, keepBreaks = false) {
  const out = [];
  gedcomValueLines(out, level, tag, text, keepBreaks);
  return out;
}

// The edits of one person as [from, to, rows]: the rows from..to of the kept lines are replaced by `rows`
// (from === to inserts). Applied from the last to the first, so their positions stay right. A changed
// birth or death date is written as `dateForm` gives it.
function personEdits(p, rows, reading, dateForm) {
  const { draft, at } = reading;
  const edits = [];
  const ends = [];
  const replace = (i, lines, whole = false) => edits.push([i, whole ? keptEnd(rows, i) : keptValueEnd(rows, i), lines]);
  const insertAfter = (i, lines) => { const j = keptValueEnd(rows, i); edits.push([j, j, lines]); };
  const text = f => String(p[f] === undefined || p[f] === null ? '' : p[f]);

  const name = text('name');
  if (name !== draft.name) {
    if (at.name !== undefined) {
      const level = keptLevel(rows[at.name]);
      const edited = gedcomEditedName(name, keptValue(rows[at.name]));
      replace(at.name, valueRows(level, 'NAME', edited.value));
      for (const [part, value] of [['givn', edited.given], ['surn', edited.surname]]) {
        if (at[part] !== undefined) replace(at[part], value ? valueRows(level + 1, part.toUpperCase(), value) : [], !value);
      }
    } else if (name && name !== 'Unknown ancestor') {
      edits.push([0, 0, valueRows(1, 'NAME', gedcomNameValue(name))]);
    }
  }
  if (text('sex') !== draft.sex) {
    const sex = gedEscape(p.sex);
    if (at.sex !== undefined) replace(at.sex, sex ? [gedcomLine(1, 'SEX', sex)] : [], !sex);
    else if (sex) ends.push([gedcomLine(1, 'SEX', sex)]);
  }
  for (const [tag, dateField, placeField] of [['BIRT', 'birth', 'birthPlace'], ['DEAT', 'death', 'deathPlace']]) {
    eventEdits(rows, at, tag, [[dateField, 'DATE', text(dateField), draft[dateField], dateForm],
      [placeField, 'PLAC', text(placeField), draft[placeField]]], edits, ends);
  }
  const occupation = text('occupation');
  if (occupation !== draft.occupation) {
    if (at.occupation !== undefined) {
      replace(at.occupation, occupation ? valueRows(keptLevel(rows[at.occupation]), 'OCCU', occupation) : [], !occupation);
    } else if (occupation) ends.push(valueRows(1, 'OCCU', occupation));
  }
  eventEdits(rows, at, 'RESI', [['residence', 'PLAC', text('residence'), draft.residence]], edits, ends);
  noteEdits(p, rows, at, draft, edits, ends);
  return { edits, ends };
}

// The date and place of an event (BIRT, DEAT) or the place of a residence: each changed value replaces the
// line it was read from (the event's own value in "1 BIRT 1850", else its DATE or PLAC line), a cleared one
// drops it, a new one goes under the event, or into a new event at the end. An event that clearing leaves
// with nothing at all goes too ("1 DEAT Y" and events the user did not touch stay as they are). A field
// may carry the form its changed value is written in (a date as GEDCOM writes it); a value that form makes
// empty counts as cleared.
function eventEdits(rows, at, tag, fields, edits, ends) {
  const fresh = [];
  const cleared = new Map();
  const clear = (event, from, to) => {
    if (!cleared.has(event)) cleared.set(event, []);
    cleared.get(event).push([from, to]);
  };
  for (const [field, sub, typed, before, form] of fields) {
    if (typed === before) continue;
    const value = form ? form(typed) : typed;
    const i = at[field];
    if (i !== undefined && keptTag(rows[i]) === tag) {
      // The short form: the event line carries the value.
      const level = keptLevel(rows[i]);
      if (!value) clear(i, i, i);
      else edits.push([i, keptValueEnd(rows, i), [level + ' ' + tag, ...valueRows(level + 1, sub, value)]]);
    } else if (i !== undefined && !value) {
      clear(keptParent(rows, i), i, keptEnd(rows, i));
    } else if (i !== undefined) {
      edits.push([i, keptValueEnd(rows, i), valueRows(keptLevel(rows[i]), sub, value)]);
    } else if (value && at[tag] !== undefined) {
      const j = keptValueEnd(rows, at[tag]);
      edits.push([j, j, valueRows(keptLevel(rows[at[tag]]) + 1, sub, value)]);
    } else if (value) {
      for (const row of valueRows(2, sub, value)) fresh.push(row);
    }
  }
  for (const [event, ranges] of cleared) {
    const ownValue = ranges.some(([from]) => from === event);
    const left = keptChildren(rows, event).filter(c => !ranges.some(([from, to]) => c >= from && c < to));
    if (!left.length && (ownValue || !keptValue(rows[event]))) {
      edits.push([event, keptEnd(rows, event), []]);
      continue;
    }
    for (const [from, to] of ranges) {
      edits.push(from === event ? [event, keptValueEnd(rows, event), [keptLevel(rows[event]) + ' ' + tag]] : [from, to, []]);
    }
  }
  if (fresh.length) ends.push(['1 ' + tag, ...fresh]);
}

// The line a line hangs under.
function keptParent(rows, i) {
  const level = keptLevel(rows[i]);
  let j = i - 1;
  while (j > 0 && keptLevel(rows[j]) >= level) j--;
  return j;
}

// The lines directly under line i (their positions), without its own CONC and CONT lines.
function keptChildren(rows, i) {
  const level = keptLevel(rows[i]);
  const out = [];
  for (let j = keptValueEnd(rows, i), end = keptEnd(rows, i); j < end; j++) if (keptLevel(rows[j]) === level + 1) out.push(j);
  return out;
}

// Notes: a change replaces every NOTE line of the person by the notes as they stand (at the place of the
// first), a life story goes before them as a note of its own.
function noteEdits(p, rows, at, draft, edits, ends) {
  const notes = String(p.notes === undefined || p.notes === null ? '' : p.notes);
  const bio = p.bio ? valueRows(1, 'NOTE', p.bio, true) : [];
  const noteLines = at.notes || [];
  if (notes === draft.notes) {
    if (bio.length) (noteLines.length ? edits.push([noteLines[0], noteLines[0], bio]) : ends.push(bio));
    return;
  }
  const written = [...bio, ...(notes ? valueRows(1, 'NOTE', notes, true) : [])];
  if (!noteLines.length) {
    if (written.length) ends.push(written);
    return;
  }
  noteLines.forEach((i, k) => edits.push([i, keptEnd(rows, i), k ? [] : written]));
}

// The person's lines as they go out, before cross-references are numbered: kept lines with the edits
// applied, then the lines of values the file did not have, in the order name, sex, birth, death,
// occupation, residence, notes.
function editedPersonLines(p, noteTexts, dateForm = null) {
  const kept = keptText(p.gedcom);
  const rows = kept ? kept.split('\n') : [];
  const reading = gedcomReadPerson(kept, noteTexts);
  const { edits, ends } = personEdits(p, rows, reading, dateForm);
  // Later edits first; of two inserts at one place, the one made later goes in first, so the earlier
  // ends up above it.
  edits.forEach((e, i) => e.push(i));
  edits.sort((x, y) => y[0] - x[0] || y[1] - x[1] || y[3] - x[3]);
  for (const [from, to, lines] of edits) replaceRows(rows, from, to, lines);
  for (const lines of ends) for (const line of lines) rows.push(line);
  return rows;
}

// Replaces rows[from, to) by `lines` in place. Not by splice's list of arguments: a value of megabytes,
// cut into hundreds of thousands of continuation lines, would overflow the call stack.
function replaceRows(rows, from, to, lines) {
  const after = rows.slice(to);
  rows.length = from;
  for (const line of lines) rows.push(line);
  for (const line of after) rows.push(line);
}
