// Huge texts: the import of a small family whose file holds one huge line (a 16 MB research note, a 50 MB
// name), through the import file input, from the file's choice to the report (the toast), the first frame
// painted after it, the page let go and the tree stored; then, with that person in the tree, the person
// panel's redraw, header search keystrokes that find them, a full paint of the graph, and what the user
// asks for on purpose: the whole text shown ("Show all") and the inline edit box opened with it. The
// files are made here and removed after. An import that has not ended after IMPORT_LIMIT_MS is printed as
// such, not waited for.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const name = 'longtext';

const MB = 1024 * 1024;
const IMPORT_LIMIT_MS = 120000;

// A husband, a wife and their child; the husband, whom the import selects, carries the huge line.
export function hugeLineGedcom(kind, bytes) {
  const filler = kind === 'note'
    ? 'Parish register read in the archive, page by page, with every witness named. '
    : 'Abcdefghijklmnopqrstuvwxyz';
  const huge = filler.repeat(Math.ceil(bytes / filler.length)).slice(0, bytes);
  const husband = kind === 'note'
    ? ['1 NAME Per /Berg/', '1 SEX M', '1 BIRT', '2 DATE 12 MAY 1850', '1 NOTE ' + huge]
    : ['1 NAME ' + huge + ' /Berg/', '1 SEX M', '1 BIRT', '2 DATE 12 MAY 1850'];
  return ['0 HEAD', '1 CHAR UTF-8', '0 @I1@ INDI', ...husband, '1 FAMS @F1@',
    '0 @I2@ INDI', '1 NAME Karin /Holm/', '1 SEX F', '1 FAMS @F1@', '0 @I3@ INDI', '1 NAME Anna /Berg/',
    '1 FAMC @F1@', '0 @F1@ FAM', '1 HUSB @I1@', '1 WIFE @I2@', '1 CHIL @I3@', '0 TRLR', ''].join('\n');
}

// Marks, inside the page: the file choice, the report, the first frame after it, the moment the page is let
// go, and the end of the first save after the report (a long import stores the tree before it lets the page
// go, a short one 500 ms after the report).
function instrument() {
  const marks = window.__hugeMarks = {};
  const now = () => performance.now();
  window.addEventListener('change', e => { if (e.target.id === 'importFile' && !marks.chosen) marks.chosen = now(); }, true);
  new MutationObserver(() => {
    if (marks.reported || !$('toast').textContent) return;
    marks.reported = now();
    marks.message = $('toast').textContent;
    requestAnimationFrame(() => setTimeout(() => { marks.painted = now(); }, 0));
  }).observe($('toast'), { childList: true, characterData: true, subtree: true });
  const save = window.save;
  window.save = function (...args) {
    const result = save.apply(this, args);
    if (marks.chosen) Promise.resolve(result).finally(() => { if (marks.reported && !marks.saved) marks.saved = now(); });
    return result;
  };
  const watch = () => {
    if (marks.reported && $('importProgress').hidden) marks.ended = now();
    else requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}

// The person panel of the person with the huge line redrawn, its layout included; two keystrokes that find
// them; a paint; "Show all" on the huge text; the inline edit box opened.
function redraws() {
  const big = [...persons.values()].find(p => p.notes.length > 1000 || p.name.length > 1000);
  const now = () => performance.now();
  selectPerson(big.id);
  let start = now();
  activeTab = 'profile';
  renderSide();
  void $('sideBody').offsetHeight;
  const panel = now() - start;
  const chars = $('sideBody').textContent.length;
  const keystroke = text => {
    $('search').value = text;
    const begin = now();
    showSearch();
    void $('searchdrop').offsetHeight;
    return now() - begin;
  };
  const search = keystroke(big.name.length > 1000 ? 'abcdefghijklmnop' : 'per');
  const nextSearch = keystroke(big.name.length > 1000 ? 'abcdefghijklmnopq' : 'per b');
  hideSearch();
  renderNeeded = true;
  start = now();
  draw();
  const paint = now() - start;
  // The longest text's button (a build without one, an older one, puts the whole text in at once).
  const more = [...$('sideBody').querySelectorAll('[data-show-all]')]
    .sort((a, b) => panelLongTexts[b.dataset.showAll].length - panelLongTexts[a.dataset.showAll].length)[0];
  start = now();
  if (more) more.click();
  void $('sideBody').offsetHeight;
  const whole = more ? now() - start : null;
  renderSide();
  start = now();
  $('sideBody').querySelector('.edit-side summary').click();
  void $('sideBody').offsetHeight;
  const box = now() - start;
  renderSide();
  return { panel, search, nextSearch, paint, chars, whole, box };
}

export async function run(app) {
  await app.run(() => localStorage.setItem('kinloom:gedcom-import-notice:v1', 'accepted'));
  const rows = [];
  for (const [kind, size, label] of [['note', 16 * MB, '16 MB note'], ['name', 50 * MB, '50 MB name']]) {
    const file = path.join(os.tmpdir(), `kinloom-huge-${kind}.ged`);
    fs.writeFileSync(file, hugeLineGedcom(kind, size));
    try {
      await app.reload();
      await app.enter();
      await app.emptyTree();
      await app.run(`(${instrument})()`);
      await app.page.setInputFiles('#importFile', file);
      const ended = await app.page.waitForFunction(() => window.__hugeMarks.painted && window.__hugeMarks.ended &&
        (window.__hugeMarks.saved || !/^Imported/.test(window.__hugeMarks.message)), null,
      { timeout: IMPORT_LIMIT_MS, polling: 250 }).then(() => true, () => false);
      if (!ended) {
        const m = await app.run(() => window.__hugeMarks).catch(() => ({}));
        const got = m.ended ? 'page let go, not stored' : m.reported ? 'reported, page still held' : 'not reported';
        rows.push([`import with a ${label}`, `not ended after ${IMPORT_LIMIT_MS / 1000} s (${got})`, '']);
        break;
      }
      const m = await app.run(() => window.__hugeMarks);
      rows.push([`import with a ${label}: report`, m.reported - m.chosen],
        [`import with a ${label}: first frame after the report`, m.painted - m.chosen]);
      if (!/^Imported/.test(m.message)) {
        rows.push([`import with a ${label}: refused`, m.message, '']);
        continue;
      }
      rows.push([`import with a ${label}: page let go`, m.ended - m.chosen],
        [`import with a ${label}: stored`, m.saved - m.chosen]);
      const r = await app.run(`(${redraws})()`);
      rows.push([`${label}: person panel redraw and layout`, r.panel],
        [`${label}: person panel text`, r.chars, 'characters'],
        [`${label}: header search, first keystroke (works out the name's comparison key)`, r.search],
        [`${label}: header search, next keystroke`, r.nextSearch], [`${label}: graph paint`, r.paint],
        ...(r.whole === null ? [] : [[`${label}: "Show all" on it, with layout`, r.whole]]),
        [`${label}: inline edit box opened, with layout`, r.box]);
    } finally {
      fs.rmSync(file, { force: true });
    }
  }
  return rows;
}
