// Text helpers shared by the whole document: markup escaping, comparison keys, years, safe addresses, ids,
// and the bounds of how much of a long text the page shows.
// Owns: no state.

function $(id) {
  return document.getElementById(id);
}

function uid() {
  return 'p' + Date.now().toString(36) + Math.random().toString(36).slice(2, 8);
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

function html(s) {
  if (s === null || s === undefined) return '';
  return String(s).replace(/[&<>"']/g, c => HTML_ESCAPES[c]);
}

// Comparison key: accents dropped, lower case, every other run of characters one space.
function norm(s) {
  if (s === null || s === undefined) return '';
  return String(s)
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

// The first run that reads as a year 1000 to 2099, without needing word boundaries (c.1850 gives 1850).
function placeYear(s) {
  if (s === null || s === undefined) return null;
  const m = String(s).match(/1\d{3}|20\d{2}/);
  return m ? Number(m[0]) : null;
}

function goodUrl(u) {
  if (u === null || u === undefined) return '';
  try {
    const url = new URL(String(u).trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
  } catch (e) {
    return '';
  }
}

const PHOTO_DATA_URL = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/=]+$/i;

function photoSrc(u) {
  if (u === null || u === undefined) return '';
  const text = String(u);
  return PHOTO_DATA_URL.test(text) ? text : goodUrl(text);
}

// A count written with the locale's digit grouping, as sentences show it.
function countText(n) {
  return Number(n || 0).toLocaleString();
}

// How much of a person's text the page shows at once. Records keep every text whole; lists, labels, dialogs
// and the person panel show the start of a longer one, so that a text of many megabytes cannot stall the
// page. Names, dates and places get the short bound; notes, life stories and source texts in the person
// panel the long one, with a way there to see the rest. An edit field is not given a text longer than the
// edit bound: laying out megabytes in a field takes the browser seconds to minutes.
const SHORT_TEXT_LIMIT = 300;
const LONG_TEXT_LIMIT = 5000;
const EDIT_TEXT_LIMIT = 100000;

const COMBINING_MARK = /\p{M}/u;

// The first `limit` characters of a text. A character outside the Basic Multilingual Plane is never split,
// nor a letter from the marks that follow it (unless they are many: then the cut falls among them).
function textStart(s, limit = SHORT_TEXT_LIMIT) {
  const text = s === null || s === undefined ? '' : String(s);
  if (text.length <= limit) return text;
  let end = limit;
  while (end > limit - 32 && end > 0 && COMBINING_MARK.test(text[end])) end--;
  if (end === 0 || COMBINING_MARK.test(text[end])) end = limit;
  const last = text.charCodeAt(end - 1);
  return text.slice(0, last >= 0xD800 && last <= 0xDBFF ? end - 1 : end);
}

// What an edit field says in place of a text too long to be edited in it; empty for any other text.
function tooLongToEdit(s) {
  const length = s === null || s === undefined ? 0 : String(s).length;
  return length > EDIT_TEXT_LIMIT ? 'Too long to edit here (' + countText(length) + ' characters); it is kept unchanged' : '';
}

// The text as a list, a label or a dialog shows it: its start, followed by "…" when there was more.
function clipText(s, limit = SHORT_TEXT_LIMIT) {
  const start = textStart(s, limit);
  return start.length < (s === null || s === undefined ? 0 : String(s).length) ? start + '…' : start;
}
