// The header lines, the command bar, the status line and the navigator map lie over the graph: a fit
// (after "Reset orb positions") and a new relative never put an orb under them, and a fit uses the room
// between them. Real files through the file input, real clicks, at 1366×768, 1920×1080 and 600×800.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, importText, SHARED_GEDCOM } from '../gedcom/helpers.mjs';
import { panelButton, showPerson } from '../people/people.mjs';
import { pagePoint } from './helpers.mjs';

const app = useApp({
  viewport: { width: 1366, height: 768 },
  setup: acceptAdvisory,
});

const WINDOWS = [[1366, 768], [1920, 1080], [600, 800]];
const SAMPLE = { path: 'examples/lindqvist-family.ged' };
const BOURBON = { path: '../shared/gedcom/bourbon.ged' };

// What lies over the canvas, in canvas pixels, measured from the page: the lines of the graph header,
// the command bar, the status line and the navigator when shown.
const coverings = () => app.run(() => {
  const g = $('tree').getBoundingClientRect();
  const boxes = [];
  for (const el of document.querySelectorAll('.graph-title, .graph-sub, .graph-counts, #commandBar, #statusMsg, #mapWidget')) {
    if (!el.getClientRects().length) continue;
    const r = el.getBoundingClientRect();
    boxes.push({ what: el.id || el.className, left: r.left - g.left, top: r.top - g.top, right: r.right - g.left, bottom: r.bottom - g.top });
  }
  return boxes;
});

// Every displayed person's orb as the last frame painted it: {name, x, y, r} (r the orb's own radius).
async function paintedOrbs() {
  await app.run(() => { renderNeeded = true; draw(); });
  await app.frames(1);
  return app.run(() => {
    const hits = new Map(hitNodes.map(n => [n.id, n]));
    return displayed().map(id => {
      const n = hits.get(id);
      const r = n ? (displayed().length > 1100 ? n.r - 2 : n.r - Math.min(24, 10 * n.scale)) : 0;
      return { name: persons.get(id).name, painted: !!n, x: n && n.x, y: n && n.y, r: Math.max(1, r) };
    });
  });
}

const overlaps = (o, b) => o.x + o.r > b.left && o.x - o.r < b.right && o.y + o.r > b.top && o.y - o.r < b.bottom;

// The orbs that are not painted, lie outside the canvas or under something covering it.
async function hiddenOrbs() {
  const boxes = await coverings();
  const size = await app.run(() => ({ w, h }));
  const out = [];
  for (const o of await paintedOrbs()) {
    if (!o.painted || o.x - o.r < 0 || o.x + o.r > size.w || o.y - o.r < 0 || o.y + o.r > size.h) out.push(o.name + ' off the canvas');
    else for (const b of boxes) if (overlaps(o, b)) out.push(`${o.name} under ${b.what}`);
  }
  return out;
}

async function resetPositions() {
  await app.click('#toolsBtn');
  app.answer(true);
  await app.page.locator('#modalLayer button', { hasText: 'Reset orb positions (2D + 3D)' }).click();
  await app.page.waitForFunction(() => $('toast').textContent.startsWith('Reset and re-arranged'));
}

async function importFile(file) {
  await app.run(() => { persons.clear(); edges.length = 0; focus = selected = rootPersonId = null; update(); });
  const toast = await importText(app, file);
  assert.match(toast, /^Imported/);
}

// [file, name, view]
const FITS = [[SAMPLE, 'the sample family', '2D'], [SAMPLE, 'the sample family', '3D'], [BOURBON, 'bourbon', '3D']];

for (const [width, height] of WINDOWS) {
  for (const [file, name, view] of FITS) {
    test(`at ${width}×${height}, ${name} in ${view}: a reset of positions fits everyone between the header lines and the command bar, filling that room`, async () => {
      await app.page.setViewportSize({ width, height });
      await importFile(file);
      await app.click(view === '3D' ? '#mode3' : '#mode2');
      await resetPositions();
      assert.deepEqual(await hiddenOrbs(), []);
      // The fitted picture reaches across most of the free room in one direction or the other: no empty
      // band is left at the top while the bottom is cut.
      const orbs = (await paintedOrbs()).filter(o => o.painted);
      const boxes = await coverings();
      const top = Math.max(...boxes.filter(b => b.top < 200).map(b => b.bottom));
      const bottom = Math.min(...boxes.filter(b => b.what === 'commandBar' || b.what === 'statusMsg').map(b => b.top));
      const spanY = Math.max(...orbs.map(o => o.y + o.r)) - Math.min(...orbs.map(o => o.y - o.r));
      const spanX = Math.max(...orbs.map(o => o.x + o.r)) - Math.min(...orbs.map(o => o.x - o.r));
      const wide = await app.run(() => w);
      assert.ok(spanY / (bottom - top) > 0.6 || spanX / wide > 0.6, JSON.stringify({ spanY, spanX, top, bottom, wide }));
      await app.click('#mode2');
    });
  }

  test(`at ${width}×${height}: a child added from the panel to someone just above the command bar is placed in sight`, async () => {
    await app.page.setViewportSize({ width, height });
    const ids = await app.build(['Ada Low', 'Ben Low'], [['Ada Low', 'Ben Low', 'spouse']]);
    await app.run(() => { fitGraph(); });
    // Ada stands just above the command bar: her child would come 310 units (at this zoom, far) below.
    const bar = (await coverings()).find(b => b.what === 'commandBar');
    await app.run(([id, y]) => {
      const s = positionNodes(displayed()).get(id);
      setCameraFields({ shiftY: shiftY + y - s.y });
      draw();
    }, [ids['Ada Low'], bar.top - 60]);
    await showPerson(app, ids['Ada Low']);
    await panelButton(app, '+ Child').click();
    await app.fill('#quickChildName', 'Cal Low');
    await app.click('#modalSave');
    if (await app.run(() => $('side').classList.contains('open'))) {
      await app.click('#sideClose');
      await app.page.waitForFunction(() => $('side').getBoundingClientRect().left >= innerWidth - 1);
    }
    assert.deepEqual(await hiddenOrbs(), []);
    // The child's orb takes the pointer: a click there selects the child.
    const child = await app.run(() => [...persons.entries()].find(([, p]) => p.name === 'Cal Low')[0]);
    const at = await app.run(id => hitNodes.find(n => n.id === id), child);
    const page = await pagePoint(app, at);
    await app.page.mouse.click(page.x, page.y);
    await app.page.waitForFunction(id => selected === id, child);
  });
}

test('a new tree from a large file opens on its home person with their parents, spouses and children in sight, named', async () => {
  await app.page.setViewportSize({ width: 1366, height: 768 });
  await importFile({ path: '../shared/gedcom/royal92.ged' });
  await app.frames(2);
  const seen = await app.run(() => {
    const painted = [];
    const real = klnPaintFullName;
    klnPaintFullName = (g, name, x, y, opt) => { const r = real(g, name, x, y, opt); if (r.drawn) painted.push(name); return r; };
    try { renderNeeded = true; draw(); } finally { klnPaintFullName = real; }
    const home = activeRootPersonId();
    const family = nearFamily(home);
    return { shown: displayed().length, home: persons.get(home).name, family: family.map(id => persons.get(id).name),
      painted, hits: family.filter(id => hitNodes.some(n => n.id === id)).length };
  });
  assert.ok(seen.shown > 1100, 'the dense overview');
  assert.ok(seen.family.length > 3, seen.family.join(', '));
  assert.equal(seen.hits, seen.family.length, 'everyone of the family is painted on the canvas');
  const hidden = (await hiddenOrbs()).filter(line => seen.family.some(name => line.startsWith(name + ' ')));
  assert.deepEqual(hidden, []);
  assert.ok(seen.painted.includes(seen.home));
  // Names that would print over another give way; most of the family is named.
  const named = seen.family.filter(name => seen.painted.includes(name));
  assert.ok(named.length >= seen.family.length / 2, `named: ${named.join(', ')} of ${seen.family.join(', ')}`);
});
