// The people list: opened from the header and the P key, its grid semantics for screen readers, sorting
// by every column, filtering, the keyboard, opening a person, only the rows in view drawn, and a tree that
// changed between openings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { expectToast, dialogOpen, closeDialog } from './people.mjs';

const app = useApp();

// Two families and one person alone. The Bergs (three people, with the home person anna) are the largest
// group, the Eks the next; Émile has no relatives. Dates in several forms, one missing; accents in names
// and places.
const PEOPLE = [
  { name: 'anna Berg', birth: 'ABT 1850', death: '12 MAR 1901', birthPlace: 'Malmö', deathPlace: 'Lund' },
  { name: 'Bo Berg', birth: '1820', death: '1890', birthPlace: 'Lund' },
  { name: 'Carl Berg', birth: '1799', residence: 'Ystad' },
  { name: 'Zoë Ek', residence: 'Umeå' },
  { name: 'Dag Ek', birth: '2 JAN 1900', death: '1970', birthPlace: 'Umeå', deathPlace: 'Umeå' },
  { name: 'Émile Moreau', birth: '18 APR 1853', death: '1930', birthPlace: 'Lyon' },
];
const LINKS = [['Bo Berg', 'anna Berg', 'parent'], ['Carl Berg', 'Bo Berg', 'parent'], ['Zoë Ek', 'Dag Ek', 'spouse']];

// A test that failed with the list open must not leave it open for the next.
async function family() {
  await closeDialog(app);
  return app.build(PEOPLE, LINKS);
}

async function openList() {
  await app.click('#peopleListBtn');
  await app.page.locator('#plGrid').waitFor();
}

// The names of the drawn rows, top to bottom, and of the active row.
const listedNames = () => app.run(() => [...$('plSpace').querySelectorAll('[role="row"]')]
  .sort((a, b) => a.offsetTop - b.offsetTop).map(r => r.querySelector('.pl-name').textContent));
const activeRow = () => app.run(() => {
  const grid = $('plGrid');
  const row = document.getElementById(grid.getAttribute('aria-activedescendant'));
  return row && { name: row.querySelector('.pl-name').textContent, index: row.getAttribute('aria-rowindex'),
    selected: row.getAttribute('aria-selected') };
});
const countText = () => app.textContent('#plCount');

test('the header button and the P key open the list; Escape closes it and gives the focus back', async () => {
  await family();
  for (const [route, open, back] of [
    ['header button', () => app.click('#peopleListBtn'), 'peopleListBtn'],
    ['P key on the graph', async () => { await app.page.locator('#tree').focus(); await app.press('p'); }, 'tree'],
  ]) {
    await open();
    await app.page.locator('#plGrid').waitFor();
    assert.equal(await app.run(() => document.activeElement.id), 'plFilter', route);
    assert.equal(await app.textContent('#modalTitle'), 'People in your tree', route);
    assert.equal(await countText(), '6 people · sorted by name, A to Z', route);
    await app.press('Escape');
    assert.equal(await dialogOpen(app), false, route);
    assert.equal(await app.run(() => document.activeElement.id), back, route);
  }
  // P typed into the header search is a letter, not a command.
  await app.type('#search', 'p');
  assert.equal(await dialogOpen(app), false);
  await app.fill('#search', '');
});

// The dialog as the browser's accessibility tree gives it to a screen reader: each row is read as one
// line that names what each value is, and its cells stay for reading as a table.
const LIST_TREE = `- dialog "People in your tree":
  - heading "People in your tree" [level=2]
  - text: Filter
  - searchbox "Filter"
  - status: 6 people · sorted by name, A to Z
  - grid "People in your tree":
    - rowgroup:
      - row "Name Born Died Places Family group":
        - columnheader "Name":
          - button "Name"
        - columnheader "Born":
          - button "Born"
        - columnheader "Died":
          - button "Died"
        - columnheader "Places":
          - button "Places"
        - columnheader "Family group":
          - button "Family group"
    - rowgroup:
      - row "anna Berg, born ABT 1850, died 12 MAR 1901, Malmö · Lund, Group 1 · 3 people · home" [selected]:
        - gridcell "anna Berg"
        - gridcell "ABT 1850"
        - gridcell "12 MAR 1901"
        - gridcell "Malmö · Lund"
        - gridcell "Group 1 · 3 people · home"
      - row "Bo Berg, born 1820, died 1890, Lund, Group 1 · 3 people · home":
        - gridcell "Bo Berg"
        - gridcell "1820"
        - gridcell "1890"
        - gridcell "Lund"
        - gridcell "Group 1 · 3 people · home"
      - row "Carl Berg, born 1799, Ystad, Group 1 · 3 people · home":
        - gridcell "Carl Berg"
        - gridcell "1799"
        - gridcell
        - gridcell "Ystad"
        - gridcell "Group 1 · 3 people · home"
      - row "Dag Ek, born 2 JAN 1900, died 1970, Umeå, Group 2 · 2 people":
        - gridcell "Dag Ek"
        - gridcell "2 JAN 1900"
        - gridcell "1970"
        - gridcell "Umeå"
        - gridcell "Group 2 · 2 people"
      - row "Émile Moreau, born 18 APR 1853, died 1930, Lyon, Group 3 · 1 person":
        - gridcell "Émile Moreau"
        - gridcell "18 APR 1853"
        - gridcell "1930"
        - gridcell "Lyon"
        - gridcell "Group 3 · 1 person"
      - row "Zoë Ek, Umeå, Group 2 · 2 people":
        - gridcell "Zoë Ek"
        - gridcell
        - gridcell
        - gridcell "Umeå"
        - gridcell "Group 2 · 2 people"
  - paragraph: ↑ ↓ move · Page Up, Page Down, Home, End jump · Enter opens the person · typing filters · a column heading sorts
  - button "Close"
  - button "Open person"`;

test('screen readers get a labelled grid: the tree of roles and names, row and column counts, sorted column, row positions', async () => {
  await family();
  await openList();
  assert.equal(await app.page.locator('#modalLayer').ariaSnapshot(), LIST_TREE);
  // What the snapshot does not show: the modal state, the counts and positions of a list drawn in part,
  // the sorted column, what describes the filter and the grid.
  const r = await app.run(() => {
    const grid = $('plGrid');
    const attrs = (el, names) => names.map(n => el.getAttribute(n));
    return {
      dialog: attrs(grid.closest('[role="dialog"]'), ['aria-modal']),
      grid: attrs(grid, ['aria-rowcount', 'aria-colcount', 'aria-activedescendant', 'aria-describedby']),
      filter: attrs($('plFilter'), ['aria-controls', 'aria-describedby']),
      sort: [...grid.querySelectorAll('[role="columnheader"]')].map(h => h.getAttribute('aria-sort')),
      colindex: [...grid.querySelectorAll('[role="columnheader"]')].map(h => h.getAttribute('aria-colindex')),
      rowindex: [...grid.querySelectorAll('[role="row"]')].map(r => r.getAttribute('aria-rowindex')),
      header: attrs($('peopleListBtn'), ['aria-haspopup', 'aria-keyshortcuts']),
    };
  });
  assert.deepEqual(r, {
    dialog: ['true'],
    grid: ['7', '5', 'plRow0', 'plHelp'],
    filter: ['plGrid', 'plCount'],
    sort: ['ascending', null, null, null, null],
    colindex: ['1', '2', '3', '4', '5'],
    rowindex: ['1', '2', '3', '4', '5', '6', '7'],
    header: ['dialog', 'P'],
  });
  await app.press('Escape');
});

// The focused node of the browser's accessibility tree: its role and name and, for a grid, the name of
// its active descendant.
async function focusedNode(cdp) {
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const focused = nodes.find(n => n.role && n.role.value !== 'RootWebArea' &&
    (n.properties || []).some(p => p.name === 'focused' && p.value.value));
  if (!focused) return null;
  const out = [focused.role.value, focused.name ? focused.name.value : ''];
  const active = (focused.properties || []).find(p => p.name === 'activedescendant');
  if (active) {
    const id = active.value.relatedNodes[0].backendDOMNodeId;
    const row = nodes.find(n => n.backendDOMNodeId === id);
    out.push(row ? row.name.value : null);
  }
  return out;
}

const TAB_ORDER = [
  ['searchbox', 'Filter'], ['button', 'Name'], ['button', 'Born'], ['button', 'Died'], ['button', 'Places'],
  ['button', 'Family group'], ['grid', 'People in your tree', 'anna Berg, born ABT 1850, died 12 MAR 1901, Malmö · Lund, Group 1 · 3 people · home'],
  ['button', 'Close'], ['button', 'Open person'],
];

// [window width, height, row height, two-line rows]
const WINDOWS = [[1366, 768, 34, false], [600, 800, 50, true]];

for (const [width, height, rowHeight, twoLines] of WINDOWS) {
  test(`at ${width}×${height}: from the header by keyboard, Tab goes round the dialog in screen order, rows read in full, a person opened`, async () => {
    await app.page.setViewportSize({ width, height });
    const cdp = await app.page.context().newCDPSession(app.page);
    try {
      const ids = await family();
      await app.run(() => { refreshGenerationControls(true); fitGraph(); });
      // The header button is in the window and works from the keyboard.
      const button = await app.page.locator('#peopleListBtn').boundingBox();
      assert.ok(button && button.x >= 0 && button.x + button.width <= width && button.y + button.height <= 80, JSON.stringify(button));
      await app.page.locator('#peopleListBtn').focus();
      await app.page.keyboard.press('Enter');
      await app.page.locator('#plGrid').waitFor();
      // The dialog lies inside the window; rows have the height the stylesheet gives them here, and a
      // short name is not cut.
      const box = await app.page.locator('#modalLayer .modal').boundingBox();
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= width && box.y + box.height <= height, JSON.stringify(box));
      const rows = await app.run(() => [...$('plSpace').querySelectorAll('[role="row"]')].map(r => {
        const name = r.querySelector('.pl-name'), died = r.querySelector('.pl-death');
        return { height: r.offsetHeight, top: r.offsetTop, cut: name.scrollWidth > name.clientWidth,
          below: died.getBoundingClientRect().top >= name.getBoundingClientRect().bottom };
      }));
      assert.deepEqual(rows.map(r => [r.height, r.top, r.cut, r.below]),
        rows.map((_, i) => [rowHeight, i * rowHeight, false, twoLines]));
      // Round and back with Tab and Shift+Tab; the page behind the dialog is never reached.
      for (const [i, stop] of [...TAB_ORDER, TAB_ORDER[0]].entries()) {
        assert.deepEqual(await focusedNode(cdp), stop, `Tab stop ${i}`);
        await app.page.keyboard.press('Tab');
      }
      for (const stop of [TAB_ORDER[0], ...TAB_ORDER.slice().reverse()]) {
        await app.page.keyboard.press('Shift+Tab');
        assert.deepEqual(await focusedNode(cdp), stop, 'Shift+Tab');
      }
      // A column heading sorts from the keyboard; the status says so.
      for (let i = 0; i < 3; i++) await app.page.keyboard.press('Tab');
      assert.deepEqual(await focusedNode(cdp), ['button', 'Died']);
      await app.page.keyboard.press('Enter');
      assert.equal(await countText(), '6 people · sorted by death, earliest first');
      await app.page.keyboard.press('Space');
      assert.equal(await countText(), '6 people · sorted by death, latest first');
      await app.page.keyboard.press('Shift+Tab');
      await app.page.keyboard.press('Shift+Tab');
      await app.page.keyboard.press('Enter');
      assert.equal(await countText(), '6 people · sorted by name, A to Z');
      // On the grid, arrows move the row the screen reader reads.
      await app.page.locator('#plGrid').focus();
      await app.page.keyboard.press('ArrowDown');
      await app.page.keyboard.press('ArrowDown');
      assert.deepEqual(await focusedNode(cdp), ['grid', 'People in your tree', 'Carl Berg, born 1799, Ystad, Group 1 · 3 people · home']);
      await app.page.keyboard.press('Enter');
      assert.equal(await dialogOpen(app), false);
      assert.deepEqual(await focusedNode(cdp), ['heading', 'Carl Berg']);
      assert.equal(await app.eval('selected'), ids['Carl Berg']);
      // A narrow window shows the panel over the graph; closed, it leaves the person in sight.
      assert.equal(await app.run(() => $('side').classList.contains('open')), twoLines);
      if (twoLines) {
        await app.click('#sideClose');
        await app.page.waitForTimeout(400);
      }
      const s = await app.run(id => positionNodes(displayed()).get(id), ids['Carl Berg']);
      const at = await app.page.locator('#tree').boundingBox();
      assert.equal(await app.run(([x, y]) => document.elementFromPoint(x, y) === $('tree'), [at.x + s.x, at.y + s.y]), true);
      assert.equal(await app.run(id => personOnScreen(id), ids['Carl Berg']), true);
    } finally {
      await cdp.detach();
      await app.page.setViewportSize({ width: 1280, height: 800 });
    }
  });
}

test('each column heading sorts, a second press reverses; undated and placeless people stay last', async () => {
  await family();
  await openList();
  for (const [column, expected, words] of [
    ['name', ['Zoë Ek', 'Émile Moreau', 'Dag Ek', 'Carl Berg', 'Bo Berg', 'anna Berg'], 'by name, Z to A'],
    ['birth', ['Carl Berg', 'Bo Berg', 'anna Berg', 'Émile Moreau', 'Dag Ek', 'Zoë Ek'], 'by birth, earliest first'],
    ['birth', ['Dag Ek', 'Émile Moreau', 'anna Berg', 'Bo Berg', 'Carl Berg', 'Zoë Ek'], 'by birth, latest first'],
    ['death', ['Bo Berg', 'anna Berg', 'Émile Moreau', 'Dag Ek', 'Carl Berg', 'Zoë Ek'], 'by death, earliest first'],
    ['places', ['Bo Berg', 'Émile Moreau', 'anna Berg', 'Dag Ek', 'Zoë Ek', 'Carl Berg'], 'by place, A to Z'],
    // People of the same place keep the name order in both directions.
    ['places', ['Carl Berg', 'Dag Ek', 'Zoë Ek', 'anna Berg', 'Émile Moreau', 'Bo Berg'], 'by place, Z to A'],
    ['group', ['anna Berg', 'Bo Berg', 'Carl Berg', 'Dag Ek', 'Zoë Ek', 'Émile Moreau'], 'by family group, largest first'],
    ['name', ['anna Berg', 'Bo Berg', 'Carl Berg', 'Dag Ek', 'Émile Moreau', 'Zoë Ek'], 'by name, A to Z'],
  ]) {
    // The list opens sorted by name, so the first press on Name reverses it.
    await app.click(`#plGrid button[data-sort="${column}"]`);
    assert.deepEqual(await listedNames(), expected, words);
    assert.equal(await countText(), '6 people · sorted ' + words);
    const sort = await app.run(c => $('plGrid').querySelector(`[data-column="${c}"]`).getAttribute('aria-sort'), column);
    assert.equal(sort, words.match(/Z to A|latest|smallest/) ? 'descending' : 'ascending', words);
  }
  await app.press('Escape');
});

test('the filter matches every typed word in names, dates and places, accents ignored, and widens again', async () => {
  await family();
  await openList();
  for (const [typed, expected] of [
    ['berg', ['anna Berg', 'Bo Berg', 'Carl Berg']],
    ['malmo', ['anna Berg']],
    ['ume ek', ['Dag Ek', 'Zoë Ek']],
    ['1853', ['Émile Moreau']],
    ['EMILE  lyon', ['Émile Moreau']],
    ['zoe', ['Zoë Ek']],
  ]) {
    await app.fill('#plFilter', '');
    await app.page.locator('#plFilter').pressSequentially(typed);
    assert.deepEqual(await listedNames(), expected, typed);
    assert.equal(await countText(), `${expected.length} of 6 people · sorted by name, A to Z`, typed);
    assert.equal(await app.run(() => $('plGrid').getAttribute('aria-rowcount')), String(expected.length + 1));
  }
  // Typing on narrows what is listed; taking letters away lists the wider set again.
  await app.fill('#plFilter', '');
  await app.page.locator('#plFilter').pressSequentially('bo');
  assert.deepEqual(await listedNames(), ['Bo Berg']);
  await app.press('Backspace', '#plFilter');
  assert.deepEqual(await listedNames(), ['anna Berg', 'Bo Berg', 'Carl Berg']);
  await app.page.locator('#plFilter').pressSequentially('xq');
  assert.deepEqual(await listedNames(), []);
  assert.equal(await app.textContent('#plEmpty'), 'No one matches this filter.');
  assert.equal(await app.visible('#plEmpty'), true);
  await app.press('Enter', '#plFilter');
  await expectToast(app, 'No one matches this filter.');
  assert.equal(await dialogOpen(app), true);
  // The filter is kept for the next opening.
  await app.fill('#plFilter', 'ek');
  await app.press('Escape');
  await openList();
  assert.equal(await app.page.locator('#plFilter').inputValue(), 'ek');
  assert.deepEqual(await listedNames(), ['Dag Ek', 'Zoë Ek']);
  await app.fill('#plFilter', '');
  await app.press('Escape');
});

test('keys: arrows, Page Down, Home and End move the active row; typing goes to the filter; Home stays in the list', async () => {
  await family();
  await openList();
  await app.press('ArrowDown', '#plFilter');
  assert.equal(await app.run(() => document.activeElement.id), 'plGrid');
  const steps = [
    ['ArrowDown', 'Bo Berg', '3'], ['ArrowDown', 'Carl Berg', '4'], ['ArrowUp', 'Bo Berg', '3'],
    ['End', 'Zoë Ek', '7'], ['ArrowDown', 'Zoë Ek', '7'], ['Home', 'anna Berg', '2'], ['PageDown', 'Zoë Ek', '7'],
  ];
  for (const [key, name, index] of steps) {
    await app.page.keyboard.press(key);
    assert.deepEqual(await activeRow(), { name, index, selected: 'true' }, key);
  }
  assert.equal(await app.run(() => $('plSpace').querySelectorAll('[aria-selected="true"]').length), 1);
  // Home in the list moves the row; it is not the graph's return to the home person.
  const toasts = await app.countCalls('returnToRoot');
  try {
    await app.page.keyboard.press('Home');
    assert.equal(await toasts.count(), 0);
  } finally {
    await toasts.restore();
  }
  // Up from the first row goes back to the filter; a letter typed on the grid lands in the filter.
  await app.page.keyboard.press('ArrowUp');
  assert.equal(await app.run(() => document.activeElement.id), 'plFilter');
  await app.page.keyboard.press('ArrowDown');
  await app.page.keyboard.type('da');
  assert.equal(await app.run(() => document.activeElement.id), 'plFilter');
  assert.equal(await app.page.locator('#plFilter').inputValue(), 'da');
  assert.deepEqual(await listedNames(), ['Dag Ek']);
  await app.fill('#plFilter', '');
  await app.press('Escape');
});

test('opening a person from the list: Enter, a click or "Open person" select and show them, the panel takes the focus', async () => {
  for (const [route, open] of [
    ['Enter on the grid', async () => { await app.press('ArrowDown', '#plFilter'); await app.page.keyboard.press('End');
      await app.page.keyboard.press('Enter'); }],
    ['Enter in the filter', async () => { await app.page.locator('#plFilter').pressSequentially('zoe');
      await app.page.keyboard.press('Enter'); }],
    ['a click on the row', () => app.page.locator('#plSpace [role="row"]', { hasText: 'Zoë Ek' }).click()],
    ['"Open person"', async () => { await app.page.locator('#plFilter').pressSequentially('zo');
      await app.click('#modalSave'); }],
  ]) {
    const ids = await family();
    await app.run(() => { refreshGenerationControls(true); fitGraph(); });
    await openList();
    await open();
    assert.equal(await dialogOpen(app), false, route);
    assert.equal(await app.eval('selected'), ids['Zoë Ek'], route);
    assert.equal(await app.run(id => displayed().includes(id), ids['Zoë Ek']), true, route);
    assert.equal(await app.run(id => personOnScreen(id), ids['Zoë Ek']), true, route);
    assert.deepEqual(await app.run(() => [document.activeElement.tagName, document.activeElement.textContent]),
      ['H2', 'Zoë Ek'], route);
    await app.run(() => { peopleListView.filter = ''; });
  }
});

test('only the rows in view are drawn; End, scrolling and a click reach the last of 3,000 people', async () => {
  const names = Array.from({ length: 3000 }, (_, i) => `Person ${String(i).padStart(4, '0')}`);
  const ids = await app.build(names);
  await openList();
  const drawn = () => app.run(() => [...$('plSpace').querySelectorAll('[role="row"]')].map(r => Number(r.getAttribute('aria-rowindex'))));
  assert.equal(await app.run(() => $('plGrid').getAttribute('aria-rowcount')), '3001');
  const first = await drawn();
  assert.ok(first.length < 60, `${first.length} rows drawn`);
  assert.equal(Math.min(...first), 2);
  await app.press('ArrowDown', '#plFilter');
  await app.page.keyboard.press('End');
  const end = await drawn();
  assert.ok(end.includes(3001) && end.length < 60);
  assert.deepEqual(await activeRow(), { name: 'Person 2999', index: '3001', selected: 'true' });
  // The wheel scrolls the list to rows that were never drawn; the active row stays drawn wherever it is.
  await app.page.keyboard.press('Home');
  const body = await app.page.locator('#plBody').boundingBox();
  await app.page.mouse.move(body.x + body.width / 2, body.y + body.height / 2);
  await app.page.mouse.wheel(0, 34 * 1500);
  await app.page.waitForFunction(() => $('plBody').scrollTop > 34 * 1400);
  await app.frames(2);
  const middle = await drawn();
  const top = await app.run(() => Math.floor($('plBody').scrollTop / 34) + 2);
  assert.ok(middle.includes(top) && middle.includes(2), `rows ${Math.min(...middle)}…, first in view ${top}`);
  // A row three below the first in view (its position is its row index less 2).
  const name = `Person ${String(top + 1).padStart(4, '0')}`;
  await app.page.locator('#plSpace [role="row"]', { hasText: name }).click();
  assert.equal(await app.eval('selected'), ids[name]);
});

test('a tree changed between openings is listed as it is now; an empty tree says so', async () => {
  const ids = await family();
  await openList();
  await app.press('Escape');
  await app.run(ids => {
    persons.get(ids['Carl Berg']).name = 'Aaron Berg';
    persons.get(ids['Dag Ek']).birth = '1700';
    const kid = addPerson({ name: 'Ada Ek' });
    addEdge(ids['Dag Ek'], kid, 'parent');
  }, ids);
  await openList();
  assert.deepEqual(await listedNames(), ['Aaron Berg', 'Ada Ek', 'anna Berg', 'Bo Berg', 'Dag Ek', 'Émile Moreau', 'Zoë Ek']);
  assert.deepEqual(await app.page.locator('#plSpace [role="row"]', { hasText: 'Ada Ek' }).locator('.pl-group').textContent(),
    'Group 2 · 3 people');
  await app.click('#plGrid button[data-sort="birth"]');
  assert.deepEqual((await listedNames()).slice(0, 2), ['Dag Ek', 'Aaron Berg']);
  await app.page.locator('#plFilter').pressSequentially('aaron');
  assert.deepEqual(await listedNames(), ['Aaron Berg']);
  await app.fill('#plFilter', '');
  await app.click('#plGrid button[data-sort="name"]');
  await app.press('Escape');

  await app.emptyTree();
  await openList();
  assert.equal(await countText(), '0 people · sorted by name, A to Z');
  assert.equal(await app.textContent('#plEmpty'), 'No people in this tree yet. Import a GEDCOM or add a person.');
  assert.equal(await app.run(() => $('plGrid').hasAttribute('aria-activedescendant')), false);
  await app.press('Enter', '#plFilter');
  await expectToast(app, 'No people in this tree yet. Import a GEDCOM or add a person.');
  await app.press('Escape');
});

test('texts of megabytes: rows show their start, the row reads bounded, the filter still finds the end of a name', async () => {
  const ids = await family();
  await app.run(id => {
    const p = persons.get(id);
    const long = (text, tail) => text.repeat(Math.ceil(2 ** 21 / text.length)) + tail;
    p.name = long('Parish register read page by page ', 'Quillon');
    p.birth = long('ABT 1850 ', '');
    p.birthPlace = long('Malmö ', '');
  }, ids['anna Berg']);
  await openList();
  await app.page.locator('#plFilter').pressSequentially('quillon');
  const row = await app.run(() => {
    const r = $('plSpace').querySelector('[role="row"]');
    return { rows: $('plSpace').querySelectorAll('[role="row"]').length, label: r.getAttribute('aria-label').length,
      cells: [...r.querySelectorAll('[role="gridcell"]')].map(c => c.textContent.length), start: r.querySelector('.pl-name').textContent.slice(0, 15) };
  });
  // 300 characters and "…" for each long text; the label holds three of them and the rest.
  assert.deepEqual({ ...row, label: row.label < 1000 }, { rows: 1, label: true, cells: [301, 301, 11, 301, 25], start: 'Parish register' });
  await app.page.keyboard.press('Enter');
  assert.equal(await app.eval('selected'), ids['anna Berg']);
  await app.run(() => { peopleListView.filter = ''; });
});
