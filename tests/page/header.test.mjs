// The header at the window sizes people use: the search field keeps a readable width, and every action is
// in the window, in the row or in the "More ▾" menu, which works by pointer and keyboard as a menu button.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { acceptAdvisory } from '../gedcom/helpers.mjs';

const app = useApp({
  viewport: { width: 1366, height: 768 },
  setup: acceptAdvisory,
});

const WINDOWS = [[1366, 768], [1920, 1080], [600, 800]];

const closeEverything = () => app.run(() => {
  closeModal();
  if (typeof closeTreeHealth === 'function') closeTreeHealth();
  $('healthPanel').classList.add('hidden');
});

const modalTitle = () => app.page.locator('#modalLayer:not(.hidden) #modalTitle').textContent();

// [id, text, what pressing it does, checked after the press]
const ACTIONS = [
  ['peopleListBtn', 'People', async () => { await app.page.locator('#plGrid').waitFor(); }],
  ['refreshBtn', 'Refresh graph', async () => {
    await app.page.waitForFunction(() => $('toast').textContent === 'Tree view refreshed.');
  }],
  ['importBtn', 'Import GEDCOM', null],
  ['toolsBtn', 'Tree settings', async () => assert.equal(await modalTitle(), 'Workspace settings')],
  ['healthBtn', 'Tree health', async () => { await app.page.locator('#healthPanel').waitFor(); }],
  ['addBtn', 'New person', async () => assert.match(await modalTitle(), /person/i)],
  ['backupBtn', 'Save as GEDCOM', async () => assert.equal(await modalTitle(), 'Save as GEDCOM')],
  ['klnExportBtn', 'Export ▾', async () => assert.equal(await modalTitle(), 'Export your family tree')],
];

// Where an action is: 'row' (shown in the header row inside the window) or 'menu'.
const placeOf = id => app.run(id => {
  const el = $(id);
  if (el.closest('#headerMoreMenu')) return 'menu';
  const r = el.getBoundingClientRect();
  return r.width > 0 && r.left >= 0 && r.right <= innerWidth && r.bottom <= 77 ? 'row' : 'lost';
}, id);

for (const [width, height] of WINDOWS) {
  test(`at ${width}×${height}: the search field is readable and every header action works from where it is`, async () => {
    await app.page.setViewportSize({ width, height });
    await app.build(['Ann', 'Bob'], [['Ann', 'Bob', 'spouse']]);
    // The library takes the music control out of the header while it is open and gives it back.
    await app.click('#homeBrand');
    await app.click('#homeClose');
    await app.frames(2);
    const more = await app.page.locator('#headerMoreBtn').boundingBox();
    assert.ok(!more || more.x + more.width <= width, `"More ▾" ends at ${more && more.x + more.width}`);
    const search = await app.page.locator('#search').boundingBox();
    assert.ok(search.width >= 200, `search field ${search.width} px wide`);
    assert.equal(await app.run(() => document.documentElement.scrollWidth <= innerWidth), true);
    const places = {};
    for (const [id, text, check] of ACTIONS) {
      const place = places[id] = await placeOf(id);
      assert.notEqual(place, 'lost', `${text} is out of the window`);
      assert.equal((await app.textContent('#' + id)).trim(), text);
      if (place === 'menu') {
        await app.page.getByRole('button', { name: 'More ▾' }).click();
        assert.equal(await app.page.locator('#headerMoreBtn').getAttribute('aria-expanded'), 'true');
      }
      const button = place === 'menu' ? app.page.getByRole('menuitem', { name: text, exact: true })
        : app.page.locator('#' + id);
      const box = await button.boundingBox();
      assert.ok(box.x >= 0 && box.x + box.width <= width && box.y + box.height <= height, `${text}: ${JSON.stringify(box)}`);
      if (check) {
        await button.click();
        await check();
      } else {
        const [chooser] = await Promise.all([app.page.waitForEvent('filechooser'), button.click()]);
        assert.equal(chooser.element() !== null, true);
      }
      if (place === 'menu') {
        assert.equal(await app.visible('#headerMoreMenu'), false, `${text}: the menu closes on a choice`);
        assert.equal(await app.page.locator('#headerMoreBtn').getAttribute('aria-expanded'), 'false');
      }
      await app.press('Escape');
      await closeEverything();
    }
    // The search field takes the room first: at 1366 px some actions live in the menu; a wide window
    // keeps them all in the row; a narrow one keeps at most a few.
    const inMenu = Object.values(places).filter(p => p === 'menu').length;
    if (width >= 1920) assert.equal(inMenu, 0);
    else assert.ok(inMenu >= 1 && (await app.visible('#headerMoreBtn')), JSON.stringify(places));
    if (width < 750) assert.deepEqual([places.importBtn, places.toolsBtn, places.healthBtn], ['menu', 'menu', 'menu']);
  });
}

test('at 600×800 the header\'s menu and search list lie over the person panel that slid in beneath them', async () => {
  await app.page.setViewportSize({ width: 600, height: 800 });
  const ids = await app.build(['Ann Berg', 'Bob Berg'], [['Ann Berg', 'Bob Berg', 'spouse']]);
  await app.call('selectPerson', ids['Ann Berg']);
  await app.page.waitForFunction(() => getComputedStyle($('side')).transform === 'none');
  const onTop = selector => app.run(selector => [...document.querySelectorAll(selector)].map(el => {
    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return el.contains(top) ? 'on top' : `${el.textContent.trim()} under ${top && (top.id || top.className)}`;
  }), selector);
  await app.click('#headerMoreBtn');
  const items = await onTop('#headerMoreMenu [role="menuitem"]');
  assert.ok(items.length >= 3 && items.every(x => x === 'on top'), items.join(', '));
  await app.page.getByRole('menuitem', { name: 'Tree settings', exact: true }).click();
  assert.equal(await app.visible('#modalLayer'), true);
  await closeEverything();
  await app.type('#search', 'Berg');
  await app.page.locator('#searchdrop .search-entry').first().waitFor();
  const results = await onTop('#searchdrop .search-entry');
  assert.ok(results.length === 2 && results.every(x => x === 'on top'), results.join(', '));
  await closeEverything();
});

test('"More ▾" is a menu button: keys open it, move through it, choose and close it', async () => {
  await app.page.setViewportSize({ width: 600, height: 800 });
  await app.build(['Ann']);
  const more = app.page.locator('#headerMoreBtn');
  assert.deepEqual(await more.evaluate(b => [b.getAttribute('aria-haspopup'), b.getAttribute('aria-controls')]),
    ['menu', 'headerMoreMenu']);
  const items = await app.page.getByRole('menu', { includeHidden: true }).getByRole('menuitem', { includeHidden: true }).allTextContents();
  assert.ok(items.includes('Tree settings') && items.includes('Import GEDCOM'), items.join());
  const focused = () => app.run(() => document.activeElement.textContent.trim());

  // Enter opens it on the first item; arrows go round; Escape closes it back on the button.
  await more.focus();
  await app.press('Enter');
  assert.equal(await app.visible('#headerMoreMenu'), true);
  assert.equal(await focused(), items[0]);
  await app.press('ArrowUp');
  assert.equal(await focused(), items[items.length - 1]);
  await app.press('ArrowDown');
  assert.equal(await focused(), items[0]);
  await app.press('End');
  assert.equal(await focused(), items[items.length - 1]);
  // The arrows move in the menu; they do not pan the graph.
  assert.equal(await app.eval('pressedGraphKeys.size'), 0);
  await app.press('Escape');
  assert.equal(await app.visible('#headerMoreMenu'), false);
  assert.equal(await app.eval('document.activeElement.id'), 'headerMoreBtn');

  // ArrowDown on the button opens the menu too; a letter jumps to an item; Enter chooses it.
  await app.press('ArrowDown');
  await app.press('t');
  assert.equal(await focused(), 'Tree settings');
  await app.press('Enter');
  assert.equal(await modalTitle(), 'Workspace settings');
  assert.equal(await app.visible('#headerMoreMenu'), false);
  await app.press('Escape');

  // A press elsewhere closes an open menu.
  await more.click();
  assert.equal(await app.visible('#headerMoreMenu'), true);
  await app.page.mouse.click(300, 300);
  assert.equal(await app.visible('#headerMoreMenu'), false);
});

test('the row refits when the window changes: actions come back from the menu into a wider window', async () => {
  await app.build(['Ann']);
  const rowIds = () => app.run(() => [...document.querySelectorAll('#topbar .actions > button')]
    .filter(b => b.getClientRects().length).map(b => b.id));
  await app.page.setViewportSize({ width: 600, height: 800 });
  await app.frames(1);
  const narrow = await rowIds();
  await app.page.setViewportSize({ width: 1920, height: 1080 });
  await app.frames(1);
  assert.deepEqual(await rowIds(), ['peopleListBtn', 'refreshBtn', 'importBtn', 'toolsBtn', 'healthBtn', 'addBtn',
    'backupBtn', 'klnExportBtn']);
  assert.equal(await app.visible('#headerMoreBtn'), false);
  assert.ok(narrow.length < 8);
  // The buttons lose their menu roles in the row.
  assert.equal(await app.run(() => $('toolsBtn').getAttribute('role')), null);
});
