// Bringing a person on screen: the search, "Center tree" and the people list show a person of another
// family group with their family; a relative's link in the panel widens the generation scope when it cuts
// the relative off; "Make home person" in the panel and the family wheel; an import into a tree that has
// people shows the imported family.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { screenOf, pagePoint, hitOf, dblclickOrb } from './helpers.mjs';
import { expectToast, panelButton } from '../people/people.mjs';
import { acceptAdvisory, importText } from '../gedcom/helpers.mjs';

const app = useApp();

// Hal is the home person, with his mother Pam, her father Gus, his father Ged and Hal's child Kit. Bo, his
// wife Bea and their son Bix are a family no record joins to Hal's.
async function twoFamilies() {
  const ids = await app.build(['Hal', 'Pam', 'Gus', 'Ged', 'Kit', 'Bo', 'Bea', 'Bix'], [
    ['Pam', 'Hal', 'parent'], ['Gus', 'Pam', 'parent'], ['Ged', 'Gus', 'parent'], ['Hal', 'Kit', 'parent'],
    ['Bo', 'Bea', 'spouse'], ['Bo', 'Bix', 'parent'], ['Bea', 'Bix', 'parent'],
  ]);
  await app.run(() => { refreshGenerationControls(true); update(); fitGraph(); });
  return ids;
}

const shownNames = () => app.run(() => displayed().map(id => persons.get(id).name).sort());

// Whether the person's orb was painted inside the graph area by the last frame, where nothing of the page
// (the command bar, the navigator, the panel) lies over it.
async function painted(id) {
  const hit = await hitOf(app, id);
  if (!hit) return false;
  const at = await pagePoint(app, hit);
  return app.run(([hit, at]) => hit.x > 0 && hit.x < w && hit.y > 0 && hit.y < h &&
    document.elementFromPoint(at.x, at.y) === $('tree'), [hit, at]);
}

const routes = [
  ['Enter in the header search', async () => { await app.type('#search', 'Bix'); await app.press('Enter'); }],
  ['a click on a search result', async () => {
    await app.type('#search', 'Bix');
    await app.page.locator('#searchdrop .search-entry', { hasText: 'Bix' }).click();
  }],
  ['"Center tree" in the panel', async ids => {
    await app.call('selectPerson', ids.Bix);
    await panelButton(app, 'Center tree').click();
  }],
  ['the people list', async () => {
    await app.click('#peopleListBtn');
    await app.page.locator('#plFilter').pressSequentially('bix');
    await app.press('Enter');
  }],
];

for (const [route, choose] of routes) {
  test(`${route} shows a person of another family group with their family; Home / Root goes back`, async () => {
    const ids = await twoFamilies();
    assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
    await choose(ids);
    assert.deepEqual(await shownNames(), ['Bea', 'Bix', 'Bo']);
    assert.deepEqual(await app.run(() => [persons.get(selected).name, $('branchTitle').textContent,
      $('nodeCount').textContent, $('totalCount').textContent]), ['Bix', 'Bix', '3', '8']);
    await expectToast(app, 'Showing the family group of Bix · Home / Root returns to Hal');
    for (const name of ['Bo', 'Bea', 'Bix']) assert.equal(await painted(ids[name]), true, name);
    assert.equal(await app.run(id => personOnScreen(id), ids.Bix), true);
    await app.click('#rootBtn');
    assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
    assert.equal(await painted(ids.Hal), true);
    await expectToast(app, 'Returned to your home person: Hal');
    await app.fill('#search', '');
    await app.run(() => { peopleListView.filter = ''; });
  });
}

test('a person already shown is centred without switching anything', async () => {
  const ids = await twoFamilies();
  await app.run(() => { $('toast').textContent = ''; });
  await app.type('#search', 'Kit');
  await app.press('Enter');
  assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
  assert.deepEqual(await app.run(() => [persons.get(focus).name, persons.get(selected).name, $('toast').textContent]),
    ['Hal', 'Kit', '']);
  const s = await screenOf(app, ids.Kit);
  const centre = await app.run(() => ({ x: w / 2, y: h / 2 + 38 }));
  assert.ok(Math.abs(s.x - centre.x) < 1 && Math.abs(s.y - centre.y) < 1, JSON.stringify([s, centre]));
  await app.fill('#search', '');
});

// [case, setting before, the person whose panel is shown, the relative's link, what the scope becomes]
const scopeCases = [
  ['a grandparent beyond the generation slider', { steps: 1, descendants: true }, 'Pam', 'Gus',
    { steps: 2, descendants: true }],
  ['a child while only ancestors are shown', { steps: 'all', descendants: false }, 'Hal', 'Kit',
    { steps: 'all', descendants: true }],
];

for (const [what, before, from, link, after] of scopeCases) {
  test(`a relative's link in the panel widens the scope to show them: ${what}`, async () => {
    const ids = await twoFamilies();
    if (!before.descendants) await app.page.locator('#showDescendants').uncheck();
    if (before.steps !== 'all') await app.page.locator('#generationRange').fill(String(before.steps));
    assert.equal(await app.run(id => displayed().includes(id), ids[link]), false);
    await app.call('selectPerson', ids[from]);
    await app.page.locator('#sideBody a.pp-link', { hasText: link }).click();
    assert.equal(await app.eval('selected'), ids[link]);
    assert.equal(await app.run(id => displayed().includes(id), ids[link]), true);
    assert.deepEqual(await app.run(() => [generationDepth >= generationMax ? 'all' : generationDepth, includeDescendants]),
      [after.steps, after.descendants]);
    assert.equal(await app.textContent('#generationNumber'), after.steps === 'all' ? 'All' : String(after.steps));
    await expectToast(app, `Showing more of the family to include ${link}`);
    assert.equal(await painted(ids[link]), true);
    // The keyboard is on the relative's name, where the panel now starts.
    assert.deepEqual(await app.run(() => [document.activeElement.tagName, document.activeElement.textContent]), ['H2', link]);
    await app.page.locator('#showDescendants').check();
  });
}

const makeHomeRoutes = [
  ['the person panel', async id => {
    await app.call('selectPerson', id);
    await panelButton(app, 'Make home person').click();
  }],
  ['the family wheel', async id => {
    await dblclickOrb(app, id);
    await app.page.locator('#orbMenu button', { hasText: 'Make home person' }).click();
  }],
];

for (const [route, make] of makeHomeRoutes) {
  test(`"Make home person" in ${route}: Home / Root then returns to that person, who is marked as home`, async () => {
    const ids = await twoFamilies();
    // Bea's family is shown through the search first, so that her orb can be double-clicked.
    await app.type('#search', 'Bea');
    await app.press('Enter');
    await app.fill('#search', '');
    await make(ids.Bea);
    await expectToast(app, 'Bea is now the home person.');
    assert.deepEqual(await app.run(() => [persons.get(rootPersonId).name, persons.get(focus).name,
      persons.get(selected).name]), ['Bea', 'Bea', 'Bea']);
    assert.equal(await app.textContent('#sideBody .pp-home'), '⌂ Home person');
    assert.equal(await panelButton(app, 'Make home person').count(), 0);
    assert.equal(await app.run(() => $('orbMenu').classList.contains('hidden')), true);
    // Away and back: Home / Root now leads to Bea's family.
    await app.call('showPerson', ids.Kit);
    assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
    await expectToast(app, 'Showing the family group of Kit · Home / Root returns to Bea');
    await app.click('#rootBtn');
    await expectToast(app, 'Returned to your home person: Bea');
    assert.deepEqual(await shownNames(), ['Bea', 'Bix', 'Bo']);
    // The wheel of the home person names them as such and offers nothing to press for it.
    await dblclickOrb(app, ids.Bea);
    assert.equal(await app.textContent('#orbMenu .orb-wheel-home'), '⌂ Home person');
    assert.equal(await app.page.locator('#orbMenu button.orb-wheel-home').count(), 0);
    await app.press('Escape');
  });
}

test('"Make home person" for someone of a family group not on screen shows that group around them', async () => {
  const ids = await twoFamilies();
  await app.call('selectPerson', ids.Bix);
  await panelButton(app, 'Make home person').click();
  await expectToast(app, 'Bix is now the home person.');
  assert.deepEqual(await shownNames(), ['Bea', 'Bix', 'Bo']);
  assert.equal(await painted(ids.Bix), true);
  assert.equal(await app.run(() => persons.get(rootPersonId).name), 'Bix');
});

const VIK = ['0 HEAD', '1 CHAR UTF-8', '0 @I1@ INDI', '1 NAME Ines /Vik/', '1 SEX F', '0 @I2@ INDI', '1 NAME Odd /Vik/',
  '1 SEX M', '0 @I3@ INDI', '1 NAME Ulf /Vik/', '0 @F1@ FAM', '1 HUSB @I2@', '1 WIFE @I1@', '1 CHIL @I3@', '0 TRLR', ''].join('\n');

test('an import into a tree that has people shows the imported family; Home / Root brings the old one back', async () => {
  await acceptAdvisory(app);
  const ids = await twoFamilies();
  await importText(app, VIK);
  await app.frames(2);
  assert.deepEqual(await shownNames(), ['Ines Vik', 'Odd Vik', 'Ulf Vik']);
  assert.deepEqual(await app.run(() => [$('nodeCount').textContent, $('totalCount').textContent, $('branchTitle').textContent,
    persons.get(rootPersonId).name]), ['3', '11', 'Ines Vik', 'Hal']);
  const imported = await app.run(() => [...persons.values()].filter(p => p.name.endsWith('Vik')).map(p => p.id));
  for (const id of imported) assert.equal(await painted(id), true, id);
  assert.equal(await app.run(() => hitNodes.some(n => persons.get(n.id).name === 'Hal')), false);
  await app.click('#rootBtn');
  assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
  assert.equal(await painted(ids.Hal), true);
});

// Four generations from the top: the first person of the file is the eldest, so the imported family lies
// below them, where the command bar is.
function generations() {
  const lines = ['0 HEAD', '1 CHAR UTF-8'];
  const names = ['Aud', 'Tor', 'Eir', 'Vali', 'Sif', 'Brage', 'Idun', 'Njord', 'Frey', 'Saga'];
  names.forEach((name, i) => lines.push(`0 @I${i}@ INDI`, `1 NAME ${name} /Lunde/`, `1 SEX ${i % 2 ? 'F' : 'M'}`));
  // Aud + Tor → Eir, Vali; Eir + Sif → Brage, Idun; Brage + Njord → Frey, Saga.
  for (const [f, a, b, ...kids] of [[1, 0, 1, 2, 3], [2, 2, 4, 5, 6], [3, 5, 7, 8, 9]]) {
    lines.push(`0 @F${f}@ FAM`, `1 HUSB @I${a}@`, `1 WIFE @I${b}@`, ...kids.map(k => `1 CHIL @I${k}@`));
  }
  return [...lines, '0 TRLR', ''].join('\n');
}

// [window width, height]
for (const [width, height] of [[1366, 768], [600, 800]]) {
  test(`at ${width}×${height}: an imported family is in sight whole; the keyboard reaches the other family and home`, async () => {
    await app.page.setViewportSize({ width, height });
    try {
      await acceptAdvisory(app);
      const ids = await twoFamilies();
      await importText(app, generations());
      await app.frames(2);
      const lunde = await app.run(() => [...persons.values()].filter(p => p.name.endsWith('Lunde')).map(p => p.id));
      assert.equal(lunde.length, 10);
      assert.deepEqual(await app.run(() => [persons.get(rootPersonId).name, edges.length]), ['Hal', 7 + 15]);
      assert.equal((await shownNames()).filter(n => n.endsWith('Lunde')).length, 10);
      assert.deepEqual(await app.run(ids => ids.map(id => sameFamilyGroup(ids[0], id)), lunde), lunde.map(() => true));
      for (const id of lunde) assert.equal(await painted(id), true, await app.run(id => persons.get(id).name, id));
      // The list by the P key on the graph, a name typed, Enter: Bo's family.
      await app.page.locator('#tree').focus();
      await app.page.keyboard.press('p');
      await app.page.locator('#plGrid').waitFor();
      await app.page.keyboard.type('bix');
      await app.page.keyboard.press('Enter');
      assert.deepEqual(await shownNames(), ['Bea', 'Bix', 'Bo']);
      if (width < 750) {
        // The panel lies over the graph in a narrow window; closed, it leaves the family in sight.
        assert.equal(await app.run(() => $('side').classList.contains('open')), true);
        await app.click('#sideClose');
        await app.page.waitForTimeout(400);
      }
      for (const name of ['Bo', 'Bea', 'Bix']) assert.equal(await painted(ids[name]), true, name);
      // The Home key on the graph returns to Hal's family.
      await app.page.locator('#tree').focus();
      await app.page.keyboard.press('Home');
      assert.deepEqual(await shownNames(), ['Ged', 'Gus', 'Hal', 'Kit', 'Pam']);
      assert.equal(await painted(ids.Hal), true);
    } finally {
      await app.page.setViewportSize({ width: 1280, height: 800 });
    }
  });
}
