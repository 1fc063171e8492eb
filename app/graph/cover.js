// The uncovered part of the graph: the header lines (title, subtitle, counts) at the top, the command bar
// and the status line at the bottom and the navigator map in its corner lie over the canvas, so the
// viewing commands fit, frame and place people only where none of them is. Measured from the page as it
// stands, in graph pixels.
// Owns: no state.

// Room kept between a covering panel and the nearest orb.
const CLEAR_GAP = 8;
// Room a name label takes below an orb's centre beyond the orb itself.
const NAME_ROOM = 28;

// An element's box relative to the graph area, or null when it is not shown.
function graphBoxOf(el) {
  if (!el || !el.getClientRects().length) return null;
  const g = $('tree').getBoundingClientRect(), r = el.getBoundingClientRect();
  if (r.width <= 0 || r.height <= 0) return null;
  return { left: r.left - g.left, top: r.top - g.top, right: r.right - g.left, bottom: r.bottom - g.top };
}

// The lowest edge of the header lines' text (the block spans the width, its lines do not).
function headerLinesBottom() {
  const head = document.querySelector('#graph .graph-head');
  const box = graphBoxOf(head);
  return box ? box.bottom : 0;
}

// The navigator's box, also when the next paint is about to show it (a fit right after an import runs
// before the paint that brings the map up): the widget is shown for the measure and hidden again.
function navigatorBox(count = displayed().length) {
  const map = $('mapWidget');
  if (!map || !treeMapWanted(count)) return null;
  if (map.classList.contains('hidden')) {
    const display = map.style.display;
    map.classList.remove('hidden');
    map.style.display = 'block';
    keepMapClearOfCommandBar(map);
    const box = graphBoxOf(map);
    map.classList.add('hidden');
    map.style.display = display;
    return box;
  }
  return graphBoxOf(map);
}

// {left, top, right, bottom}: below the header lines, above the command bar and the status line, 40
// pixels in from the sides; `map` is the navigator's box when it is shown, which takes a corner of it.
function graphClearArea(count) {
  let bottom = h;
  for (const id of ['commandBar', 'statusMsg']) {
    const box = graphBoxOf($(id));
    if (box && box.top > h / 2) bottom = Math.min(bottom, box.top);
  }
  const top = Math.max(12, headerLinesBottom() + CLEAR_GAP);
  return { left: 40, right: w - 40, top, bottom: Math.max(top + 40, bottom - CLEAR_GAP), map: navigatorBox(count) };
}

// Rectangles wholly clear of every covering panel: the area itself when the map is hidden, else the band
// above the map and the column beside it.
function clearRectangles(area) {
  const { left, top, right, bottom, map } = area;
  if (!map || map.left >= right || map.bottom <= top || map.top >= bottom) return [{ left, top, right, bottom }];
  return [
    { left, top, right, bottom: Math.max(top + 40, map.top - CLEAR_GAP) },
    { left, top, right: Math.max(left + 40, map.left - CLEAR_GAP), bottom },
  ];
}

// Whether a screen point with room `r` around it (and a name below) lies in the clear area.
function pointClear(s, r, area) {
  const inRect = q => s.x - r >= q.left && s.x + r <= q.right && s.y - r >= q.top && s.y + r + NAME_ROOM <= q.bottom;
  return clearRectangles(area).some(inRect);
}

// Moves the camera the least that brings the orbs and names of the given people into the clear area,
// zooming out about them first when they do not fit it together; nothing when they are there already.
// For a relative just added beside someone near an edge of the view: both stay in sight.
function keepPeopleClear(list) {
  const ids = displayed();
  const wanted = list.filter(id => ids.includes(id));
  for (let pass = 0; wanted.length && pass < 3; pass++) {
    const nodes = positionNodes(ids);
    const points = wanted.map(id => nodes.get(id)).filter(s => s && Number.isFinite(s.x) && Number.isFinite(s.y));
    const area = graphClearArea(ids.length);
    const room = s => Math.min(60, Math.max(6, 40 * s.scale));
    if (!points.length || points.every(s => pointClear(s, room(s), area))) return;
    const x0 = Math.min(...points.map(s => s.x - room(s))), x1 = Math.max(...points.map(s => s.x + room(s)));
    const y0 = Math.min(...points.map(s => s.y - room(s))), y1 = Math.max(...points.map(s => s.y + room(s) + NAME_ROOM));
    let best = null;
    for (const q of clearRectangles(area)) {
      const scale = Math.min(1, (q.right - q.left) / (x1 - x0), (q.bottom - q.top) / (y1 - y0));
      const dx = x0 < q.left ? q.left - x0 : x1 > q.right ? q.right - x1 : 0;
      const dy = y0 < q.top ? q.top - y0 : y1 > q.bottom ? q.bottom - y1 : 0;
      const cost = Math.hypot(dx, dy);
      if (!best || scale > best.scale + 1e-6 || (Math.abs(scale - best.scale) <= 1e-6 && cost < best.cost)) best = { scale, dx, dy, cost, q };
    }
    if (best.scale < 1) {
      zoomAtPointer(best.scale * 0.97, (x0 + x1) / 2, (y0 + y1) / 2);
      continue;
    }
    setCameraFields({ shiftX: shiftX + best.dx, shiftY: shiftY + best.dy });
    keepCamera();
    scheduleSave();
  }
}
