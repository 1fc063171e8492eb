// Graph painting: the time of one frame in 2D and 3D for 100 and 1,100 displayed people (detailed renderer)
// and 10,000 and 100,000 (dense overview, fitted and zoomed in until every dot on screen is named), the frame rate while the view is panned with the keyboard and the
// time its glide takes to stop, the paints per second that the timed repaints make in a still view, and the frame rate
// while a dialog stands over a moving graph of 100.
// "script" is the paint routine itself; "with raster" also waits until the canvas has been rasterised.
// Wall-clock figures: the machine's load average is printed first, since a busy machine inflates them.
// Layout arrangements counted during panning must be 0: panning never re-runs the layout.
import os from 'node:os';

export const name = 'graph';

const RUNS = 7;
const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// A family of about n people, built in the page: generations of couples, each with up to four children,
// every child married to a spouse from outside, breadth first from one founding couple. `seed` picks the
// numbers of children.
export function buildFamily(app, n, seed = 7) {
  return app.run(([n, seed]) => {
    persons.clear();
    try { edges = []; } catch { edges.length = 0; }
    focus = selected = rootPersonId = null;
    expanded = new Set();
    bulkImport = true;
    try {
      const a = addPerson({ name: 'Founder Ancestor', sex: 'M', birth: '1600' });
      const b = addPerson({ name: 'Founding Mother', sex: 'F', birth: '1602' });
      addEdge(a, b, 'spouse');
      const couples = [[a, b]];
      let made = 2;
      const random = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
      for (let i = 0; i < couples.length && made < n; i++) {
        const [p, q] = couples[i];
        const kids = 1 + Math.floor(random() * 4);
        for (let k = 0; k < kids && made < n; k++) {
          const child = addPerson({ name: 'Child ' + made + ' Lineage', birth: String(1620 + i % 300) });
          made++;
          addEdge(p, child, 'parent');
          addEdge(q, child, 'parent');
          if (made < n) {
            const spouse = addPerson({ name: 'Spouse ' + made + ' Family', birth: String(1621 + i % 300) });
            made++;
            addEdge(child, spouse, 'spouse');
            couples.push([child, spouse]);
          }
        }
      }
    } finally {
      bulkImport = false;
    }
    focus = rootPersonId = selected = persons.keys().next().value;
    update();
    return displayed().length;
  }, [n, seed]).then(async shown => {
    // The new tree is stored and the edit history has read it before anything is measured: a save of
    // 100,000 people running between the frames would be counted in them.
    await app.run(async () => {
      clearTimeout(saveTimer);
      await save();
      await new Promise(done => setTimeout(done, 1000));
    });
    return shown;
  });
}

// Median time of one frame: the paint routine alone, and with the canvas rasterised (a one-pixel read
// waits for it), after a warm-up frame that fills the layout caches; and the orbs painted. `zoomIn` above 1
// zooms in from the fitted view. The first `runs` frames after the switch are measured apart
// (`firstScript`): while they run the browser is still compiling the painting code, so they take longer
// than every frame after them; the main figures come from the next `runs` frames.
export async function paintTime(app, to3, zoomIn = 1, runs = RUNS) {
  await app.run(([to3, zoomIn]) => {
    if (mode3 !== to3) modeSwitch(to3);
    fitGraph();
    if (zoomIn > 1) setCameraFields({ zoom: zoom * zoomIn });
    renderNeeded = true;
    draw();
  }, [to3, zoomIn]);
  return frameTimes(app, runs);
}

// Frame times of the view as it stands: [script, with raster, dots on screen, script of the first frames].
function frameTimes(app, runs = RUNS) {
  return app.run(runs => {
    const ctx = $('tree').getContext('2d');
    const frames = () => {
      const script = [], raster = [];
      for (let i = 0; i < runs; i++) {
        renderNeeded = true;
        const t0 = performance.now();
        draw();
        script.push(performance.now() - t0);
        ctx.getImageData(0, 0, 1, 1);
        raster.push(performance.now() - t0);
      }
      return [script, raster];
    };
    const median = list => list.sort((a, b) => a - b)[Math.floor(runs / 2)];
    const [firstScript] = frames();
    const [script, raster] = frames();
    return [median(script), median(raster), hitNodes.length, median(firstScript)];
  }, runs);
}

// The dense overview where the user reads it, at its busiest: zoomed in on the person nearest the middle
// of the fitted family, 1.1 times at a time, until just fewer dots than DENSE_NAMED_DOTS are on screen and every dot
// there is named. [script, with raster, dots named, first frames].
export async function namedPaintTime(app, to3) {
  await app.run(to3 => {
    if (mode3 !== to3) modeSwitch(to3);
    fitGraph();
    for (let i = 0; i < 200; i++) {
      renderNeeded = true;
      draw();
      if (hitNodes.length < DENSE_NAMED_DOTS) break;
      // Towards the dot nearest the middle, so that the view stays on a row of people.
      let at = { x: w / 2, y: h / 2 }, best = Infinity;
      for (const n of hitNodes) {
        const d = (n.x - w / 2) ** 2 + (n.y - h / 2) ** 2;
        if (d < best) [at, best] = [n, d];
      }
      zoomAtPointer(1.1, at.x, at.y);
    }
  }, to3);
  return frameTimes(app);
}

// Frames per second while D is held for two seconds, and layout arrangements made meanwhile.
async function panning(app, to3) {
  await app.run(to3 => { if (mode3 !== to3) modeSwitch(to3); fitGraph(); $('tree').focus(); }, to3);
  await app.run(() => {
    window.__bench = { frames: 0, arrangements: 0 };
    window.__benchDraw = draw;
    draw = () => { if (renderNeeded) window.__bench.frames++; return window.__benchDraw(); };
    for (const fn of ['smartArrangement', 'organizedConnectedLayout', 'descendantCoupleLayout']) {
      if (typeof window[fn] !== 'function') continue;
      const real = window[fn];
      window['__bench_' + fn] = real;
      window[fn] = (...args) => { window.__bench.arrangements++; return real(...args); };
    }
  });
  await app.page.keyboard.down('d');
  await new Promise(done => setTimeout(done, 2000));
  await app.page.keyboard.up('d');
  const result = await app.run(() => {
    draw = window.__benchDraw;
    for (const fn of ['smartArrangement', 'organizedConnectedLayout', 'descendantCoupleLayout'])
      if (window['__bench_' + fn]) window[fn] = window['__bench_' + fn];
    return window.__bench;
  });
  // The glide after the release: about 0.65 s of frames when every frame keeps up.
  const glide = await app.run(async () => {
    const start = performance.now();
    while ((graphNavX !== 0 || graphNavY !== 0) && performance.now() - start < 10000)
      await new Promise(r => requestAnimationFrame(r));
    return performance.now() - start;
  });
  return [result.frames / 2, result.arrangements, glide];
}

// Paints per second made by the timed repaints alone while the view stands still for two seconds: about 21
// in a small tree (a repaint after more than 42 ms, at the next frame), fewer when the machine cannot keep
// up; under one in a very large tree seen from far away.
async function stillRepaints(app) {
  return app.run(async () => {
    if (mode3) modeSwitch(false);
    fitGraph();
    let n = 0;
    const real = draw;
    draw = () => { if (renderNeeded) n++; return real(); };
    try {
      await new Promise(done => setTimeout(done, 2000));
    } finally {
      draw = real;
    }
    return n / 2;
  });
}

// Frames per second while the "Add person" dialog stands over the moving graph: the cover is composited
// again whenever the graph behind repaints.
async function framesUnderDialog(app) {
  await app.click('#addBtn');
  await app.page.waitForFunction(() => !$('modalLayer').classList.contains('hidden'));
  const fps = await app.run(() => new Promise(done => {
    let n = 0;
    const start = performance.now();
    const step = t => (t - start < 2000 ? (n++, requestAnimationFrame(step)) : done(n / ((t - start) / 1000)));
    requestAnimationFrame(step);
  }));
  await app.run(() => closeModal());
  return fps;
}

export async function run(app) {
  return [['machine load average over the last minute', os.loadavg()[0], ''], ...await runSizes(app, [100, 1100, 10000, 100000], true)];
}

export async function runSizes(app, sizes, pan) {
  const rows = [];
  for (const n of sizes) {
    const shown = await buildFamily(app, n);
    const kind = shown > 1100 ? 'dense' : 'detailed';
    for (const to3 of [false, true]) {
      const [script, raster, , first] = await paintTime(app, to3);
      const label = `paint ${shown} people, ${to3 ? '3D' : '2D'} ${kind}`;
      rows.push([`${label} (script)`, script]);
      rows.push([`${label} (with raster)`, raster]);
      rows.push([`${label} (script, first ${RUNS} frames after the switch)`, first]);
    }
    if (kind === 'dense') {
      for (const to3 of [false, true]) {
        const [script, raster, dots, first] = await namedPaintTime(app, to3);
        const label = `paint ${shown} people, ${to3 ? '3D' : '2D'} dense zoomed in, ${dots} dots on screen all named`;
        rows.push([`${label} (script)`, script]);
        rows.push([`${label} (with raster)`, raster]);
        rows.push([`${label} (script, first ${RUNS} frames)`, first]);
      }
    }
    if (pan && (n === 1100 || n === 10000)) {
      for (const to3 of [false, true]) {
        const [fps, arrangements, glide] = await panning(app, to3);
        rows.push([`keyboard pan ${shown} people, ${to3 ? '3D' : '2D'}: frames painted per second`, fps, 'fps']);
        rows.push([`keyboard pan ${shown} people, ${to3 ? '3D' : '2D'}: layout arrangements while panning`, arrangements, '']);
        rows.push([`keyboard pan ${shown} people, ${to3 ? '3D' : '2D'}: glide after the release until still`, glide]);
      }
    }
    if (pan && (n === 100 || n === 10000))
      rows.push([`timed repaints of ${shown} people, fitted 2D view standing still`, await stillRepaints(app), 'paints/s']);
    if (pan && n === 100)
      rows.push([`frames of ${shown} people with a dialog open over them, 2D`, await framesUnderDialog(app), 'fps']);
    await app.run(() => { if (mode3) modeSwitch(false); });
  }
  return rows;
}
