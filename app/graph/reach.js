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

// Whether the person's orb stands inside the graph area, clear of the header lines at the top and the
// command bar at the bottom.
function personOnScreen(id) {
  const p = worldAt(id);
  if (!p) return false;
  const s = project(p);
  const top = Math.min(120, 0.2 * h), bottom = Math.min(110, 0.2 * h);
  return s.x >= 24 && s.x <= w - 24 && s.y >= top && s.y <= h - bottom;
}

// Selects the person and makes sure they are on screen with their family: in the visible family first,
// then, with `centre` or whenever the view changed or their orb is out of sight, at the projection centre.
// A new family group also gets the readable zoom of an import's first view. Returns false when there is no
// such person.
function showPerson(id, centre = true) {
  const change = bringIntoView(id);
  if (!change) return false;
  selectPerson(id);
  if (change !== 'shown') update();
  if (change === 'group') exploreTallTree();
  if (centre || change !== 'shown' || !personOnScreen(id)) centerCameraOn(id);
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
  if (away) exploreTallTree();
  centerCameraOn(id);
  toast(personName(id) + ' is now the home person.');
  return true;
}
