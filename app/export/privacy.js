// Privacy of the living in exports: who counts as living, the choice every export offers (leaving out the
// details of living people, on unless the user turns it off), and how a living person appears in an export
// that leaves them out: as "Living", with no dates, places, notes, events or portrait, the family links
// kept. The JSON backup is the user's own and always complete.
// Owns: maskedPeople, LIVING_YEARS.

// People born less than this many years ago, with no death on record, count as living.
const LIVING_YEARS = 100;

// While an export paints: the ids of the people it shows as "Living" (null otherwise).
let maskedPeople = null;

// Marked living, or with no death on record and born less than a hundred years ago. A person marked living
// stays private whatever else the record says.
function personLiving(p, now = new Date()) {
  if (!p || typeof p !== 'object') return false;
  if (p.privacy === 'living') return true;
  if (personDeceased(p)) return false;
  const year = readDate(p.birth).year;
  return Number.isFinite(year) && year > now.getFullYear() - LIVING_YEARS;
}

// The ids of the living people of the open tree.
function livingPeople() {
  const now = new Date();
  const ids = new Set();
  for (const [id, p] of persons) if (personLiving(p, now)) ids.add(id);
  return ids;
}

// The check box every export dialog holds.
function privacyChoiceMarkup() {
  return '<label class="check privacy-choice"><input type="checkbox" id="exportPrivacy" checked> ' +
    'Leave out the details of living people</label>' +
    '<p class="note">Living people are those marked living and those born less than ' + LIVING_YEARS +
    ' years ago with no death on record. They appear as “Living”, without dates, places, notes, events or ' +
    'pictures; their family links stay.</p>';
}

// Whether the open export dialog asks to leave out the living.
function privacyChosen() {
  const box = $('exportPrivacy');
  return !box || box.checked;
}

// Shows the living as "Living" in what the painter draws until `unmaskPeople()`.
function maskPeople(ids) {
  maskedPeople = ids && ids.size ? ids : null;
  renderNeeded = true;
}

function unmaskPeople() {
  maskedPeople = null;
  renderNeeded = true;
}

// The person as the painter draws it: while an export leaves the living out, a living person is "Living"
// with no dates and no portrait (the look of the orb stays).
function paintedPerson(id, person) {
  if (!maskedPeople || !person || !maskedPeople.has(id)) return person;
  return { ...person, name: 'Living', birth: '', death: '', birthPlace: '', deathPlace: '', photo: '' };
}
