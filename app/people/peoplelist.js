// People list: a dialog listing every person of the tree (name, birth, death, places, family group) in a
// grid sorted by any column and filtered by typing. It is the way to every person without the graph:
// wholly usable from the keyboard, with grid semantics a screen reader can follow, and opening a row
// selects that person and brings them on screen as the search does. Only the rows in view are drawn, so
// it opens and scrolls alike at ten people and at 100,000. Opened by the header's "People" button and
// the P key.
// Owns: peopleListView, PEOPLE_LIST_COLUMNS.

// sort and descending: the order; filter: the filter text; activeId: the person of the active row, kept
// between openings; ordered: every row in the order; rows: the listed rows (ordered, filtered); active:
// the position of the active row in them; rowHeight: the height of a row in pixels, as the stylesheet
// sets it for the window's width (--pl-row); drawn: the rows drawn last (renderPeopleRows); groups: the
// family groups as the list opened (the tree does not change while the list is open; finding them again
// costs a walk over every person); opener: the element to give the focus back to; warm: the timer of the
// filter texts worked out ahead.
let peopleListView = { sort: 'name', descending: false, filter: '', activeId: null, ordered: [], rows: [],
  active: 0, rowHeight: 34, drawn: null, groups: null, opener: null, warm: null };


// [column, heading, the order in words, the reversed order in words].
const PEOPLE_LIST_COLUMNS = [
  ['name', 'Name', 'by name, A to Z', 'by name, Z to A'],
  ['birth', 'Born', 'by birth, earliest first', 'by birth, latest first'],
  ['death', 'Died', 'by death, earliest first', 'by death, latest first'],
  ['places', 'Places', 'by place, A to Z', 'by place, Z to A'],
  ['group', 'Family group', 'by family group, largest first', 'by family group, smallest first'],
];

function peopleListMarkup() {
  const heads = PEOPLE_LIST_COLUMNS.map(([column, heading], i) =>
    '<div role="columnheader" class="pl-cell pl-' + column + '" aria-colindex="' + (i + 1) + '" data-column="' +
    column + '"><button type="button" data-sort="' + column + '">' + html(heading) +
    '<span class="pl-arrow" aria-hidden="true"></span></button></div>').join('');
  return '<div id="peopleList" class="people-list">' +
    '<div class="pl-tools"><label class="pl-filter">Filter<input id="plFilter" type="search" autocomplete="off" ' +
    'spellcheck="false" placeholder="Name, year or place" aria-controls="plGrid" aria-describedby="plCount"></label>' +
    '<span id="plCount" class="pl-count" role="status" aria-live="polite"></span></div>' +
    '<div id="plGrid" class="pl-grid" role="grid" tabindex="0" aria-labelledby="modalTitle" ' +
    'aria-describedby="plHelp" aria-colcount="' + PEOPLE_LIST_COLUMNS.length + '">' +
    '<div class="pl-head" role="rowgroup"><div class="pl-row pl-headrow" role="row" aria-rowindex="1">' + heads +
    '</div></div><div id="plBody" class="pl-body" role="rowgroup"><div id="plSpace" class="pl-space"></div></div>' +
    '<p id="plEmpty" class="pl-empty" hidden></p></div>' +
    '<p id="plHelp" class="pl-help">↑ ↓ move · Page Up, Page Down, Home, End jump · Enter opens the person · ' +
    'typing filters · a column heading sorts</p></div>';
}

function openPeopleList() {
  const view = peopleListView;
  closeFamilyWheel();
  view.opener = document.activeElement && document.activeElement !== document.body ? document.activeElement : null;
  modal('People in your tree', peopleListMarkup(), 'Open person', () => openActivePerson());
  const dialog = $('modalLayer').querySelector('.modal');
  dialog.classList.add('people-list-modal');
  $('modalCancel').textContent = 'Close';
  $('modalCancel').addEventListener('click', () => restorePeopleListFocus());
  dialog.addEventListener('keydown', peopleListDialogKey);
  const filter = $('plFilter');
  filter.value = view.filter;
  filter.addEventListener('input', () => filterPeopleList(filter.value));
  filter.addEventListener('keydown', peopleListFilterKey);
  const grid = $('plGrid');
  grid.addEventListener('keydown', peopleListGridKey);
  grid.querySelector('.pl-head').addEventListener('click', e => {
    const button = e.target.closest ? e.target.closest('[data-sort]') : null;
    if (button) sortPeopleList(button.dataset.sort);
  });
  view.rowHeight = peopleListRowHeight();
  const body = $('plBody');
  body.addEventListener('scroll', scrollPeopleRows);
  body.addEventListener('click', e => {
    const row = e.target.closest ? e.target.closest('[data-at]') : null;
    if (row) openListedRow(Number(row.dataset.at));
  });
  beginRosterSession();
  view.groups = getConnectivity();
  view.ordered = rosterOrder(view.sort, view.descending);
  listPeople(view.activeId, view.ordered);
  filter.select();
  warmPeopleListFilter();
}

// The height of a row as the stylesheet sets it for the window's width.
function peopleListRowHeight() {
  const height = parseFloat(getComputedStyle($('plGrid')).getPropertyValue('--pl-row'));
  return height > 0 ? height : 34;
}

// A window of another width may have rows of another height: the rows are placed again, the active one
// kept in view.
function resizePeopleList() {
  const view = peopleListView;
  if (!$('plGrid')) return;
  const height = peopleListRowHeight();
  if (height !== view.rowHeight) {
    view.rowHeight = height;
    $('plSpace').style.height = view.rows.length * height + 'px';
    scrollToActiveRow();
  }
  renderPeopleRows();
}

// Lists the rows of `from` that pass the filter, with the row of `keepId` active (else the first) and in
// view.
function listPeople(keepId, from) {
  const view = peopleListView;
  view.rows = view.filter ? filterRoster(from, view.filter) : from;
  const at = keepId ? view.rows.findIndex(row => row.person.id === keepId) : -1;
  view.active = Math.max(0, at);
  const grid = $('plGrid');
  grid.setAttribute('aria-rowcount', String(view.rows.length + 1));
  $('plSpace').style.height = view.rows.length * view.rowHeight + 'px';
  showPeopleListState();
  if (at < 0) $('plBody').scrollTop = 0;
  scrollToActiveRow();
  renderPeopleRows();
}

function showPeopleListState() {
  const view = peopleListView;
  const total = persons.size, shown = view.rows.length;
  const column = PEOPLE_LIST_COLUMNS.find(c => c[0] === view.sort) || PEOPLE_LIST_COLUMNS[0];
  const people = n => n.toLocaleString() + (n === 1 ? ' person' : ' people');
  $('plCount').textContent = (view.filter && foldText(view.filter) ? shown.toLocaleString() + ' of ' + people(total)
    : people(total)) + ' · sorted ' + (view.descending ? column[3] : column[2]);
  for (const head of $('plGrid').querySelectorAll('[role="columnheader"]')) {
    const on = head.dataset.column === view.sort;
    if (on) head.setAttribute('aria-sort', view.descending ? 'descending' : 'ascending');
    else head.removeAttribute('aria-sort');
    head.querySelector('.pl-arrow').textContent = on ? (view.descending ? ' ▼' : ' ▲') : '';
  }
  const empty = $('plEmpty');
  empty.hidden = shown > 0;
  empty.textContent = total ? 'No one matches this filter.' : 'No people in this tree yet. Import a GEDCOM or add a person.';
}

// Draws the rows in view (and a few beyond, and the active row wherever it is) at their places in the
// full-height space; the grid's active descendant follows the active row. `drawn` remembers what was
// drawn, so that scrolling within the rows beyond the view draws nothing.
function renderPeopleRows() {
  const view = peopleListView;
  const body = $('plBody');
  if (!body) return;
  const rows = view.rows;
  const first = Math.max(0, Math.floor(body.scrollTop / view.rowHeight) - 8);
  const last = Math.min(rows.length, Math.ceil((body.scrollTop + body.clientHeight) / view.rowHeight) + 8);
  const c = view.groups || getConnectivity();
  const labels = new Map();
  const groups = { c, label: id => {
    const i = c.index.get(id);
    if (!labels.has(i)) labels.set(i, familyGroupLabel(id, c));
    return labels.get(i);
  } };
  let out = '';
  for (let i = first; i < last; i++) out += peopleRowMarkup(rows[i], i, groups);
  if (rows.length && (view.active < first || view.active >= last)) out += peopleRowMarkup(rows[view.active], view.active, groups);
  $('plSpace').innerHTML = out;
  view.drawn = { rows, first, last, height: view.rowHeight };
  const grid = $('plGrid');
  if (rows.length) grid.setAttribute('aria-activedescendant', 'plRow' + view.active);
  else grid.removeAttribute('aria-activedescendant');
}

// On scrolling: draws again only once the view reaches past the rows drawn.
function scrollPeopleRows() {
  const view = peopleListView, body = $('plBody'), drawn = view.drawn;
  if (!body) return;
  const top = Math.floor(body.scrollTop / view.rowHeight);
  const bottom = Math.min(view.rows.length, Math.ceil((body.scrollTop + body.clientHeight) / view.rowHeight));
  if (drawn && drawn.rows === view.rows && drawn.height === view.rowHeight && top >= drawn.first && bottom <= drawn.last) return;
  renderPeopleRows();
}

// A row is read out as one line that says what each value is ("Ann Berg, born 1850, died 1901, Lund,
// Group 1 · 3 people · home"), as the keyboard reaches rows, not cells; its cells stay for table reading.
// Texts show their start (clipText), as in every list.
function peopleRowMarkup(row, i, groups) {
  const p = row.person;
  const active = i === peopleListView.active;
  const name = clipText(p.name) || 'Unnamed';
  const birth = clipText(p.birth), death = clipText(p.death), places = clipText(personPlaces(p)), group = groups.label(p.id);
  const spoken = [name, birth ? 'born ' + birth : '', death ? 'died ' + death : '', places, group];
  const cell = (column, text) => '<div role="gridcell" class="pl-cell pl-' + column + '">' + html(text || '') + '</div>';
  return '<div role="row" id="plRow' + i + '" class="pl-row' + (active ? ' active' : '') + '" aria-rowindex="' +
    (i + 2) + '" aria-selected="' + active + '" aria-label="' + html(spoken.filter(Boolean).join(', ')) +
    '" data-at="' + i + '" style="top:' + i * peopleListView.rowHeight + 'px">' +
    cell('name', name) + cell('birth', birth) + cell('death', death) + cell('places', places) +
    cell('group', group) + '</div>';
}

// Scrolls the least that shows the active row whole.
function scrollToActiveRow() {
  const body = $('plBody');
  const height = peopleListView.rowHeight;
  const top = peopleListView.active * height;
  if (top < body.scrollTop) body.scrollTop = top;
  else if (top + height > body.scrollTop + body.clientHeight) body.scrollTop = top + height - body.clientHeight;
}

function setActiveRow(at) {
  const view = peopleListView;
  if (!view.rows.length) return;
  view.active = Math.max(0, Math.min(view.rows.length - 1, at));
  view.activeId = view.rows[view.active].person.id;
  scrollToActiveRow();
  renderPeopleRows();
}

// Typing on at the end of the filter searches only the rows already listed.
function filterPeopleList(text) {
  const view = peopleListView;
  const from = narrowsFilter(view.filter, text) ? view.rows : view.ordered;
  view.filter = text;
  listPeople(null, from);
}

// A second press on the sorted column reverses it; the active person stays active.
function sortPeopleList(column) {
  const view = peopleListView;
  if (!PEOPLE_LIST_COLUMNS.some(c => c[0] === column)) return;
  view.descending = view.sort === column ? !view.descending : false;
  view.sort = column;
  const active = view.rows[view.active];
  view.ordered = rosterOrder(view.sort, view.descending);
  listPeople(active ? active.person.id : null, view.ordered);
}

function peopleListGridKey(e) {
  const view = peopleListView;
  const page = Math.max(1, Math.floor($('plBody').clientHeight / view.rowHeight) - 1);
  const moves = { ArrowDown: view.active + 1, ArrowUp: view.active - 1, PageDown: view.active + page,
    PageUp: view.active - page, Home: 0, End: view.rows.length - 1 };
  // The column headings' buttons inside the grid keep their own keys: Enter and Space sort.
  if (e.altKey || e.metaKey || e.target !== e.currentTarget) return;
  if (e.key === 'ArrowUp' && view.active === 0) {
    e.preventDefault();
    $('plFilter').focus();
  } else if (Object.hasOwn(moves, e.key)) {
    e.preventDefault();
    setActiveRow(moves[e.key]);
  } else if (e.key === 'Enter') {
    e.preventDefault();
    openActivePerson();
  } else if (e.key.length === 1 && e.key !== ' ' && !e.ctrlKey) {
    // Typing goes on in the filter; the key's character lands there.
    const filter = $('plFilter');
    filter.focus();
    filter.setSelectionRange(filter.value.length, filter.value.length);
    return;
  } else {
    return;
  }
  // The graph's own keys (Home returns to the home person) must not see the list's.
  e.stopPropagation();
}

function peopleListFilterKey(e) {
  if (e.key === 'ArrowDown') {
    e.preventDefault();
    $('plGrid').focus();
  } else if (e.key === 'Enter') {
    e.preventDefault();
    openActivePerson();
  }
}

// Escape closes the list and gives the focus back to where it was. Tab and Shift+Tab go round the
// dialog's controls in the order they stand on screen: the filter, the column headings, the rows, then
// "Close" and "Open person"; the page behind the dialog is not reached.
function peopleListDialogKey(e) {
  if (e.key === 'Tab' && !e.altKey && !e.ctrlKey && !e.metaKey) {
    const order = peopleListTabOrder();
    const at = order.indexOf(document.activeElement);
    const next = at < 0 ? (e.shiftKey ? order.length - 1 : 0) : (at + (e.shiftKey ? order.length - 1 : 1)) % order.length;
    e.preventDefault();
    order[next].focus();
    return;
  }
  if (e.key !== 'Escape') return;
  e.preventDefault();
  e.stopPropagation();
  closeModal();
  restorePeopleListFocus();
}

function peopleListTabOrder() {
  const grid = $('plGrid');
  return [$('plFilter'), ...grid.querySelectorAll('[data-sort]'), grid, $('modalCancel'), $('modalSave')];
}

function restorePeopleListFocus() {
  clearTimeout(peopleListView.warm);
  const back = peopleListView.opener;
  peopleListView.opener = null;
  if (back && back.isConnected) back.focus({ preventScroll: true });
}

function openActivePerson() {
  const view = peopleListView;
  if (!view.rows.length) {
    toast(persons.size ? 'No one matches this filter.' : 'No people in this tree yet. Import a GEDCOM or add a person.');
    return;
  }
  openListedRow(view.active);
}

// Opens a listed person as the search does: selected, in the visible family, at the centre of the graph.
// The list closes and the focus goes to the person's name in the details panel.
function openListedRow(at) {
  const view = peopleListView;
  const row = view.rows[at];
  if (!row || !persons.has(row.person.id)) return;
  const id = row.person.id;
  view.active = at;
  view.activeId = id;
  clearTimeout(view.warm);
  view.opener = null;
  closeModal();
  setFocus(id);
  focusPanelName();
}

// Works the filter texts out in small slices while the list is open, so that the first keystroke in a
// large tree finds them made.
function warmPeopleListFilter() {
  const view = peopleListView;
  clearTimeout(view.warm);
  const rows = roster.rows;
  let at = 0;
  const slice = () => {
    if (!$('peopleList') || roster.rows !== rows) return;
    at = warmRosterHay(rows, at, performance.now() + 12);
    if (at < rows.length) view.warm = setTimeout(slice, 0);
  };
  view.warm = setTimeout(slice, 0);
}

// The P key opens the list wherever the graph has the keyboard.
function peopleListKey(e) {
  if (e.key !== 'p' && e.key !== 'P') return;
  if (e.repeat || e.shiftKey || !keyboardWorkspace(e)) return;
  e.preventDefault();
  openPeopleList();
}

function installPeopleList() {
  onClick('peopleListBtn', openPeopleList);
  document.addEventListener('keydown', peopleListKey);
  window.addEventListener('resize', resizePeopleList);
}
