// Bringing a person on screen and making a person the home person. The visible family is one family group,
// cut by the generation scope; a person outside it is brought in by showing their group (they become the
// focus person, whom the visible family follows out of the home person's group) or by widening the scope
// just enough, and the camera then comes to them. The search, the person panel, "Center tree" and the
// people list all go this one way.
// Owns: no state.

// How far above the person the shown people reach: the parent steps from `anchor` up to `id`, or null when
// `id` is not an ancestor of `anchor`.
function ancestorSteps(anchor, id) {
  const parents = currentEdgeIndex().parents;
  const steps = new Map([[anchor, 0]]);
  const queue = [anchor];
  for (let i = 0; i < queue.length; i++) {
    const at = queue[i];
    if (at === id) return steps.get(at);
    for (const p of parents.get(at) || []) {
      if (persons.has(p) && !steps.has(p)) { steps.set(p, steps.get(at) + 1); queue.push(p); }
    }
  }
  return null;
}

// Makes `id` one of the visible people. Returns 'shown' when they already were, 'group' when their family
// group is now the shown one, 'scope' when the generation scope was widened to reach them, and null when
// there is no such person.
function bringIntoView(id) {
  if (!persons.has(id)) return null;
  if (displayed().includes(id)) return 'shown';
  const home = effectiveHome();
  if (!home || !sameFamilyGroup(home, id)) {
    setViewState({ focus: id });
    expanded.add(id);
    applyFamilyScope('connected', false);
    return 'group';
  }
  // In the shown group but cut off: ancestors only shows them when they are an ancestor, else all
  // relatives are needed; the steps then grow to theirs.
  if (!includeDescendants) {
    const up = ancestorSteps(home, id);
    if (up === null) includeDescendants = true;
    else generationDepth = Math.max(depthLimit(), up);
  }
  if (includeDescendants) generationDepth = Math.max(depthLimit(), homeDepths(home).get(id) ?? 999);
  applyFamilyScope('connected', false);
  if (!displayed().includes(id)) {
    includeDescendants = true;
    generationDepth = 999;
    applyFamilyScope('connected', false);
  }
  return 'scope';
}

// Whether the person's orb (with their name) stands in the uncovered part of the graph (graphClearArea).
function personOnScreen(id) {
  const p = worldAt(id);
  if (!p) return false;
  return pointClear(project(p), 6, graphClearArea());
}

// The first view of a family group just brought on screen around `id`. In 2D: the whole group in the
// clear part of the graph, as large as fits up to the fit's own limit; when it would have to be smaller
// than half the readable zoom of a tall tree's view (rows about 123 pixels apart), that zoom,
// with the group centred as far as the person stays well inside (a person at the top of their family is
// placed high, one at the bottom low). In 3D the roomy view of a tall tree. The person is in sight either way.
function frameFamilyGroup(id) {
  exploreTallTree();
  if (!mode3) {
    const readable = zoom;
    const ids = displayed();
    setCameraFields({ shiftX: 0, shiftY: 0 });
    const box = shownBox(positionNodes(ids));
    if (box) {
      // The clear rectangle beside the navigator map that shows the group larger, less room for names.
      let area = null, fit = 0;
      for (const q of clearRectangles(graphClearArea(ids.length))) {
        const rect = { left: q.left, right: q.right, top: q.top, bottom: q.bottom - NAME_ROOM };
        const z = zoom * Math.min((rect.right - rect.left) / (box.width + 48), (rect.bottom - rect.top) / (box.height + 24));
        if (!area || z > fit) { area = rect; fit = z; }
      }
      placeShownFamily(id, ids, area, clamp(Math.max(fit, 0.5 * readable), ZOOM_MIN, ids.length <= 25 ? 1.12 : 1.6));
    }
    keepCamera();
  }
  if (!personOnScreen(id)) centerCameraOn(id);
}

// Screen box of the orbs of `nodes` (positionNodes) as the camera stands.
function shownBox(nodes) {
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  for (const s of nodes.values()) {
    if (s.x < x0) x0 = s.x;
    if (s.x > x1) x1 = s.x;
    if (s.y < y0) y0 = s.y;
    if (s.y > y1) y1 = s.y;
  }
  return x0 <= x1 ? { cx: (x0 + x1) / 2, cy: (y0 + y1) / 2, width: x1 - x0, height: y1 - y0 } : null;
}

// At zoom `z` (2D, shifts at 0): the shown people's box centred in `area`; where it is larger than the
// area, then moved the least that keeps the person a quarter of the width from the sides and 40 pixels
// inside the top and bottom.
function placeShownFamily(id, ids, area, z) {
  setCameraFields({ zoom: z, shiftX: 0, shiftY: 0 });
  const nodes = positionNodes(ids);
  const box = shownBox(nodes);
  const p = nodes.get(id) || { x: box.cx, y: box.cy };
  let dx = (area.left + area.right) / 2 - box.cx, dy = (area.top + area.bottom) / 2 - box.cy;
  if (box.width > area.right - area.left) {
    dx += clamp(p.x + dx, Math.min(w / 2, area.left + w / 4), Math.max(w / 2, area.right - w / 4)) - (p.x + dx);
  }
  if (box.height > area.bottom - area.top) {
    dy += clamp(p.y + dy, area.top + 40, Math.max(area.top + 40, area.bottom - 40)) - (p.y + dy);
  }
  setCameraFields({ shiftX: dx, shiftY: dy });
}

// Selects the person and makes sure they are on screen with their family: in the visible family first,
// then, with `centre` or whenever the scope widened or their orb is out of sight, at the projection
// centre. A new family group is framed whole where it fits (frameFamilyGroup). Returns false when there
// is no such person.
function showPerson(id, centre = true) {
  const change = bringIntoView(id);
  if (!change) return false;
  selectPerson(id);
  if (change !== 'shown') update();
  if (change === 'group') frameFamilyGroup(id);
  else if (centre || change !== 'shown' || !personOnScreen(id)) centerCameraOn(id);
  if (change === 'group') toast(groupShownText(id));
  else if (change === 'scope') toast('Showing more of the family to include ' + personName(id));
  return true;
}

function groupShownText(id) {
  const home = rootPersonId && persons.has(rootPersonId) ? rootPersonId : null;
  const away = home && !sameFamilyGroup(home, id);
  return 'Showing the family group of ' + personName(id) +
    (away ? ' · Home / Root returns to ' + personName(home) : '');
}

// Makes the person the tree's home person: "Home / Root" returns to them, and the visible family and its
// generation steps are built around them. Stored with the tree; not a genealogy edit, so not an undo step.
function makeHomePerson(id) {
  if (!persons.has(id)) return false;
  closeFamilyWheel();
  if (rootPersonId === id) {
    toast(personName(id) + ' is already the home person.');
    return false;
  }
  const away = !displayed().includes(id);
  setViewState({ rootPersonId: id, focus: id, selected: id });
  expanded.add(id);
  refreshGenerationControls(false);
  update();
  if (away) frameFamilyGroup(id);
  else centerCameraOn(id);
  toast(personName(id) + ' is now the home person.');
  return true;
}
