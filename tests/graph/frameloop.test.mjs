// The frame loop on a stopped clock: the page's animation frames run only inside app.tick, 16 ms apart, so
// speeds per second and delays are exact whatever the machine. Smooth keyboard panning (its speeds, the glide
// to a stop, where it is off) and the timed repaints that keep the lights moving.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { fixLayout, restoreLayout, camera, setCamera } from './helpers.mjs';

const app = useApp({ setup: app => app.pauseClock() });

const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} is not within ${eps} of ${b}`);
const velocity = () => app.run(() => [graphNavX, graphNavY]);

// Ann and Bob with their children Cy and Dee on a fixed grid, Ann the home person.
async function family() {
  const ids = await app.build(['Ann', 'Bob', 'Cy', 'Dee'],
    [['Ann', 'Bob', 'spouse'], ['Ann', 'Cy', 'parent'], ['Bob', 'Cy', 'parent'], ['Ann', 'Dee', 'parent'], ['Bob', 'Dee', 'parent']]);
  await fixLayout(app, ids, { Ann: [-200, -150, 0], Bob: [200, -150, 0], Cy: [-200, 250, 40], Dee: [200, 250, 40] });
  await app.run(ids => { rootPersonId = focus = selected = ids.Ann; update(); }, ids);
  await app.tick(600);
  return ids;
}

// Focuses the graph as a click on empty space would.
async function focusGraph() {
  const box = await app.page.locator('#tree').boundingBox();
  await app.page.mouse.click(box.x + 30, box.y + 300);
}

// Holds `keys` down for `ms` of page time, then releases them.
async function hold(keys, ms) {
  for (const k of keys) await app.page.keyboard.down(k);
  try {
    await app.tick(ms);
  } finally {
    for (const k of [...keys].reverse()) await app.page.keyboard.up(k);
  }
}

test('holding D and W pans diagonally at 500 pixels per second in total, not 707', async () => {
  await family();
  try {
    await focusGraph();
    await setCamera(app, { zoom: 0.6, shiftX: 0, shiftY: 0 });
    await app.page.keyboard.down('d');
    await app.page.keyboard.down('w');
    try {
      await app.tick(1200);
      const v = await velocity();
      near(Math.hypot(v[0], v[1]), 500, 0.01, 'speed');
      near(v[0], -500 / Math.SQRT2, 0.01, 'right moves the picture left');
      near(v[1], 500 / Math.SQRT2, 0.01, 'up moves the picture down');
      const a = await camera(app);
      await app.tick(480);
      const b = await camera(app);
      near(b.shiftX - a.shiftX, -0.48 * 500 / Math.SQRT2, 0.5, 'distance in 480 ms, x');
      near(b.shiftY - a.shiftY, 0.48 * 500 / Math.SQRT2, 0.5, 'distance in 480 ms, y');
      assert.equal(await app.eval('graphNavSaving'), true, 'a pan is under way');
    } finally {
      await app.page.keyboard.up('d');
      await app.page.keyboard.up('w');
    }
    await app.tick(1000);
    assert.deepEqual(await velocity(), [0, 0]);
    assert.equal(await app.eval('graphNavSaving'), false, 'the pan is finished and stored');
  } finally {
    await restoreLayout(app);
  }
});

test('Shift selects the fast speed; a released arrow glides to a stop; in 3D the pivot moves to the view centre', async () => {
  await family();
  await app.call('modeSwitch', true);
  try {
    await setCamera(app, { zoom: 0.6, rotation: 0.3, tilt: 0.2, shiftX: 0, shiftY: 0, target3D: { x: 0, y: 0, z: 0 } });
    await focusGraph();
    await app.page.keyboard.down('Shift');
    await app.page.keyboard.down('ArrowLeft');
    await app.tick(1200);
    near(await app.eval('graphNavX'), 930, 0.01, 'fast speed');
    await app.page.keyboard.up('ArrowLeft');
    await app.page.keyboard.up('Shift');
    const centre = await app.run(() => cameraPlanePoint(w / 2, h / 2 + 38));
    // The velocity decays by e^(−12·dt) a frame: a glide over a few hundred milliseconds, not a jump to a stop.
    await app.tick(16);
    near((await velocity())[0], 930 * Math.exp(-12 * 0.016), 0.01, 'after one frame');
    await app.tick(400);
    assert.ok((await velocity())[0] > 0, 'still gliding after 400 ms');
    await app.tick(400);
    assert.deepEqual(await velocity(), [0, 0], 'stopped within 0.8 s');
    const c = await camera(app);
    assert.deepEqual([c.shiftX, c.shiftY], [0, 0]);
    assert.ok(c.target.x < centre.x, 'the pivot moved with the view');
    assert.equal(await app.run(() => camera3.target3D.x === cameraTarget3D.x), true, 'the camera is kept');
  } finally {
    await app.call('modeSwitch', false);
    await restoreLayout(app);
  }
});

test('typing W into the search field never pans; opening a dialog stops a running pan', async () => {
  await family();
  try {
    await setCamera(app, { zoom: 0.6, shiftX: 0, shiftY: 0 });
    await app.click('#search');
    await hold(['w'], 300);
    assert.equal((await camera(app)).shiftY, 0);
    assert.equal(await app.run(() => $('search').value), 'w');
    await app.fill('#search', '');
    await focusGraph();
    await app.page.keyboard.down('s');
    try {
      await app.tick(300);
      assert.ok((await camera(app)).shiftY < 0, 'S pans');
      await app.run(() => modal('A dialog', '<p>Hello</p>', 'Close', closeModal));
      await app.tick(1000);
      const a = await camera(app);
      await app.tick(300);
      assert.equal((await camera(app)).shiftY, a.shiftY, 'no movement while the dialog is open');
      assert.deepEqual(await velocity(), [0, 0]);
    } finally {
      await app.page.keyboard.up('s');
      await app.run(() => closeModal());
    }
  } finally {
    await restoreLayout(app);
  }
});

// Paints the frame loop makes in `ms` of page time (a paint is a draw() call with renderNeeded set).
const paintsIn = ms => app.run(async ms => {
  let n = 0;
  const real = draw;
  draw = () => { if (renderNeeded) n++; return real(); };
  window.__countPaints = () => { draw = real; return n; };
}, ms).then(() => app.tick(ms)).then(() => app.eval('window.__countPaints()'));

test('timed repaints keep lights moving often in small trees and rarely in very large far views', async () => {
  await app.build(['Ann', 'Bob'], [['Ann', 'Bob', 'parent']]);
  await app.run(() => fitGraph());
  await app.tick(600);
  // More than 42 ms since the last: every third 16 ms frame, 31 times in 1.5 s.
  const small = await paintsIn(1500);
  assert.ok(small >= 30 && small <= 32, `small tree: ${small} paints in 1.5 s`);
  // More than 1,400 orbs painted at a zoom below 0.17: more than 1,100 ms apart, twice in 2.4 s.
  const people = Array.from({ length: 1500 }, (_, i) => 'N' + i);
  await app.build(people, people.slice(1).map(p => ['N0', p, 'parent']));
  await app.run(() => { fitGraph(); setCameraFields({ zoom: Math.min(zoom, 0.1) }); renderNeeded = true; draw(); });
  assert.ok(await app.eval('hitNodes.length') > 1400);
  await app.tick(1200);
  const far = await paintsIn(2400);
  assert.ok(far === 2, `very large far view: ${far} paints in 2.4 s`);
});
