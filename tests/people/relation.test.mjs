// "How are these two related?": the relation in words over a made family (cousins of several degrees and
// removals, half relations, in-laws, a cousin marriage that gives two lines, siblings linked without
// parents, no relation), its common ancestors and path, the panel and wheel entry points through real
// input, the path drawn on the graph and cleared.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { screenOf, pagePoint } from '../graph/helpers.mjs';
import { expectToast, dialogTitle, panelButton, showPerson } from './people.mjs';

const app = useApp();

// Karl had Per and Lena with Maria, and Olof with Greta. Per and Ida: Anna, Jon, Kim (sex not recorded).
// Lena and Sven: Erik. Olof and Eva: Nils. Anna and Bo: Tova; Tova: Ulf. Erik and Sara: Lisa. Jon married
// Lisa, his first cousin once removed: Pia. Ada and Ben are linked as siblings with no parents; Ada: Cleo.
// Stranger stands alone; Far and Farkid are a family of their own.
const PEOPLE = [['Karl', 'M'], ['Maria', 'F'], ['Greta', 'F'], ['Per', 'M'], ['Lena', 'F'], ['Olof', 'M'], ['Ida', 'F'],
  ['Sven', 'M'], ['Eva', 'F'], ['Anna', 'F'], ['Jon', 'M'], ['Kim', ''], ['Erik', 'M'], ['Nils', 'M'], ['Bo', 'M'],
  ['Tova', 'F'], ['Sara', 'F'], ['Lisa', 'F'], ['Ulf', 'M'], ['Pia', 'F'], ['Ada', 'F'], ['Ben', 'M'], ['Cleo', 'F'],
  ['Stranger', 'M'], ['Far', 'M'], ['Farkid', 'F']].map(([name, sex]) => ({ name, sex }));
const children = (parents, kids) => parents.flatMap(p => kids.map(k => [p, k, 'parent']));
const LINKS = [
  ['Karl', 'Maria', 'spouse'], ['Karl', 'Greta', 'spouse'], ...children(['Karl', 'Maria'], ['Per', 'Lena']),
  ...children(['Karl', 'Greta'], ['Olof']), ['Per', 'Ida', 'spouse'], ...children(['Per', 'Ida'], ['Anna', 'Jon', 'Kim']),
  ['Lena', 'Sven', 'spouse'], ...children(['Lena', 'Sven'], ['Erik']), ['Olof', 'Eva', 'spouse'],
  ...children(['Olof', 'Eva'], ['Nils']), ['Anna', 'Bo', 'spouse'], ...children(['Anna', 'Bo'], ['Tova']),
  ['Tova', 'Ulf', 'parent'], ['Erik', 'Sara', 'spouse'], ...children(['Erik', 'Sara'], ['Lisa']),
  ['Jon', 'Lisa', 'spouse'], ...children(['Jon', 'Lisa'], ['Pia']), ['Ada', 'Ben', 'sibling'], ['Ada', 'Cleo', 'parent'],
  ['Far', 'Farkid', 'parent'],
];

let ids = null;
async function family() {
  ids = await app.build(PEOPLE, LINKS);
  await app.run(ids => { rootPersonId = focus = selected = ids.Anna; update(); }, ids);
  return ids;
}

// What the relation of a to b says: each line's sentence and its common ancestors by name.
function relation(a, b) {
  return app.run(([a, b]) => {
    const rel = kinRelation(a, b);
    const name = id => persons.get(id).name;
    return rel.lines.map(line => [kinSentence(rel, line).sentence, line.ancestors.map(name)]);
  }, [ids[a], ids[b]]);
}

test('the relation of two people in words, with their nearest common ancestors', async () => {
  await family();
  const cases = [
    // cousins of several degrees and removals
    ['Anna', 'Erik', 'Anna is the first cousin of Erik', ['Karl', 'Maria']],
    ['Tova', 'Erik', 'Tova is the first cousin once removed of Erik', ['Karl', 'Maria']],
    ['Erik', 'Tova', 'Erik is the first cousin once removed of Tova', ['Karl', 'Maria']],
    ['Ulf', 'Erik', 'Ulf is the first cousin twice removed of Erik', ['Karl', 'Maria']],
    ['Tova', 'Lisa', 'Tova is the second cousin of Lisa', ['Karl', 'Maria']],
    ['Ulf', 'Lisa', 'Ulf is the second cousin once removed of Lisa', ['Karl', 'Maria']],
    ['Kim', 'Erik', 'Kim is the first cousin of Erik', ['Karl', 'Maria']],
    // half relations: Per and Olof share only Karl
    ['Per', 'Olof', 'Per is the half-brother of Olof', ['Karl']],
    ['Olof', 'Anna', 'Olof is the half-uncle of Anna', ['Karl']],
    ['Anna', 'Nils', 'Anna is the half first cousin of Nils', ['Karl']],
    ['Tova', 'Nils', 'Tova is the half first cousin once removed of Nils', ['Karl']],
    // siblings, aunts and nephews, direct lines, with the sex where known
    ['Per', 'Lena', 'Per is the brother of Lena', ['Karl', 'Maria']],
    ['Erik', 'Per', 'Erik is the nephew of Per', ['Karl', 'Maria']],
    ['Lena', 'Tova', 'Lena is the great-aunt of Tova', ['Karl', 'Maria']],
    ['Kim', 'Lena', 'Kim is the niece or nephew of Lena', ['Karl', 'Maria']],
    ['Kim', 'Per', 'Kim is the child of Per', ['Per']],
    ['Per', 'Kim', 'Per is the father of Kim', ['Per']],
    ['Karl', 'Anna', 'Karl is the grandfather of Anna', ['Karl']],
    ['Maria', 'Tova', 'Maria is the great-grandmother of Tova', ['Maria']],
    ['Karl', 'Ulf', 'Karl is the great-great-grandfather of Ulf', ['Karl']],
    ['Ulf', 'Maria', 'Ulf is the great-great-grandson of Maria', ['Maria']],
    // siblings linked without parents count as sharing a pair of parents
    ['Ada', 'Ben', 'Ada is the sister of Ben', []],
    ['Ben', 'Cleo', 'Ben is the uncle of Cleo', []],
    // through one marriage
    ['Ida', 'Per', 'Ida is the wife of Per', []],
    ['Ida', 'Lena', 'Ida is the sister-in-law of Lena', ['Karl', 'Maria']],
    ['Lena', 'Ida', 'Lena is the sister-in-law of Ida', ['Karl', 'Maria']],
    ['Karl', 'Ida', 'Karl is the father-in-law of Ida', ['Karl']],
    ['Ida', 'Karl', 'Ida is the daughter-in-law of Karl', ['Karl']],
    ['Greta', 'Per', 'Greta is the stepmother of Per', ['Karl']],
    ['Per', 'Greta', 'Per is the stepson of Greta', ['Karl']],
    ['Sven', 'Anna', 'Sven is the husband of Anna’s aunt', ['Karl', 'Maria']],
    ['Anna', 'Sven', 'Anna is the niece of Sven’s wife', ['Karl', 'Maria']],
  ];
  for (const [a, b, sentence, ancestors] of cases)
    assert.deepEqual(await relation(a, b), [[sentence, ancestors]], `${a} → ${b}`);
});

test('a cousin marriage gives two lines of descent; spouses who are also kin get both', async () => {
  await family();
  assert.deepEqual(await relation('Pia', 'Anna'), [
    ['Pia is the niece of Anna', ['Per', 'Ida']],
    ['Pia is the first cousin twice removed of Anna', ['Karl', 'Maria']]]);
  assert.deepEqual(await relation('Jon', 'Lisa'), [
    ['Jon is the husband of Lisa', []],
    ['Jon is the first cousin once removed of Lisa', ['Karl', 'Maria']]]);
});

test('no relation: another family, or linked only through two marriages', async () => {
  await family();
  for (const [a, b] of [['Stranger', 'Anna'], ['Ida', 'Sven'], ['Far', 'Ulf'], ['Cleo', 'Karl']])
    assert.deepEqual(await relation(a, b), [], `${a} → ${b}`);
  assert.deepEqual(await app.run(id => kinRelation(id, id).lines, ids.Anna), []);
});

test('the path runs from the first person up to the branching point and down to the second', async () => {
  await family();
  const path = (a, b) => app.run(([a, b]) => {
    const name = id => persons.get(id).name;
    const line = kinRelation(a, b).lines[0];
    return { people: line.path.people.map(name), links: line.path.links.map(([x, y, t]) => `${name(x)} ${t} ${name(y)}`) };
  }, [ids[a], ids[b]]);
  assert.deepEqual(await path('Ulf', 'Lisa'), {
    people: ['Ulf', 'Tova', 'Anna', 'Per', 'Karl', 'Maria', 'Lena', 'Erik', 'Lisa'],
    links: ['Tova parent Ulf', 'Anna parent Tova', 'Per parent Anna', 'Erik parent Lisa', 'Lena parent Erik',
      'Karl parent Per', 'Karl parent Lena', 'Maria parent Per', 'Maria parent Lena', 'Karl spouse Maria'],
  });
  assert.deepEqual(await path('Ben', 'Cleo'), { people: ['Ben', 'Ada', 'Cleo'], links: ['Ada parent Cleo', 'Ben sibling Ada'] });
  assert.deepEqual(await path('Anna', 'Sven'), {
    people: ['Anna', 'Per', 'Karl', 'Maria', 'Lena', 'Sven'],
    links: ['Per parent Anna', 'Karl parent Per', 'Karl parent Lena', 'Maria parent Per', 'Maria parent Lena',
      'Karl spouse Maria', 'Lena spouse Sven'],
  });
});

// Gold pixels of the path's colour on the graph canvas.
const goldPixels = () => app.run(() => {
  renderNeeded = true;
  draw();
  const c = $('tree'), data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (Math.abs(data[i] - 255) < 14 && Math.abs(data[i + 1] - 211) < 14 && Math.abs(data[i + 2] - 110) < 14) n++;
  }
  return n;
});

const cardText = () => app.run(() => $('relationCard').classList.contains('hidden') ? null
  : [...$('relationBody').querySelectorAll('.relation-answer, .relation-ancestors, .relation-note')].map(p => p.textContent));

async function pickInDialog(text, choose) {
  await app.page.locator('#klnRelationPickInput').waitFor();
  await app.type('#klnRelationPickInput', text);
  await app.page.locator('#klnRelationPickChoices .kln-profile-result', { hasText: choose }).first().click();
  await app.click('#modalSave');
}

test('from the person panel: picking the second person shows the relation and draws the path until closed', async () => {
  await family();
  await app.run(() => applyFamilyScope('connected', true));
  await showPerson(app, ids.Ulf);
  const before = await goldPixels();
  await panelButton(app, 'How related?').click();
  assert.equal(await dialogTitle(app), 'How are these two related?');
  // The first person is never offered.
  await app.type('#klnRelationPickInput', 'Ulf');
  assert.equal(await app.page.locator('#klnRelationPickChoices .kln-profile-result').count(), 0);
  await app.fill('#klnRelationPickInput', '');
  await app.click('#modalSave');
  await expectToast(app, 'Choose a matching existing profile first.');
  await pickInDialog('Lis', 'Lisa');
  assert.deepEqual(await cardText(), ['Ulf is the second cousin once removed of Lisa', 'Nearest common ancestors: Karl and Maria']);
  assert.deepEqual(await app.run(() => [...$('relationBody').querySelectorAll('.relation-step')].map(b => b.textContent)),
    ['Ulf', 'Tova', 'Anna', 'Per', 'Karl', 'Maria', 'Lena', 'Erik', 'Lisa']);
  // Every person of the path is painted on the canvas, clear of the card and the command bar.
  await app.frames(2);
  const placed = await app.run(() => {
    const card = $('relationCard').getBoundingClientRect(), graph = $('tree').getBoundingClientRect();
    const bar = $('commandBar').getBoundingClientRect();
    return relationView.people.map(id => {
      const n = hitNodes.find(e => e.id === id);
      return !!n && n.x > 0 && n.y > 0 && n.x < card.left - graph.left && n.y < bar.top - graph.top;
    });
  });
  assert.deepEqual(placed, placed.map(() => true));
  const shown = await goldPixels();
  assert.ok(shown > before + 400, `gold pixels ${before} → ${shown}`);
  await app.page.screenshot({ path: 'build/screens/relation-path.png' });
  // A step of the path selects that person; the card stays.
  await app.page.locator('#relationBody .relation-step', { hasText: 'Karl' }).click();
  assert.equal(await app.eval('selected'), ids.Karl);
  await app.click('#relationClose');
  assert.equal(await cardText(), null);
  assert.equal(await app.eval('relationView'), null);
  assert.ok(await goldPixels() < before + 50, 'the path is cleared');
});

test('with the keyboard only: the panel button, the search, Enter on a result, Escape to close', async () => {
  await family();
  await showPerson(app, ids.Anna);
  await panelButton(app, 'How related?').focus();
  await app.press('Enter');
  await app.page.locator('#klnRelationPickInput').waitFor();
  assert.equal(await app.run(() => document.activeElement.id), 'klnRelationPickInput');
  await app.page.keyboard.type('Nils');
  await app.press('Tab');
  assert.equal(await app.run(() => document.activeElement.textContent.startsWith('Nils')), true);
  await app.press('Enter');
  assert.deepEqual(await cardText(), ['Anna is the half first cousin of Nils', 'Nearest common ancestor: Karl']);
  assert.equal(await app.run(() => $('relationCard').contains(document.activeElement)), true);
  await app.press('Escape');
  assert.equal(await cardText(), null);
  assert.equal(await app.eval('relationView'), null);
  assert.equal(await app.run(() => document.activeElement.textContent), 'How related?');
});

test('the card: pedigree collapse, the other way round, another person, no relation', async () => {
  await family();
  assert.equal(await app.call('showRelation', ids.Pia, ids.Anna), true);
  assert.deepEqual(await cardText(), [
    'Related through 2 lines of descent (pedigree collapse): niece, first cousin twice removed.',
    'Pia is the niece of Anna', 'Nearest common ancestors: Per and Ida',
    'Pia is the first cousin twice removed of Anna', 'Nearest common ancestors: Karl and Maria']);
  // Both lines are drawn.
  assert.deepEqual(await app.run(names => relationView.people.map(id => persons.get(id).name).sort(), null),
    ['Anna', 'Erik', 'Ida', 'Jon', 'Karl', 'Lena', 'Lisa', 'Maria', 'Per', 'Pia']);
  await app.page.locator('#relationBody button', { hasText: 'Ask the other way round' }).click();
  assert.deepEqual((await cardText()).slice(1, 2), ['Anna is the aunt of Pia']);
  await app.page.locator('#relationBody button', { hasText: 'Choose another person' }).click();
  await pickInDialog('Stra', 'Stranger');
  assert.deepEqual(await cardText(), ['No relation found',
    'Anna and Stranger share no ancestor on record and are not linked through one marriage.']);
  assert.deepEqual(await app.eval('relationView.people'), []);
  await app.click('#relationClose');
});

test('the path is brought on screen: hidden generations are shown, another family is switched to', async () => {
  await family();
  await app.page.locator('#generationRange').fill('1');
  assert.equal(await app.run(id => displayed().includes(id), ids.Lisa), false);
  await app.call('showRelation', ids.Anna, ids.Lisa);
  assert.deepEqual(await app.run(() => relationView.people.filter(id => !displayed().includes(id))), []);
  assert.equal(await app.run(() => $('generationNumber').textContent), 'All');
  await app.call('showRelation', ids.Far, ids.Farkid);
  await expectToast(app, 'Showing the family of Far to draw the path.');
  assert.deepEqual(await app.run(() => [rootPersonId, relationView.people.every(id => displayed().includes(id))]), [ids.Far, true]);
  await app.click('#relationClose');
});

test('an edit under an open card finds the relation again; a removed person closes it', async () => {
  await family();
  await app.call('showRelation', ids.Ida, ids.Lena);
  assert.deepEqual((await cardText())[0], 'Ida is the sister-in-law of Lena');
  await app.run(ids => {
    edges = edges.filter(e => !(e.type === 'spouse' && [e.a, e.b].includes(ids.Ida)));
    update();
  }, ids);
  await app.frames(2);
  assert.deepEqual(await cardText(), ['No relation found',
    'Ida and Lena share no ancestor on record and are not linked through one marriage.']);
  await app.run(id => { persons.delete(id); update(); }, ids.Lena);
  await app.frames(2);
  assert.equal(await cardText(), null);
});

test('from the family wheel: its button asks for the second person for the wheel’s person', async () => {
  await family();
  await app.run(() => { setCameraFields({ zoom: 0.5 }); centerCameraOn(selected); });
  let at = null;
  for (let tries = 0; tries < 50; tries++) {
    await app.frames(2);
    const s = await screenOf(app, ids.Erik);
    at = await pagePoint(app, s);
    if (await app.run(([id, s, p]) => document.elementFromPoint(p.x, p.y) === $('tree') && nearest(s.x, s.y) === id, [ids.Erik, s, at])) break;
  }
  await app.page.mouse.dblclick(at.x, at.y);
  await app.page.locator('#orbMenu.radial-open').waitFor();
  await app.run(() => $('orbMenu').getAnimations({ subtree: true }).forEach(a => a.finish()));
  await app.click('.orb-wheel-relation');
  assert.equal(await app.eval('wheelPerson'), null);
  assert.equal(await dialogTitle(app), 'How are these two related?');
  await pickInDialog('Tov', 'Tova');
  assert.deepEqual((await cardText())[0], 'Erik is the first cousin once removed of Tova');
  await app.page.screenshot({ path: 'build/screens/relation-wheel.png' });
  await app.click('#relationClose');
});
