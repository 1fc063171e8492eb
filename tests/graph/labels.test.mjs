// Name labels never print over each other: the home person's and the selected person's come first and
// give way only to each other (the selected one moves below the home one), ordinary names and dates lines
// give way to both, and the navigator map's corner counts as taken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { fixLayout, restoreLayout } from './helpers.mjs';

const app = useApp({ viewport: { width: 1366, height: 768 } });

// Paints a frame and returns every label it painted: {name, rect} in canvas pixels.
async function paintedLabels() {
  return app.run(() => {
    const seen = [];
    const real = klnPaintFullName;
    klnPaintFullName = function (g, name, x, y, opt = {}) {
      const result = real.apply(this, arguments);
      if (result.drawn) seen.push({ name, rect: fullNameLayout(g, name, x, y, opt).rect });
      return result;
    };
    try {
      renderNeeded = true;
      draw();
    } finally {
      klnPaintFullName = real;
    }
    return seen;
  });
}

const overlapping = labels => {
  const out = [];
  for (let i = 0; i < labels.length; i++)
    for (let j = i + 1; j < labels.length; j++) {
      const a = labels[i].rect, b = labels[j].rect;
      if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) out.push(labels[i].name + ' | ' + labels[j].name);
    }
  return out;
};

// [case, people at world points (the first is married to the others), home, selected, others that must be named]
const CASES = [
  ['the home and the selected person at one place', { 'Louis de Bourbon': [0, 0], 'Marie Thérèse de Bourbon': [4, 6] }, 'Louis de Bourbon', 'Marie Thérèse de Bourbon'],
  ['ordinary neighbours with long names', { 'Erik Johan Lindahl': [0, 0], 'Anna Lindahl': [90, 10], 'Olof Lindahl': [-400, 0] }, 'Olof Lindahl', 'Olof Lindahl'],
  ['the home person\'s spouse beside them', { 'Anders Lindqvist': [0, 0], 'Brita Eriksdotter': [70, 0] }, 'Anders Lindqvist', 'Anders Lindqvist',
    ['Brita Eriksdotter']],
];

for (const [what, points, home, chosen, named = []] of CASES) {
  test(`labels do not overlap: ${what}`, async () => {
    const names = Object.keys(points);
    const ids = await app.build(names.map(name => ({ name, birth: '1 JAN 1700', death: '2 FEB 1760' })),
      names.slice(1).map(n => [names[0], n, 'spouse']));
    await fixLayout(app, ids, Object.fromEntries(Object.entries(points).map(([k, [x, y]]) => [k, [x, y, 0, 0]])));
    try {
      await app.run(([home, chosen]) => { rootPersonId = focus = home; selected = chosen; setCameraFields({ zoom: 1, shiftX: 0, shiftY: 0 }); },
        [ids[home], ids[chosen]]);
      const labels = await paintedLabels();
      assert.deepEqual(overlapping(labels), []);
      // The home and the selected person's names are painted whatever else is there.
      for (const name of new Set([home, chosen, ...named])) assert.ok(labels.some(l => l.name === name), name);
    } finally {
      await restoreLayout(app);
    }
  });
}

test('no ordinary name is painted in the navigator map\'s corner', async () => {
  const names = Array.from({ length: 20 }, (_, i) => 'Person Number ' + (i + 1));
  const ids = await app.build(names, names.slice(1).map(n => [names[0], n, 'parent']));
  await fixLayout(app, ids, Object.fromEntries(names.map((n, i) => [n, [(i % 5) * 260, Math.floor(i / 5) * 200, 0, i ? 1 : 0]])));
  try {
    await app.run(() => { refreshGenerationControls(true); setCameraFields({ zoom: 1, shiftX: 0, shiftY: 0 }); renderNeeded = true; draw(); });
    // The navigator shows for this many people; the people stand all over the graph, under it too.
    await app.page.locator('#mapWidget').waitFor();
    const map = await app.run(() => { const b = graphBoxOf($('mapWidget')); return { x0: b.left, y0: b.top, x1: b.right, y1: b.bottom }; });
    const labels = await paintedLabels();
    const home = await app.run(() => persons.get(activeRootPersonId()).name);
    const under = labels.filter(l => l.name !== home && l.rect.x0 < map.x1 && map.x0 < l.rect.x1 && l.rect.y0 < map.y1 && map.y0 < l.rect.y1);
    assert.deepEqual(under.map(l => l.name), []);
    assert.ok(labels.length > 3);
  } finally {
    await restoreLayout(app);
  }
});
