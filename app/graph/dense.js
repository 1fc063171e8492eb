// Dense overview: the renderer for more than 1,100 displayed people. Every person and every link of the
// dense topology stays present at every zoom; lines are batched into one stroke per colour, ordinary dots
// into one fill per colour, and names are kept for the home person and their parents, spouses and
// children, the selected person and, once few dots are on screen, every dot.
// Owns: DENSE_NAMED_DOTS, DEPTH_STEPS, dotCover, densePicks.

const DENSE_NAMED_DOTS = 190;

// Segments batched into one path per colour, dropping those wholly more than 8 pixels off the canvas; the
// first 70 kept are the tracks of the lights, which therefore only run on painted segments. A segment
// that ends in the same whole pixels as the one before it in its colour is left out: seen from far away,
// the links from one household to its many children fall onto the same pixels, and a path is stroked
// once (overlaps do not darken), so the picture stays the same at a fraction of the cost.
function paintDenseLines(g, model, pos, colours, now) {
  const batches = new Map(), samples = [];
  const lo = -8, hiX = w + 8, hiY = h + 8;
  let lastColor = null, lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
  eachDenseSegment(model, pos, colours, (x1, y1, x2, y2, color) => {
    if ((x1 < lo && x2 < lo) || (x1 > hiX && x2 > hiX) || (y1 < lo && y2 < lo) || (y1 > hiY && y2 > hiY)) return;
    const qx1 = Math.round(x1), qy1 = Math.round(y1), qx2 = Math.round(x2), qy2 = Math.round(y2);
    if (color === lastColor && qx1 === lx1 && qy1 === ly1 && qx2 === lx2 && qy2 === ly2) return;
    lastColor = color;
    lx1 = qx1; ly1 = qy1; lx2 = qx2; ly2 = qy2;
    let path = batches.get(color);
    if (!path) batches.set(color, path = new Path2D());
    path.moveTo(x1, y1);
    path.lineTo(x2, y2);
    if (samples.length < 70) samples.push({ x1, y1, x2, y2, color });
  });
  g.lineWidth = clamp(0.63 + 2 * zoom, 0.5, 1.25);
  g.lineCap = 'round';
  g.globalAlpha = 0.7;
  for (const [color, path] of batches) {
    g.strokeStyle = color;
    g.stroke(path);
  }
  const time = now * 0.00024;
  g.globalAlpha = 0.85;
  for (let i = 0; i < samples.length; i += 2) {
    const s = samples[i];
    const t = (time + 0.083 * i) % 1;
    const x = s.x1 + (s.x2 - s.x1) * t, y = s.y1 + (s.y2 - s.y1) * t;
    if (x < -10 || x > w + 10 || y < -10 || y > h + 10) continue;
    g.fillStyle = s.color;
    g.beginPath();
    g.arc(x, y, 1.55, 0, Math.PI * 2);
    g.fill();
  }
  g.globalAlpha = 1;
}

// Radius, tint and looks of one dot; `custom` marks a person whose own orb style changes the dot.
function denseDot(id, person, s, root, lineColour, few) {
  const style = person.orbStyle ? personOrbStyle(person) : null;
  const tint = (style && style.color) || lineColour;
  const custom = !!style && (style.effect !== 'none' || !!style.color || style.glow !== 100 || style.size !== 100);
  const isSelected = id === selected;
  let radius = root ? clamp(9 + 4 * s.scale, 5, 11) : isSelected ? 4.5 : plainDotRadius(s.scale, few);
  if (custom) radius = clamp(radius * style.size / 100, 1.2, 9.5);
  return { id, person, s, root, isSelected, style, tint, custom, radius };
}

function paintSpecialDot(g, d, now) {
  const { s, radius, style, tint } = d;
  if (d.custom && style.glow > 0) {
    g.globalAlpha = Math.min(0.27, 0.09 + style.glow / 900);
    g.fillStyle = tint;
    g.beginPath();
    g.arc(s.x, s.y, radius + Math.min(4, 1 + style.glow / 65), 0, Math.PI * 2);
    g.fill();
    g.globalAlpha = 1;
  }
  if (d.root || d.isSelected) { g.shadowColor = d.root ? '#ffdc7a' : '#a3fff0'; g.shadowBlur = 11; }
  g.fillStyle = d.root && !(style && style.color) ? '#ffe18b' : tint;
  g.beginPath();
  g.arc(s.x, s.y, radius, 0, Math.PI * 2);
  g.fill();
  g.shadowBlur = 0;
  const person = paintedPerson(d.id, d.person);
  const pic = radius >= 4.2 ? portraitOf(d.id, person) : null;
  if (pic) paintPortrait(g, pic, s.x, s.y, radius - 0.4);
  if (d.custom && style.effect !== 'none') {
    const angle = now * 0.001 * style.speed / 100 + 0.23 * d.id.charCodeAt(0);
    g.globalAlpha = 0.85;
    g.fillStyle = tint;
    g.beginPath();
    g.arc(s.x + Math.cos(angle) * (radius + 3), s.y + Math.sin(angle) * (radius + 3), clamp(0.4 * radius, 0.7, 1.8), 0, Math.PI * 2);
    g.fill();
    g.globalAlpha = 1;
  }
}

function paintDenseName(g, d, occupied) {
  const person = paintedPerson(d.id, d.person);
  klnPaintFullName(g, person.name, d.s.x, d.s.y + d.radius + 12,
    { dense: true, root: d.root, priority: d.isSelected, scale: d.s.scale, occupied });
}

// Whole pixels of the canvas that already hold an ordinary dot of this frame: seen from far away, many
// people fall onto one pixel, and a second dot there would paint nothing that shows (ordinary dots are
// filled a colour at a time, so which colour a shared pixel shows was never the order of the people).
// Stamps mark the frame, so the grid is not cleared between frames.
let dotCover = { w: 0, h: 0, stamp: 0, stamps: null };

function startDotCover() {
  const cw = Math.ceil(w) + 1, ch = Math.ceil(h) + 1;
  if (dotCover.w !== cw || dotCover.h !== ch || dotCover.stamp >= 0x7fffffff) {
    dotCover = { w: cw, h: ch, stamp: 0, stamps: new Int32Array(cw * ch) };
  }
  dotCover.stamp++;
}

// True when the pixel of (x, y) already holds a dot in this frame; else marks it as holding one.
function dotCovered(x, y) {
  const px = Math.round(x), py = Math.round(y);
  if (px < 0 || py < 0 || px >= dotCover.w || py >= dotCover.h) return false;
  const cell = py * dotCover.w + px;
  if (dotCover.stamps[cell] === dotCover.stamp) return true;
  dotCover.stamps[cell] = dotCover.stamp;
  return false;
}

// The dots on screen ordered far first: by depth in DEPTH_STEPS steps over the frame's depth range,
// equal steps in their order, placed by counting (a comparison sort of 100,000 dots takes longer than
// the rest of the frame). Dots less than a step apart are as good as level: the order only decides which
// of two overlapping dots is painted over and picked.
const DEPTH_STEPS = 65536;

function farFirst(onScreen, depths) {
  let near = Infinity, far = -Infinity;
  for (const i of onScreen) {
    if (depths[i] < near) near = depths[i];
    if (depths[i] > far) far = depths[i];
  }
  if (!(far > near)) return onScreen;
  const n = onScreen.length, step = (DEPTH_STEPS - 1) / (far - near);
  const steps = new Uint16Array(n), starts = new Uint32Array(DEPTH_STEPS + 1);
  for (let k = 0; k < n; k++) {
    const at = Math.floor((far - depths[onScreen[k]]) * step);
    steps[k] = at;
    starts[at + 1]++;
  }
  for (let b = 1; b <= DEPTH_STEPS; b++) starts[b] += starts[b - 1];
  const out = new Int32Array(n);
  for (let k = 0; k < n; k++) out[starts[steps[k]]++] = onScreen[k];
  return out;
}

// The pick entries of the dense overview's dots, made once and rewritten every frame: 100,000 new objects a
// frame keep the collector busy for longer than the painting takes. An entry is only read in the frame
// that wrote it (the pick list is made anew every frame).
let densePicks = [];

function densePick(k, id, x, y, r, scale) {
  let pick = densePicks[k];
  if (!pick) densePicks[k] = pick = { id, x, y, r, scale };
  pick.id = id;
  pick.x = x;
  pick.y = y;
  pick.r = r;
  pick.scale = scale;
  return pick;
}

// An ordinary dot is small while the overview shows many; zoomed in until fewer than DENSE_NAMED_DOTS are on
// screen, dots grow to the size at which they are named, so that a large tree can be read where the user
// looks.
function plainDotRadius(scale, few = false) {
  const root = Math.sqrt(Math.max(0.001, scale));
  return few ? clamp(4 + 1.5 * root, 5.5, 8) : clamp(1.25 + 1.7 * root, 1.35, 2.65);
}

// Phases: the model of the family (cached) and this frame's points and colours; segments batched by
// colour with lights; dots near the canvas, far first in 3D, ordinary ones filled per colour (dots under
// 1.8 pixels as squares of the same area, which cost far less and look the same) and special ones (home,
// selected, styled, portraits) one by one over them; names where allowed; the pick list; the hover box
// and the navigator.
function klnDrawDenseOverview(ids) {
  const g = $('tree').getContext('2d');
  const now = performance.now();
  const layout = buildLayout(ids);
  refreshFrameColours();
  const model = denseModel(ids, layout);
  const pos = projectDense(model);
  const colours = denseColours(model);
  paintDenseLines(g, model, pos, colours, now);
  const { xs, ys, scales, depths, looks } = pos;
  const root = activeRootPersonId();
  startDotCover();
  let count = 0;
  const all = new Int32Array(xs.length);
  for (let i = 0; i < xs.length; i++) {
    if (xs[i] >= -16 && xs[i] <= w + 16 && ys[i] >= -16 && ys[i] <= h + 16) all[count++] = i;
  }
  let onScreen = all.subarray(0, count);
  if (mode3) onScreen = farFirst(onScreen, depths);
  const fewDots = onScreen.length < DENSE_NAMED_DOTS;
  // The home person's parents, spouses and children are named at every zoom, so that the family around
  // them can be read in the overview.
  const near = new Set(nearFamily(root));
  // The dots drawn one by one: people with an orb style or portrait (marked by the projection), the selected
  // person and the home person's family.
  for (const id of [...near, selected]) {
    const i = model.at.get(id);
    if (i !== undefined) looks[i] |= 2;
  }
  const plain = new Map(), special = [];
  const addPlain = (x, y, radius, tint) => {
    let path = plain.get(tint);
    if (!path) plain.set(tint, path = new Path2D());
    if (radius < 1.8) {
      const half = radius * 0.886;
      path.rect(x - half, y - half, 2 * half, 2 * half);
    } else {
      path.moveTo(x + radius, y);
      path.arc(x, y, radius, 0, Math.PI * 2);
    }
  };
  for (const i of onScreen) {
    const id = model.order[i];
    const x = xs[i], y = ys[i], scale = scales[i];
    if (fewDots || looks[i]) {
      const person = model.people[i];
      const d = denseDot(id, person, { x, y, scale, depth: depths[i] }, id === root, colours[i], fewDots);
      d.near = near.has(id);
      // The home person's family stand out a little from the crowd, beside their names.
      if (d.near && !d.root && !d.isSelected && !d.custom) d.radius = Math.max(d.radius, 3.6);
      hitNodes.push(densePick(hitNodes.length, id, x, y, Math.max(5, d.radius + 2), scale));
      if (fewDots || d.near || d.isSelected || d.custom || (d.radius >= 4.2 && photoSrc(person.photo))) special.push(d);
      else addPlain(x, y, d.radius, d.tint);
      continue;
    }
    const radius = plainDotRadius(scale);
    hitNodes.push(densePick(hitNodes.length, id, x, y, Math.max(5, radius + 2), scale));
    if (!dotCovered(x, y)) addPlain(x, y, radius, colours[i]);
  }
  for (const [tint, path] of plain) {
    g.fillStyle = tint;
    g.fill(path);
  }
  for (const d of special) paintSpecialDot(g, d, now);
  paintRelationMark(g, ids, true);
  // Names over the dots: the home and the selected person's first, then the home person's family, so that
  // no other name takes their place.
  const occupied = labelCoveredRects();
  const named = special.filter(d => d.root || d.isSelected || d.near || (fewDots && d.radius >= 5.5));
  named.sort((a, b) => (b.root - a.root) || (b.isSelected - a.isSelected) || (b.near - a.near));
  for (const d of named) paintDenseName(g, d, occupied);
  klnDrawHoveredFullName();
  // A pool far larger than the frame needed (after zooming in on a large tree) gives its rest back.
  if (densePicks.length > 2 * hitNodes.length + 1000) densePicks.length = hitNodes.length;
  showNavigator(ids, layout);
}
