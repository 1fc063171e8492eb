// The people list: opened from the header and the P key, its grid semantics for screen readers, sorting
// by every column, filtering, the keyboard, opening a person, only the rows in view drawn, and a tree that
// changed between openings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { expectToast, dialogOpen } from './people.mjs';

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

const family = () => app.build(PEOPLE, LINKS);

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

test('screen readers get a labelled grid: row and column counts, sorted column, row positions, the active row', async () => {
  await family();
  await openList();
  const dialog = app.page.getByRole('dialog', { name: 'People in your tree' });
  const grid = dialog.getByRole('grid', { name: 'People in your tree' });
  assert.equal(await grid.count(), 1);
  assert.equal(await dialog.getByRole('searchbox', { name: 'Filter' }).count(), 1);
  assert.deepEqual(await grid.getByRole('columnheader').allTextContents(),
    ['Name ▲', 'Born', 'Died', 'Places', 'Family group']);
  assert.deepEqual(await grid.getByRole('columnheader').evaluateAll(hs => hs.map(h => h.getAttribute('aria-sort'))),
    ['ascending', null, null, null, null]);
  assert.deepEqual(await app.run(() => [$('plGrid').getAttribute('aria-rowcount'), $('plGrid').getAttribute('aria-colcount')]),
    ['7', '5']);
  assert.deepEqual(await grid.getByRole('row').evaluateAll(rows => rows.map(r => r.getAttribute('aria-rowindex'))),
    ['1', '2', '3', '4', '5', '6', '7']);
  assert.deepEqual(await grid.getByRole('row', { name: /anna Berg/ }).getByRole('gridcell').allTextContents(),
    ['anna Berg', 'ABT 1850', '12 MAR 1901', 'Malmö · Lund', 'Group 1 · 3 people · home']);
  assert.deepEqual(await activeRow(), { name: 'anna Berg', index: '2', selected: 'true' });
  assert.equal(await dialog.getByRole('status').textContent(), '6 people · sorted by name, A to Z');
  const snapshot = await app.page.locator('#modalLayer').ariaSnapshot();
  for (const line of ['- grid "People in your tree":', '- columnheader "Family group":', '- button "Open person"',
    '- row "Émile Moreau 18 APR 1853 1930 Lyon Group 3 · 1 person"']) {
    assert.ok(snapshot.includes(line), `${line}\n${snapshot}`);
  }
  await app.press('Escape');
});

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
