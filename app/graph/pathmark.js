// The relationship path on the graph: the links of the relation on show (relation.js) as glowing gold
// lines with a light running along them, and a ring around each person of the path, painted over the
// frame's lines and orbs by both renderers. Names of the path are written in the dense overview, where
// ordinary names are left out.
// Owns: no state.

const PATH_MARK_GOLD = '#ffd36e';

// The ring around a person of the path: just outside the orb the frame painted (its pick entry).
function pathRingRadius(n, dense) {
  if (dense) return n.r + 3;
  const sc = clamp(n.scale, 0.008, 5);
  return Math.max(5, n.r - Math.min(24, 10 * sc)) + Math.max(3, 6 * sc);
}

// A link of the path from screen point p to q: parent links leave and enter vertically as family lines
// do, spouse and sibling links are straight.
function pathCurve(p, q, type) {
  if (type !== 'parent') return { a: p, c1: p, c2: q, b: q };
  const dy = q.y - p.y;
  return { a: p, c1: { x: p.x, y: p.y + 0.54 * dy }, c2: { x: q.x, y: q.y - 0.54 * dy }, b: q };
}

function drawRelationPath(g, ids, dense) {
  const view = relationCurrent();
  if (!view || !view.people.length) return;
  const pts = positionNodes(view.people, buildLayout(ids));
  const picks = new Map();
  for (const n of hitNodes) if (pts.has(n.id)) picks.set(n.id, n);
  const rings = [];
  for (const id of view.people) {
    const n = picks.get(id);
    if (n) rings.push({ id, x: n.x, y: n.y, r: pathRingRadius(n, dense) });
  }
  const curves = [];
  for (const [x, y, type] of view.links) {
    const p = pts.get(x), q = pts.get(y);
    if (p && q) curves.push({ ...pathCurve(p, q, type), dashed: type === 'sibling' });
  }
  const width = clamp(3.2 * Math.sqrt(Math.max(0.2, zoom)), 2.4, 5);
  g.save();
  // The lines keep out of the path's own orbs, as family lines keep out of every orb.
  const mask = new Path2D();
  mask.rect(0, 0, w, h);
  for (const c of rings) {
    mask.moveTo(c.x + c.r, c.y);
    mask.arc(c.x, c.y, c.r, 0, Math.PI * 2);
  }
  g.clip(mask, 'evenodd');
  g.lineCap = 'round';
  g.strokeStyle = PATH_MARK_GOLD;
  g.shadowColor = PATH_MARK_GOLD;
  g.shadowBlur = 14;
  g.lineWidth = width;
  g.globalAlpha = 0.95;
  for (const c of curves) {
    g.setLineDash(c.dashed ? [7, 7] : []);
    g.beginPath();
    g.moveTo(c.a.x, c.a.y);
    g.bezierCurveTo(c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.b.x, c.b.y);
    g.stroke();
  }
  g.setLineDash([]);
  const t = (performance.now() * 0.00045) % 1;
  g.fillStyle = '#fff6d8';
  for (const c of curves) {
    const at = bezierAt(c.a, c.c1, c.c2, c.b, t);
    g.beginPath();
    g.arc(at.x, at.y, width * 1.15, 0, Math.PI * 2);
    g.fill();
  }
  g.restore();
  paintPathRings(g, view, rings, dense);
}

function paintPathRings(g, view, rings, dense) {
  g.save();
  g.strokeStyle = PATH_MARK_GOLD;
  g.shadowColor = PATH_MARK_GOLD;
  g.shadowBlur = 12;
  for (const c of rings) {
    const end = c.id === view.a || c.id === view.b;
    g.lineWidth = end ? 3.2 : 2.2;
    g.beginPath();
    g.arc(c.x, c.y, c.r, 0, Math.PI * 2);
    g.stroke();
  }
  g.restore();
  if (!dense) return;
  const occupied = [];
  for (const c of rings) {
    const person = persons.get(c.id);
    if (person) klnPaintFullName(g, person.name, c.x, c.y + c.r + 12, { dense: true, priority: true, scale: 1, occupied });
  }
}
