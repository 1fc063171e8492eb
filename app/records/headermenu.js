// The header's action row at every window width: the search field keeps its room, and the actions that do
// not fit beside it move, least used first, into the "More ▾" menu (a menu button with a menu of the same
// button elements, so each keeps its id, text and handler). Actions the stylesheet hides in the row of a
// narrow window are always in the menu.
// Owns: headerMenuFitting.

// The order in which actions leave the row when it runs out of room.
const HEADER_OVERFLOW_ORDER = ['refreshBtn', 'toolsBtn', 'importBtn', 'healthBtn', 'backupBtn', 'klnExportBtn',
  'peopleListBtn', 'addBtn'];

// True while the row is being refitted: the resize observer's reports of that work are not a new cause.
let headerMenuFitting = false;

function headerMenuOpen() {
  return !$('headerMoreMenu').hidden;
}

function headerMenuItems() {
  return [...$('headerMoreMenu').children];
}

function openHeaderMenu(focusAt) {
  const menu = $('headerMoreMenu');
  menu.hidden = false;
  $('headerMoreBtn').setAttribute('aria-expanded', 'true');
  const items = headerMenuItems();
  if (focusAt !== undefined && items.length) items[(focusAt + items.length) % items.length].focus();
}

function closeHeaderMenu(returnFocus) {
  const menu = $('headerMoreMenu');
  if (menu.hidden) return;
  menu.hidden = true;
  $('headerMoreBtn').setAttribute('aria-expanded', 'false');
  if (returnFocus) $('headerMoreBtn').focus();
}

function putInHeaderMenu(button) {
  button.setAttribute('role', 'menuitem');
  button.tabIndex = -1;
  $('headerMoreMenu').appendChild(button);
}

function putInHeaderRow(button) {
  button.removeAttribute('role');
  button.removeAttribute('tabindex');
  $('headerMore').before(button);
}

// Puts every action back into the row in its markup order, then moves actions into the menu until the row
// fits beside the search field (whose least width the stylesheet sets). The menu keeps the row's order.
function fitHeaderActions() {
  const row = document.querySelector('#topbar .actions'), more = $('headerMore');
  if (!row || !more) return;
  headerMenuFitting = true;
  try {
    closeHeaderMenu(document.activeElement && $('headerMoreMenu').contains(document.activeElement));
    const order = HEADER_OVERFLOW_ORDER.map($).filter(Boolean);
    const markup = [...row.querySelectorAll('[data-header-action]'), ...headerMenuItems()]
      .sort((a, b) => Number(a.dataset.headerAction) - Number(b.dataset.headerAction));
    for (const button of markup) putInHeaderRow(button);
    more.hidden = true;
    const moved = new Set(order.filter(b => getComputedStyle(b).display === 'none'));
    const overflowing = () => row.scrollWidth > row.clientWidth + 0.5;
    if (moved.size || overflowing()) {
      more.hidden = false;
      for (const b of moved) b.style.display = 'none';
      const taken = [];
      for (const b of order) {
        if (!overflowing()) break;
        if (!moved.has(b)) { moved.add(b); taken.push(b); b.style.display = 'none'; }
      }
      // A wide action that left late may have made room for narrower ones that left before it.
      for (const b of taken.slice(0, -1).reverse()) {
        b.style.display = '';
        if (overflowing()) b.style.display = 'none'; else moved.delete(b);
      }
      for (const b of moved) b.style.display = '';
    }
    for (const b of markup) if (moved.has(b)) putInHeaderMenu(b);
  } finally {
    headerMenuFitting = false;
  }
}

function headerMenuKeys(e) {
  const items = headerMenuItems();
  const at = items.indexOf(document.activeElement);
  if (e.target === $('headerMoreBtn')) {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      openHeaderMenu(e.key === 'ArrowDown' ? 0 : -1);
    }
    return;
  }
  if (at < 0) return;
  const moves = { ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: -1 };
  if (e.key in moves) {
    e.preventDefault();
    items[(moves[e.key] + items.length) % items.length].focus();
  } else if (e.key === 'Escape') {
    e.preventDefault();
    e.stopPropagation();
    closeHeaderMenu(true);
  } else if (e.key === 'Tab') {
    closeHeaderMenu(false);
    if (!e.shiftKey) return;
    e.preventDefault();
    $('headerMoreBtn').focus();
  } else if (e.key.length === 1 && /\S/.test(e.key)) {
    // A letter goes to the next item whose text starts with it.
    const key = e.key.toLowerCase();
    for (let i = 1; i <= items.length; i++) {
      const item = items[(at + i) % items.length];
      if (item.textContent.trim().toLowerCase().startsWith(key)) { item.focus(); break; }
    }
    e.preventDefault();
  }
}

function installHeaderMenu() {
  const row = document.querySelector('#topbar .actions');
  if (!row || !$('headerMore')) return;
  [...row.querySelectorAll('button')].filter(b => b.id !== 'headerMoreBtn')
    .forEach((b, i) => { b.dataset.headerAction = String(i); });
  const button = $('headerMoreBtn'), menu = $('headerMoreMenu');
  button.addEventListener('click', () => {
    if (headerMenuOpen()) closeHeaderMenu(false);
    else openHeaderMenu(0);
  });
  $('headerMore').addEventListener('keydown', headerMenuKeys);
  // Choosing an item closes the menu and leaves the keyboard on "More ▾" before the item's own handler
  // runs, so a dialog the action opens gives the focus back to a button that is there.
  menu.addEventListener('click', e => {
    if (e.target.closest && e.target.closest('[role="menuitem"]')) closeHeaderMenu(true);
  }, true);
  document.addEventListener('pointerdown', e => {
    if (headerMenuOpen() && !(e.target.closest && e.target.closest('#headerMore'))) closeHeaderMenu(false);
  });
  menu.addEventListener('focusout', e => {
    if (headerMenuOpen() && !$('headerMore').contains(e.relatedTarget) && e.relatedTarget) closeHeaderMenu(false);
  });
  window.addEventListener('resize', fitHeaderActions);
  // The music button and the save indicator change their text (and width) by themselves, and the music
  // control leaves the search bar while the library is open; a refit settles after one more report.
  if (typeof ResizeObserver === 'function') {
    const watch = new ResizeObserver(() => { if (!headerMenuFitting) fitHeaderActions(); });
    for (const id of ['sollaryMusicButton', 'saveIndicator', 'searchArea']) if ($(id)) watch.observe($(id));
  }
  if (document.fonts && document.fonts.ready) document.fonts.ready.then(fitHeaderActions, () => {});
  fitHeaderActions();
}
