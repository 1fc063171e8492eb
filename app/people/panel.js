// Person details panel: the selected person's Profile, Timeline and Sources tabs, rebuilt whole from the
// record on every redraw, with the inline edit box (whose dates say at once when they cannot be dates), the
// source list and the entry points to every relationship action. One set of delegated listeners on the
// panel body serves every redraw.
// A text longer than the panel shows at once (names, dates and places past SHORT_TEXT_LIMIT characters,
// stories, notes and source texts past LONG_TEXT_LIMIT) shows its start and a "Show all" button that puts
// the rest in on demand, in pieces that the browser lays out only when they are scrolled into view. A field
// of the inline edit box whose text is longer than EDIT_TEXT_LIMIT is read-only, empty and says why, and
// saving the box leaves that text as it is.
// Owns: activeTab, panelWired, panelLongTexts.

let activeTab = 'profile';
let panelWired = false;
// The whole texts of the current redraw that show only their start, by the number their button carries.
let panelLongTexts = [];

const PANEL_TABS = ['profile', 'timeline', 'sources'];

const PRIVACY_TAGS = new Map([['living', 'Living · private by default'], ['deceased', 'Deceased']]);

const DETAIL_ROWS = [['Born', 'birth'], ['Birthplace', 'birthPlace'], ['Died', 'death'],
  ['Death place', 'deathPlace'], ['Residence', 'residence'], ['Occupation', 'occupation']];

const INLINE_FIELDS = [['Full name', 'name'], ['Birth date', 'birth'], ['Birthplace', 'birthPlace'],
  ['Death date', 'death'], ['Death place', 'deathPlace'], ['Residence', 'residence'], ['Occupation', 'occupation']];
const INLINE_AREAS = [['Life story', 'bio'], ['Research notes', 'notes']];

// How much of a whole text shown on demand goes into one block of the panel.
const PANEL_PIECE = 10000;

const RELATIVE_BUTTONS = [['parent', '+ Parent'], ['sibling', '+ Sibling'], ['spouse', '+ Spouse'],
  ['child', '+ Child'], ['link', 'Link existing'], ['relation', 'How related?']];

function tab(t) {
  if (PANEL_TABS.includes(t)) activeTab = t;
  renderSide();
}

function selectedPerson() {
  return selected !== null && selected !== undefined ? persons.get(selected) || null : null;
}

function renderSide() {
  wirePanel();
  panelLongTexts = [];
  document.querySelectorAll('#side .tab').forEach(b => b.classList.toggle('active', b.dataset.tab === activeTab));
  const body = $('sideBody');
  const p = selectedPerson();
  if (!p) {
    body.innerHTML = emptyPanelMarkup();
    return;
  }
  if (activeTab === 'timeline') body.innerHTML = timelineMarkup(p);
  else if (activeTab === 'sources') body.innerHTML = sourcesMarkup(p);
  else {
    body.innerHTML = profileMarkup(p) + inlineEditMarkup(p);
    paintBranchDot(p.id);
    watchDateFields(body.querySelector('[data-inline="birth"]'), body.querySelector('[data-inline="death"]'));
  }
}

function emptyPanelMarkup() {
  return '<div class="pp-hero"><div class="pp-portrait"><span class="pp-monogram">✧</span></div>' +
    '<h2 class="pp-name">Your Family Explorer</h2>' +
    '<p class="pp-lead">Select a person to see their biography, relatives, timeline and sources. Import a GEDCOM ' +
    'or start with a new person.</p></div>' +
    '<div class="pp-actions"><button type="button" class="primary" data-act="add">+ Add person</button>' +
    '<button type="button" data-act="import">Import GEDCOM</button></div>' +
    '<p class="pp-note">Your family tree is local to this browser. Download regular backups to protect your research.</p>';
}

// A person's text as panel markup: escaped, and past `limit` characters its start, "…" and a button that
// shows the rest.
function panelText(value, limit = SHORT_TEXT_LIMIT) {
  const text = fieldText(value);
  if (text.length <= limit) return html(text);
  panelLongTexts.push(text);
  return '<span class="pp-clipped">' + html(clipText(text, limit)) + '</span><button type="button" class="pp-more" ' +
    'data-show-all="' + (panelLongTexts.length - 1) + '">Show all (' + countText(text.length) + ' characters)</button>';
}

// Puts the whole text in place of the start a "Show all" button stands after. A text of more than one piece
// goes in as blocks of PANEL_PIECE characters that are laid out only near the visible part of the panel.
function showWholeText(button) {
  const text = panelLongTexts[Number(button.dataset.showAll)];
  const shown = button.previousElementSibling;
  if (text === undefined || !shown || !shown.classList.contains('pp-clipped')) return;
  const pieces = textPieces(text);
  shown.innerHTML = pieces.length === 1 ? html(text)
    : pieces.map(piece => '<span class="pp-piece">' + html(piece) + '</span>').join('');
  shown.removeAttribute('class');
  button.remove();
}

// The text cut into pieces of at most PANEL_PIECE characters, each cut made after the last line break or
// else the last blank of the piece's final tenth, so that a cut seldom shows; a character outside the Basic
// Multilingual Plane is never split.
function textPieces(text) {
  const pieces = [];
  let at = 0;
  while (text.length - at > PANEL_PIECE) {
    const piece = textStart(text.slice(at, at + PANEL_PIECE + 1), PANEL_PIECE);
    const floor = PANEL_PIECE * 0.9;
    let cut = piece.lastIndexOf('\n') + 1;
    if (cut <= floor) cut = piece.lastIndexOf(' ') + 1;
    if (cut <= floor) cut = piece.length;
    pieces.push(piece.slice(0, cut));
    at += cut;
  }
  pieces.push(text.slice(at));
  return pieces;
}

// The person as the generated life story, the timeline and the file's citations are worked out from: a
// text field longer than LONG_TEXT_LIMIT is cut to SHORT_TEXT_LIMIT characters, "…" included, and shown so
// (the profile's rows show it whole on demand). The timeline and the citations go through the GEDCOM lines
// the person would be written as, which for a text of megabytes takes seconds, and a story joined from
// such texts would be hundreds of megabytes.
function shownPerson(p) {
  const copy = { ...p };
  for (const [, field] of INLINE_FIELDS.concat(INLINE_AREAS)) {
    if (fieldText(p[field]).length > LONG_TEXT_LIMIT) copy[field] = clipText(p[field], SHORT_TEXT_LIMIT - 1);
  }
  return copy;
}

function portraitMarkup(p) {
  const src = photoSrc(p.photo);
  return '<div class="pp-portrait"><span class="pp-monogram">' + html(initials(p.name)) + '</span>' +
    (src ? '<img alt="Portrait" src="' + html(src) + '">' : '') + '</div>';
}

// The short label of the person's family neighbourhood, when the colour groups are known.
function branchLabel(id) {
  if (typeof getBranchState !== 'function') return 'Family branch';
  const state = getBranchState() || {};
  const group = state.map && typeof state.map.get === 'function' ? state.map.get(id) : undefined;
  const label = group === undefined ? '' : branchGroupLabel(state, group);
  return label ? String(label) : 'Family branch';
}

// The colour goes through the style object, which ignores anything that is not a colour.
function paintBranchDot(id) {
  const dot = $('sideBody').querySelector('.pp-dot');
  if (dot && typeof familyColor === 'function') dot.style.color = String(familyColor(id) || '');
}

// Links that select each relative; `note(id)` adds a text after a name (a spouse's marriage).
function relativeLinks(ids, note = () => '') {
  const links = [];
  for (const id of ids) {
    const r = persons.get(id);
    const after = r ? note(id) : '';
    if (r) links.push('<a href="#" class="pp-link" data-person="' + html(id) + '">' + html(clipText(r.name)) + '</a>' +
      (after ? ' <span class="pp-marriage">' + html(clipText(after)) + '</span>' : ''));
  }
  return links.length ? links.join(', ') : '<span class="pp-none">Not linked</span>';
}

// "married 12 MAY 1850 in Uppsala" for a couple whose marriage is recorded.
function marriageNote(a, b) {
  const m = coupleMarriage(a, b);
  if (!m || (!m.date && !m.place)) return '';
  return '· married' + (m.date ? ' ' + m.date : '') + (m.place ? ' in ' + m.place : '');
}

// The person's status: a death on record makes them deceased whatever the privacy choice says.
function statusTag(p) {
  if (personDeceased(p)) return 'Deceased';
  return PRIVACY_TAGS.get(p.privacy) || 'Status unverified';
}

function profileMarkup(p) {
  const fam = familyGroup(p.id);
  const others = alternateNames(p).map(n => n.name + (n.type ? ' (' + n.type + ')' : ''));
  // A date that cannot be a date (or a death before the birth) is shown as written, with its notice.
  const notices = lifeDateNotices(p.birth, p.death);
  const rows = DETAIL_ROWS.map(([label, field]) => '<dt>' + label + '</dt><dd>' +
    (p[field] ? panelText(p[field]) : '<span class="pp-none">Not recorded</span>') +
    (notices[field] ? dateNoticeMarkup(notices[field]) : '') + '</dd>').join('') +
    (others.length ? '<dt>Also known as</dt><dd>' + others.map(n => panelText(n)).join('<br>') + '</dd>' : '');
  const spouseNote = id => marriageNote(p.id, id);
  const family = [['Parents', fam.parents], ['Siblings', fam.siblings], ['Spouses', fam.spouses, spouseNote],
    ['Children', fam.children]].map(([label, ids, note]) => '<dt>' + label + '</dt><dd>' + relativeLinks(ids, note) + '</dd>').join('');
  return '<div class="pp-hero">' + portraitMarkup(p) +
    '<span class="pp-status">' + statusTag(p) + '</span>' +
    '<h2 class="pp-name" tabindex="-1">' + panelText(p.name) + '</h2>' +
    '<div class="pp-life"><bdi>' + panelText(p.birth || '?') + '</bdi> — <bdi>' + panelText(p.death || '?') + '</bdi></div>' +
    '<div class="pp-branch" title="Color groups are visual neighborhoods, not independent genealogical proof">' +
    '<span class="pp-dot">●</span> <bdi class="pp-branch-label">' + html(clipText(branchLabel(p.id))) + '</bdi> · visual group</div></div>' +
    '<div class="pp-actions"><button type="button" data-act="edit">Edit profile</button>' +
    '<button type="button" data-act="center">Center tree</button>' +
    '<button type="button" data-act="picture">Add / change picture</button>' + homeMarkup(p.id) + '</div>' +
    '<h3 class="pp-section">PERSONAL DETAILS</h3><dl class="pp-rows">' + rows + '</dl><hr class="pp-divider">' +
    '<h3 class="pp-section">FAMILY RELATIONSHIPS</h3><dl class="pp-rows">' + family + '</dl>' +
    '<div class="pp-actions pp-relatives">' + RELATIVE_BUTTONS.map(([act, label]) =>
      '<button type="button" data-act="' + act + '">' + label + '</button>').join('') + '</div>' +
    '<h3 class="pp-section">LIFE STORY</h3><p class="pp-story">' + panelText(p.bio || makeBio(shownPerson(p)), LONG_TEXT_LIMIT) + '</p>' +
    (p.notes ? '<div class="pp-notes"><b>Research notes</b><p>' + panelText(p.notes, LONG_TEXT_LIMIT) + '</p></div>' : '') +
    '<div class="pp-actions"><button type="button" data-act="merge">Review duplicates / merge</button>' +
    '<button type="button" class="rose" data-act="delete">Delete person</button></div>';
}

// The attributes of an edit field (here and in the person form) whose text is too long to edit in it: it is
// read-only and empty, marked `data-kept`, and its placeholder says why.
function keptFieldAttributes(why) {
  return ' data-kept readonly placeholder="' + html(why) + '" title="' + html(why) + '"';
}

// The home person is named as such; anyone else can be made the home person.
function homeMarkup(id) {
  return id === rootPersonId ? '<span class="pp-home"><span aria-hidden="true">⌂</span> Home person</span>'
    : '<button type="button" data-act="home">Make home person</button>';
}

function inlineEditMarkup(p) {
  const kept = field => tooLongToEdit(p[field]);
  const date = field => field === 'birth' || field === 'death';
  const input = ([label, field]) => '<label>' + label + '<input type="text" autocomplete="off" data-inline="' + field +
    '"' + (kept(field) ? keptFieldAttributes(kept(field)) : ' value="' + html(p[field]) + '"') +
    (date(field) ? dateFieldName(label) : '') + '>' + (date(field) ? dateNoticeMarkup('') : '') + '</label>';
  const area = ([label, field]) => '<label>' + label + '<textarea rows="3" data-inline="' + field + '"' +
    (kept(field) ? keptFieldAttributes(kept(field)) + '>' : '>' + html(p[field])) + '</textarea></label>';
  return '<details class="edit-side"><summary>✎ Edit profile information here</summary><div class="pp-form">' +
    INLINE_FIELDS.map(input).join('') + INLINE_AREAS.map(area).join('') +
    '<button type="button" class="primary" data-act="save-inline">Save changes</button>' +
    '<p class="pp-hint">Enter saves a field · Shift+Enter makes a new line in a note.</p></div></details>';
}

function timelineMarkup(p) {
  const life = makeTimeline(shownPerson(p)).map(e => '<li><span class="pp-when">' + panelText(e.when) + '</span>' +
    '<span class="pp-what">' + panelText(e.text, LONG_TEXT_LIMIT) + '</span></li>').join('');
  const context = historyContext(p).map(e => '<li><small>' + html(e.date) + ' · Historical context only</small>' +
    '<b>' + html(e.title) + '</b><span>' + html(e.desc) + '</span></li>').join('');
  return '<h2 class="pp-title">Life &amp; historical context</h2>' +
    '<p class="pp-lead">Personal facts and world events are shown separately; being alive during an event does not ' +
    'prove participation.</p><h3 class="pp-section">BIOGRAPHICAL TIMELINE</h3>' +
    (life ? '<ul class="pp-timeline">' + life + '</ul>' : '<p class="pp-none">Add dates to begin the timeline.</p>') +
    '<h3 class="pp-section">CONTEXT DURING THEIR LIFETIME</h3>' +
    (context ? '<ul class="pp-context">' + context + '</ul>'
      : '<p class="pp-none">Add a birth year to view historical events.</p>') +
    '<p class="pp-note">These are general historical events, not automatically verified experiences of this person. ' +
    'Check historical sources before using them in their biography.</p>';
}

function sourceMarkup(s, i) {
  const entry = s && typeof s === 'object' ? s : {};
  const url = goodUrl(entry.url);
  return '<div class="pp-source"><div class="pp-source-text"><b>' + panelText(entry.title || 'Untitled source') + '</b>' +
    (entry.detail ? '<p>' + panelText(entry.detail, LONG_TEXT_LIMIT) + '</p>' : '') +
    (url ? '<a href="' + html(url) + '" target="_blank" rel="noopener noreferrer">Open document ↗</a>' : '') +
    '</div><button type="button" class="ghost" data-remove-source="' + i + '">Remove</button></div>';
}

// A citation the GEDCOM file made: the source's title, where in it, what it says, and the fact it backs.
function citationMarkup(c) {
  return '<div class="pp-source pp-citation"><div class="pp-source-text"><b>' + panelText(c.title) + '</b>' +
    (c.fact ? '<small>' + html(clipText(c.fact)) + '</small>' : '') +
    (c.page ? '<p>' + panelText(c.page, LONG_TEXT_LIMIT) + '</p>' : '') +
    (c.text ? '<p class="pp-cited">' + panelText(c.text, LONG_TEXT_LIMIT) + '</p>' : '') +
    '</div></div>';
}

function sourcesMarkup(p) {
  const list = Array.isArray(p.sources) ? p.sources : [];
  const cited = personCitations(shownPerson(p));
  return '<h2 class="pp-title">Evidence &amp; sources</h2>' +
    '<p class="pp-lead">Keep census records, certificates, family interviews, archive links and your confidence ' +
    'notes attached to each ancestor.</p>' +
    (list.length || cited.length ? list.map(sourceMarkup).join('') + cited.map(citationMarkup).join('')
      : '<p class="pp-none">No sources recorded yet.</p>') +
    '<h3 class="pp-section">ADD A SOURCE</h3><div class="pp-form">' +
    '<label>Source title<input type="text" id="srcTitle" autocomplete="off" placeholder="1900 US Census, birth certificate…"></label>' +
    '<label>Link (optional)<input type="text" id="srcUrl" autocomplete="off" placeholder="https://…"></label>' +
    '<label>What the source establishes<textarea id="srcDetail" rows="3" placeholder="Name, residence, date, citation, uncertainty…"></textarea></label>' +
    '<button type="button" class="primary" data-act="add-source">+ Save source</button></div>' +
    '<p class="pp-note">A relationship should be supported by records whenever possible. Imported claims are leads ' +
    'until verified.</p>';
}

// A field too long to edit here (`data-kept`) is left out: the person keeps that text as it is.
function saveSidebar() {
  const p = selectedPerson();
  if (!p) return;
  const fields = {};
  $('sideBody').querySelectorAll('[data-inline]').forEach(el => {
    if (!el.hasAttribute('data-kept')) fields[el.dataset.inline] = el.value.trim();
  });
  if ('name' in fields && !fields.name) {
    toast('Please enter a name.');
    return;
  }
  for (const [, field] of INLINE_FIELDS.concat(INLINE_AREAS)) if (field in fields) p[field] = fields[field];
  update();
  toast('Profile saved.');
}

function addSource() {
  const p = selectedPerson();
  if (!p) return;
  const title = val('srcTitle');
  if (!title) {
    toast('Enter a source title.');
    return;
  }
  if (!Array.isArray(p.sources)) p.sources = [];
  p.sources.push({ title, url: goodUrl(val('srcUrl')), detail: val('srcDetail') });
  update();
  toast('Source saved to this person.');
}

function removeSource(i) {
  const p = selectedPerson();
  const index = Number(i);
  if (!p || !Array.isArray(p.sources) || !Number.isInteger(index) || index < 0 || index >= p.sources.length) return;
  p.sources.splice(index, 1);
  update();
}

// Moves the keyboard to the selected person's name at the top of the panel, where a screen reader starts
// reading about them and Tab reaches their actions.
function focusPanelName() {
  const name = $('sideBody').querySelector('.pp-name');
  if (name) name.focus({ preventScroll: true });
}

// Centres the graph on the person: the camera's own "set focus" when there is one, else select and centre.
function centerOnPerson(id) {
  if (typeof setFocus === 'function') { setFocus(id); return; }
  selectPerson(id);
  if (typeof centerCameraOn === 'function') centerCameraOn(id);
}

function panelAction(act) {
  const id = selected;
  const actions = {
    add: () => openPersonModal(),
    import: () => triggerImport(),
    edit: () => openPersonModal(id),
    center: () => centerOnPerson(id),
    picture: () => choosePortrait(id),
    home: () => makeHomePerson(id),
    parent: () => openPersonModal(null, 'parent', id),
    sibling: () => openPersonModal(null, 'sibling', id),
    spouse: () => openPersonModal(null, 'spouse', id),
    child: () => openQuickChildDialog(id),
    link: () => openLinkModal(),
    relation: () => openRelationFinder(id),
    merge: () => openMergeModal(id),
    delete: () => deletePerson(id),
    'save-inline': saveSidebar,
    'add-source': addSource,
  };
  if (Object.hasOwn(actions, act)) actions[act]();
}

// Listeners on the panel body and its close button, installed once: the body's content is replaced on
// every redraw, its listeners stay.
function wirePanel() {
  if (panelWired) return;
  panelWired = true;
  const body = $('sideBody');
  body.addEventListener('click', e => {
    const target = e.target.closest ? e.target.closest('[data-act], [data-person], [data-remove-source], [data-show-all]') : null;
    if (!target || !body.contains(target)) return;
    if (target.dataset.showAll !== undefined) {
      showWholeText(target);
    } else if (target.dataset.person !== undefined) {
      e.preventDefault();
      if (showPerson(target.dataset.person, false)) focusPanelName();
    } else if (target.dataset.removeSource !== undefined) {
      removeSource(Number(target.dataset.removeSource));
    } else {
      panelAction(target.dataset.act);
    }
  });
  body.addEventListener('keydown', e => {
    if (e.key !== 'Enter' || e.shiftKey || e.isComposing || !e.target.dataset || !e.target.dataset.inline) return;
    e.preventDefault();
    saveSidebar();
  });
  // A portrait that cannot be loaded hides itself; the monogram behind it shows.
  body.addEventListener('error', e => { if (e.target.tagName === 'IMG') e.target.hidden = true; }, true);
  const close = $('sideClose');
  if (close) close.addEventListener('click', () => $('side').classList.remove('open'));
}
