// The tree health panel: the findings of the health checks (healthcheck.js) listed by kind with their
// counts, over the left of the graph so that the graph and the person panel stay in view. A row selects
// its person and centres the graph on them; "✓" marks a row as checked, which hides it and is kept on the
// person record with the tree. The panel checks the tree when it opens and again shortly after each change
// while it is open. Keyboard: Tab or the arrow keys move between rows, Enter or Space activates, Escape
// closes and gives the focus back to where it was; a redraw keeps the focus on the row it was on (or on the
// row that took its place).
// Owns: healthReport, healthShowChecked, healthShownRows, healthTimer, healthWired, healthOpener.

let healthReport = null;
let healthShowChecked = false;
// How many rows of each kind are listed (kind → count); more are listed on request.
let healthShownRows = new Map();
let healthTimer = null;
let healthWired = false;
// The element that had the focus when the panel opened, given it back on closing.
let healthOpener = null;

const HEALTH_ROWS_STEP = 50;
const HEALTH_RECHECK_MS = 300;

function treeHealthOpen() {
  return !$('healthPanel').classList.contains('hidden');
}

function openTreeHealth() {
  wireTreeHealth();
  const opener = document.activeElement;
  if (modalOpen()) closeModal();
  if (!treeHealthOpen()) healthOpener = opener && opener !== document.body ? opener : $('healthBtn');
  healthShownRows = new Map();
  healthShowChecked = false;
  $('healthPanel').classList.remove('hidden');
  fitHealthPanel();
  checkTreeHealth();
  $('healthPanel').focus({ preventScroll: true });
}

function closeTreeHealth() {
  clearTimeout(healthTimer);
  healthReport = null;
  const hadFocus = $('healthPanel').contains(document.activeElement);
  $('healthPanel').classList.add('hidden');
  $('healthBody').innerHTML = '';
  // The settings button that opened the panel went with its dialog: the header button takes the focus.
  const back = healthOpener && healthOpener.isConnected && !healthOpener.closest('.hidden') ? healthOpener : $('healthBtn');
  healthOpener = null;
  if (hadFocus && back) back.focus({ preventScroll: true });
}

// Every change to the tree ends in update(), which calls this: an open panel checks again once the
// changes pause.
function treeHealthChanged() {
  if (!healthReport || !treeHealthOpen()) return;
  clearTimeout(healthTimer);
  healthTimer = setTimeout(checkTreeHealth, HEALTH_RECHECK_MS);
}

function checkTreeHealth() {
  clearTimeout(healthTimer);
  healthReport = treeHealthFindings();
  renderTreeHealth();
}

// One pass over the findings whose person is still there: the count of each kind that is not marked
// checked, the number marked checked, and the rows to list for each kind ({f, index, checked}), at most
// as many as the kind shows.
function healthTally() {
  const open = new Map(HEALTH_KINDS.map(([kind]) => [kind, 0]));
  const listed = new Map(HEALTH_KINDS.map(([kind]) => [kind, 0]));
  const rows = new Map(HEALTH_KINDS.map(([kind]) => [kind, []]));
  let checked = 0;
  healthReport.findings.forEach((f, index) => {
    if (!persons.has(f.id)) return;
    const done = findingChecked(f);
    if (done) checked++;
    else open.set(f.kind, open.get(f.kind) + 1);
    if (done && !healthShowChecked) return;
    listed.set(f.kind, listed.get(f.kind) + 1);
    const list = rows.get(f.kind);
    if (list.length < (healthShownRows.get(f.kind) || HEALTH_ROWS_STEP)) list.push({ f, index, checked: done });
  });
  let total = 0;
  for (const n of open.values()) total += n;
  return { open, listed, rows, checked, total };
}

function renderTreeHealth() {
  const body = $('healthBody');
  if (!healthReport) return;
  const scroll = body.scrollTop;
  const kept = healthFocusPlace();
  const tally = healthTally();
  const people = healthReport.people;
  const among = people.toLocaleString() + (people === 1 ? ' person' : ' people');
  const summary = !people ? 'The tree has no people yet.'
    : tally.total ? tally.total.toLocaleString() + (tally.total === 1 ? ' finding' : ' findings') + ' among ' + among + '.'
    : 'Nothing to check among ' + among + '.';
  body.innerHTML = '<p class="health-summary">' + html(summary) + '</p>' +
    HEALTH_KINDS.map(([kind, label]) => healthSectionMarkup(kind, label, tally)).join('') +
    '<label class="check health-show-checked"><input type="checkbox" data-health="show-checked"' +
    (healthShowChecked ? ' checked' : '') + (tally.checked ? '' : ' disabled') + '> Show rows marked as checked (' +
    tally.checked.toLocaleString() + ')</label>';
  body.scrollTop = scroll;
  if (kept) restoreHealthFocus(kept);
}

// Where the focus is in the panel's body, to find it again after a redraw: the row's key and which of its
// buttons, its position among the rows, or another control.
function healthFocusPlace() {
  const el = document.activeElement;
  if (!el || !$('healthBody').contains(el)) return null;
  const row = el.closest('.health-row');
  if (!row) return { selector: el.dataset.health ? '[data-health="' + el.dataset.health + '"]' : null, kind: el.dataset.kind };
  const rows = [...$('healthBody').querySelectorAll('.health-row')];
  return { row: row.dataset.row, part: el.classList.contains('health-check') ? '.health-check' : '.health-person',
    at: rows.indexOf(row) };
}

function restoreHealthFocus(place) {
  const body = $('healthBody');
  let target = null;
  if (place.row !== undefined) {
    const rows = [...body.querySelectorAll('.health-row')];
    const row = rows.find(r => r.dataset.row === place.row);
    target = row ? row.querySelector(place.part) : rows.length ? rows[Math.min(place.at, rows.length - 1)].querySelector('.health-person') : null;
  } else if (place.selector) {
    target = body.querySelector(place.selector + (place.kind ? '[data-kind="' + place.kind + '"]' : ''));
  }
  (target || $('healthPanel')).focus({ preventScroll: true });
}

// The row buttons in the order they are listed, for the arrow keys.
function moveHealthFocus(from, step) {
  const buttons = [...$('healthBody').querySelectorAll('.health-person')];
  if (!buttons.length) return;
  const at = buttons.indexOf(from.closest('.health-row') ? from.closest('.health-row').querySelector('.health-person') : null);
  const next = step === -Infinity ? 0 : step === Infinity ? buttons.length - 1
    : at < 0 ? (step > 0 ? 0 : buttons.length - 1) : Math.max(0, Math.min(buttons.length - 1, at + step));
  buttons[next].focus();
  buttons[next].scrollIntoView({ block: 'nearest' });
}

function healthSectionMarkup(kind, label, tally) {
  const count = tally.open.get(kind), rows = tally.rows.get(kind);
  const more = tally.listed.get(kind) - rows.length;
  const heading = 'healthKind-' + kind;
  return '<section class="health-kind' + (count ? '' : ' health-none') + '" data-kind="' + kind + '" aria-labelledby="' +
    heading + '">' +
    '<h3 id="' + heading + '"><span>' + html(label) + '</span><span class="health-count"><span class="kln-sr-only">: </span>' +
    count.toLocaleString() + '</span></h3>' +
    (rows.length ? '<ul class="health-rows" aria-labelledby="' + heading + '">' + rows.map(healthRowMarkup).join('') + '</ul>' : '') +
    (more > 0 ? '<button type="button" class="ghost health-more" data-health="more" data-kind="' + kind + '">Show ' +
      Math.min(more, HEALTH_ROWS_STEP).toLocaleString() + ' more of ' + more.toLocaleString() + '</button>' : '') +
    '</section>';
}

function healthRowMarkup({ f, index, checked }) {
  const name = healthName(persons.get(f.id));
  const mark = checked
    ? '<button type="button" class="ghost health-check" data-uncheck="' + index + '" title="Show this row as a finding ' +
      'again" aria-label="' + html('Unmark as checked: ' + name) + '">↺</button>'
    : '<button type="button" class="ghost health-check" data-check="' + index + '" title="Mark as checked: the row ' +
      'is hidden and stays hidden" aria-label="' + html('Mark as checked: ' + name) + '">✓</button>';
  return '<li class="health-row' + (f.id === selected ? ' is-selected' : '') + (checked ? ' is-checked' : '') +
    '" data-row="' + html(f.id + ' ' + findingKey(f)) + '">' +
    '<button type="button" class="health-person" data-finding="' + index + '"' + (f.id === selected ? ' aria-current="true"' : '') +
    '><b>' + html(findingTitle(f)) + '</b><span>' + html(findingText(f)) + '</span></button>' + mark + '</li>';
}

// Selects the row's person and centres the graph on them; a person outside the family the graph shows
// is selected all the same, and the toast says why the graph does not move.
function openFinding(f) {
  if (!persons.has(f.id)) return;
  setFocus(f.id);
  if (!displayed().includes(f.id)) toast(healthName(persons.get(f.id)) + ' is outside the family the graph shows.');
  renderTreeHealth();
}

// Marks a finding as checked on its person, or takes the mark away; an edit like any other (saved, and
// undone by Undo).
function setFindingChecked(f, on) {
  const p = persons.get(f.id);
  if (!p) return;
  const key = findingKey(f);
  const keys = healthCheckedKeys(p).filter(k => k !== key);
  if (on) keys.push(key);
  if (keys.length) p.healthChecked = keys;
  else delete p.healthChecked;
  update();
  renderTreeHealth();
}

// Keeps the panel's foot above the command bar, whose height changes with the window and its compact mode.
function fitHealthPanel() {
  const panel = $('healthPanel'), bar = $('commandBar');
  if (!treeHealthOpen() || !bar) return;
  const bottom = panel.offsetParent ? panel.offsetParent.getBoundingClientRect().bottom : window.innerHeight;
  const top = bar.offsetParent ? bar.getBoundingClientRect().top : bottom;
  panel.style.bottom = Math.max(12, Math.round(bottom - top + 10)) + 'px';
}

function wireTreeHealth() {
  if (healthWired) return;
  healthWired = true;
  const panel = $('healthPanel');
  if (typeof ResizeObserver === 'function' && $('commandBar')) new ResizeObserver(fitHealthPanel).observe($('commandBar'));
  window.addEventListener('resize', fitHealthPanel);
  $('healthClose').addEventListener('click', closeTreeHealth);
  panel.addEventListener('keydown', e => {
    if (modalOpen() || e.altKey || e.ctrlKey || e.metaKey) return;
    const steps = { ArrowDown: 1, ArrowUp: -1, Home: -Infinity, End: Infinity };
    if (e.key === 'Escape') closeTreeHealth();
    else if (e.key in steps && (e.target === panel || e.target.closest('.health-row'))) moveHealthFocus(e.target, steps[e.key]);
    else return;
    // The graph's own keys (arrows pan, Escape leaves full screen) do not see keys the panel used.
    e.preventDefault();
    e.stopPropagation();
  });
  const finding = i => (healthReport ? healthReport.findings[Number(i)] : undefined);
  panel.addEventListener('click', e => {
    const target = e.target.closest ? e.target.closest('[data-finding], [data-check], [data-uncheck], [data-health="more"]') : null;
    if (!target || !panel.contains(target)) return;
    if (target.dataset.finding !== undefined) {
      const f = finding(target.dataset.finding);
      if (f) openFinding(f);
    } else if (target.dataset.check !== undefined || target.dataset.uncheck !== undefined) {
      const f = finding(target.dataset.check ?? target.dataset.uncheck);
      if (f) setFindingChecked(f, target.dataset.check !== undefined);
    } else {
      const kind = target.dataset.kind;
      healthShownRows.set(kind, (healthShownRows.get(kind) || HEALTH_ROWS_STEP) + HEALTH_ROWS_STEP);
      renderTreeHealth();
    }
  });
  panel.addEventListener('change', e => {
    if (e.target.dataset.health !== 'show-checked') return;
    healthShowChecked = e.target.checked;
    renderTreeHealth();
  });
}
