// Tree health on the links: the family as lists of whole numbers (people by their place in the tree), built
// once per check, and the search for spouses who are also ancestor and descendant.
// Owns: no state.

// The parent links of the tree as positions of people: parent[k] and child[k] of link k, mother[k] = 1 when
// the parent is the mother, for the `count` links whose ends are both in the tree and differ.
function parentLinks(at, people) {
  let count = 0;
  for (const e of edges) if (e && e.type === 'parent') count++;
  const parent = new Int32Array(count), child = new Int32Array(count), mother = new Uint8Array(count);
  count = 0;
  for (const e of edges) {
    if (!e || e.type !== 'parent') continue;
    const q = at.get(e.a), c = at.get(e.b);
    if (q === undefined || c === undefined || q === c) continue;
    parent[count] = q;
    child[count] = c;
    mother[count++] = parentKind(e, people[q]) === 'mother' ? 1 : 0;
  }
  return { parent, child, mother, count };
}

// 'mother', 'father' or '' for a parent link: its role, else the parent's sex.
function parentKind(e, parent) {
  if (e.role === 'mother' || e.role === 'father') return e.role;
  const sex = String((parent && parent.sex) || '').toUpperCase();
  return sex === 'F' ? 'mother' : sex === 'M' ? 'father' : '';
}

// Lists of `n` people from pairs (from[k], to[k]), k < count, as one compressed list: the people listed for
// person i are next[start[i]] … next[start[i + 1] - 1].
function compressedLists(n, from, to, count) {
  const start = new Int32Array(n + 1);
  for (let k = 0; k < count; k++) start[from[k] + 1]++;
  for (let i = 0; i < n; i++) start[i + 1] += start[i];
  const fill = start.slice(0, n);
  const next = new Int32Array(count);
  for (let k = 0; k < count; k++) next[fill[from[k]]++] = to[k];
  return { start, next };
}

// Parents (up) or children (down) of every person.
function parentLists(links, n, up) {
  return up ? compressedLists(n, links.child, links.parent, links.count)
    : compressedLists(n, links.parent, links.child, links.count);
}

// Spouses and recorded siblings of every person, both ways round.
function partnerLists(at, n) {
  let count = 0;
  for (const e of edges) if (e && (e.type === 'spouse' || e.type === 'sibling')) count += 2;
  const from = new Int32Array(count), to = new Int32Array(count);
  count = 0;
  for (const e of edges) {
    if (!e || (e.type !== 'spouse' && e.type !== 'sibling')) continue;
    const a = at.get(e.a), b = at.get(e.b);
    if (a === undefined || b === undefined || a === b) continue;
    from[count] = a; to[count++] = b;
    from[count] = b; to[count++] = a;
  }
  return compressedLists(n, from, to, count);
}

function listHas(lists, i, j) {
  for (let k = lists.start[i]; k < lists.start[i + 1]; k++) if (lists.next[k] === j) return true;
  return false;
}

// Spouse links whose partners are also ancestor and descendant, as a finding of the descendant. Each person
// gets a generation level (the longest parent path above them), so an ancestor is always on a lower level
// than its descendants: a couple on one level is never searched, and otherwise two searches run in turns,
// up from the partner on the higher level through people above the other's level, and down from the other
// through people below the first's level; either alone would answer, and the one that ends first does.
// People of a parent loop (which a damaged record may hold) get no level and are not searched.
function spouseAncestorFindings(at, ids, family, add) {
  const n = ids.length, { up, down } = family;
  const level = generationLevels(n, up, down);
  const seenUp = new Int32Array(n), seenDown = new Int32Array(n);
  const depthUp = new Int32Array(n), depthDown = new Int32Array(n);
  const queueUp = new Int32Array(n), queueDown = new Int32Array(n);
  let stamp = 0;
  for (const e of edges) {
    if (!e || e.type !== 'spouse') continue;
    const a = at.get(e.a), b = at.get(e.b);
    if (a === undefined || b === undefined || level[a] < 0 || level[b] < 0 || level[a] === level[b]) continue;
    const [low, high] = level[a] < level[b] ? [a, b] : [b, a];
    stamp++;
    const searchUp = { lists: up, seen: seenUp, depth: depthUp, queue: queueUp, head: 0, tail: 0,
      goal: low, pass: v => level[v] > level[low] };
    const searchDown = { lists: down, seen: seenDown, depth: depthDown, queue: queueDown, head: 0, tail: 0,
      goal: high, pass: v => level[v] < level[high] };
    startSearch(searchUp, high, stamp);
    startSearch(searchDown, low, stamp);
    let found = 0;
    while (!found && searchUp.head < searchUp.tail && searchDown.head < searchDown.tail) {
      found = searchStep(searchUp, stamp) || searchStep(searchDown, stamp);
    }
    if (found) add('links', high, 'spouse-ancestor', ids[low], found);
  }
}

function startSearch(s, from, stamp) {
  s.queue[0] = from;
  s.head = 0;
  s.tail = 1;
  s.seen[from] = stamp;
  s.depth[from] = 0;
}

// Takes one person off a breadth-first search; returns the generations to its goal when reached, else 0.
function searchStep(s, stamp) {
  const u = s.queue[s.head++];
  const { start, next } = s.lists;
  for (let k = start[u]; k < start[u + 1]; k++) {
    const v = next[k];
    if (v === s.goal) return s.depth[u] + 1;
    if (s.seen[v] === stamp || !s.pass(v)) continue;
    s.seen[v] = stamp;
    s.depth[v] = s.depth[u] + 1;
    s.queue[s.tail++] = v;
  }
  return 0;
}

// The longest parent path above each person (0 for someone without parents), taking people in
// parents-first order; -1 for people that order never reaches (a parent loop).
function generationLevels(n, up, down) {
  const level = new Int32Array(n).fill(-1);
  const waiting = new Int32Array(n), reached = new Int32Array(n), queue = new Int32Array(n);
  let tail = 0;
  for (let i = 0; i < n; i++) {
    waiting[i] = up.start[i + 1] - up.start[i];
    if (!waiting[i]) { level[i] = 0; queue[tail++] = i; }
  }
  for (let head = 0; head < tail; head++) {
    const u = queue[head];
    for (let k = down.start[u]; k < down.start[u + 1]; k++) {
      const c = down.next[k];
      if (reached[c] < level[u] + 1) reached[c] = level[u] + 1;
      if (--waiting[c] === 0) { level[c] = reached[c]; queue[tail++] = c; }
    }
  }
  return level;
}
