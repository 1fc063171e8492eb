// Date notices: the short note beside a birth or death date that says at once when its text cannot be a
// date, when its day and month could be read either way round, or when the death comes before the birth.
// A notice never refuses anything: the text is stored and shown exactly as typed.
// Owns: no state.

// The notice for one date text: why it is not a date (the reader's own sentence), a question when its
// day and month could be either way round, or '' when there is nothing to say.
function dateNotice(text) {
  const date = readDate(text);
  if (date.kind === 'invalid') return date.problem;
  if (!date.ambiguous) return '';
  if (date.kind === 'exact' && date.calendar === 'gregorian') {
    return 'Is this ' + dateKeyText(date.earliest) + ' or ' + dateKeyText(date.latest) + '? Write the month as a ' +
      'word to make it certain.';
  }
  return 'The day and month could be read either way round. Write the month as a word to make it certain.';
}

// "8 May 1977" for a Gregorian date key.
function dateKeyText(key) {
  const year = Math.floor(key / 10000), month = Math.floor(key / 100) % 100;
  return (key % 100) + ' ' + MONTH_NAMES[month - 1] + ' ' + year;
}

// The notices of a birth and a death together: each date's own, and for a death that surely comes before
// the birth (under every reading of both texts) a notice on the death.
function lifeDateNotices(birth, death) {
  const notices = { birth: dateNotice(birth), death: dateNotice(death) };
  if (!notices.death && deathBeforeBirth(readDate(birth), readDate(death))) {
    notices.death = 'This death date is before the birth date.';
  }
  return notices;
}

function deathBeforeBirth(born, died) {
  return born.earliest !== null && died.latest !== null && died.latest < born.earliest;
}

// The notice element that follows a date field; empty (and so hidden) when there is nothing to say. It is
// a live region, so a notice is read out as it appears.
function dateNoticeMarkup(notice) {
  return '<small class="date-notice" role="status">' + html(notice) + '</small>';
}

// The attribute that names a date field by its label alone: the notice shares the label element (for the
// layout) and would otherwise become part of the field's name.
function dateFieldName(label) {
  return ' aria-label="' + html(label) + '"';
}

// Keeps the notices of a birth and a death field up to date while the user types. Each field's notice is
// the `.date-notice` element inside the field's own label.
function watchDateFields(birthInput, deathInput) {
  const show = () => {
    const notices = lifeDateNotices(birthInput.value, deathInput.value);
    for (const [input, notice] of [[birthInput, notices.birth], [deathInput, notices.death]]) {
      const el = input.closest('label') && input.closest('label').querySelector('.date-notice');
      if (el && el.textContent !== notice) el.textContent = notice;
    }
  };
  birthInput.addEventListener('input', show);
  deathInput.addEventListener('input', show);
  show();
}
