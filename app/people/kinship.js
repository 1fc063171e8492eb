// Kinship search: how two people of the tree are related, found by breadth-first walks up the parent
// links from both of them. Blood relations come from their nearest common ancestors; without one, a
// relation through one marriage (the spouse, in-laws, step relations, the spouse of a relative).
// Owns: no state.
//
// A walk gives every ancestor of a person with its distance in generations and the child it was first
// reached through (`via`), so that the path back down is read off without a second search. Two people
// linked as siblings who share no recorded parent are given one stand-in parent of the pair (an id that
// starts with KIN_LINKED), so that their children come out as cousins and a sibling link counts like a
// shared pair of parents.

const KIN_LINKED = '\u0001siblings:';
// Lines of descent shown for one pair at most; a pedigree that collapses many times has more.
const KIN_MAX_LINES = 4;

// Every ancestor of `start` (and `start` itself at 0) as a walk {at, ids, d, via}: `at` maps an id to its
// place in the order of the walk, where `ids`, `d` (generations up) and `via` (the place of the child it
// was reached through, -1 for the start) are read. The walk keeps its stand-in parents in `linked`
// (stand-in id → [person, sibling]). Parent records join people that exist (every loader and edit keeps
// it so); sibling records are read only when the tree has any.
function kinAncestors(start, index, linked) {
  const at = new Map([[start, 0]]);
  const ids = [start], d = [0], via = [-1];
  const anySiblings = index.siblings.size > 0;
  for (let i = 0; i < ids.length; i++) {
    const id = ids[i];
    const up = d[i] + 1;
    const parents = index.parents.get(id);
    if (parents) {
      for (const p of parents) {
        if (at.has(p)) continue;
        at.set(p, ids.length);
        ids.push(p);
        d.push(up);
        via.push(i);
      }
    }
    const siblings = anySiblings ? index.siblings.get(id) : null;
    if (!siblings) continue;
    for (const s of siblings) {
      if (!persons.has(s) || shareParent(index, id, s)) continue;
      const key = KIN_LINKED + pairKey(id, s);
      if (at.has(key)) continue;
      linked.set(key, [id, s]);
      at.set(key, ids.length);
      ids.push(key);
      d.push(up);
      via.push(i);
    }
  }
  return { at, ids, d, via };
}

// Generations from the walk's start up to `id`, or -1 when `id` is not in the walk.
function kinDepth(walk, id) {
  const k = walk.at.get(id);
  return k === undefined ? -1 : walk.d[k];
}

function shareParent(index, a, b) {
  const pa = index.parents.get(a), pb = index.parents.get(b);
  return !!pa && !!pb && pa.some(p => pb.includes(p));
}

function kinChildren(index, linked, id) {
  return linked.size && linked.has(id) ? linked.get(id) : index.children.get(id) || [];
}

// The people from the walk's start up to `id`, start first.
function kinPathUp(walk, id) {
  const path = [];
  for (let k = walk.at.get(id); k >= 0; k = walk.via[k]) path.push(walk.ids[k]);
  return path.reverse();
}

function realPerson(id) {
  return !id.startsWith(KIN_LINKED);
}

// Blood relations of a and b as lines of descent, closest first. A line is {up, down, half, ancestors,
// path}: `up` generations from a to the branching point, `down` from b; `ancestors` are the common
// ancestors at that point (none for a stand-in of linked siblings); `path` = {people, links} with links as
// [x, y, type]. A direct line (one is the other's ancestor) has up or down 0.
//
// Phases: walk up from both. When one is the other's ancestor, each child of the ancestor through which
// the descendant descends gives a direct line. Then every common ancestor (in both walks) where the lines
// part is a branching point: it has two different children, one an ancestor of a (or a), the other of b
// (or b). Above the nearest branching point the lines run through one child and do not part again, unless
// the pedigree collapses (cousins married), which gives a second branching point and a second line. The
// two children chosen are the pair with the shortest lines; the parents they share are the line's common
// ancestors, and branching points with the same shared parents are one line. The pair is half related
// when both children have two recorded parents and share only one of them.
function kinBloodLines(a, b, index, walks) {
  const linked = walks.linked;
  const fa = walks.get(a), fb = walks.get(b);
  const lines = new Map();
  if (fa.at.has(b)) directLines(fa, index, linked, b, 'up', lines);
  if (fb.at.has(a)) directLines(fb, index, linked, a, 'down', lines);
  const small = fa.ids.length <= fb.ids.length ? fa : fb, large = small === fa ? fb : fa;
  for (const c of small.ids) {
    if (!large.at.has(c) || c === a || c === b) continue;
    const children = kinChildren(index, linked, c);
    if (children.length < 2) continue;
    const pair = partingChildren(fa, fb, children);
    if (!pair) continue;
    const [xa, xb] = pair;
    const shared = realPerson(c) ? sharedParents(index, xa, xb) : [c];
    const key = shared.slice().sort().join('|');
    const up = kinDepth(fa, xa) + 1, down = kinDepth(fb, xb) + 1;
    const known = lines.get(key);
    if (known && known.up + known.down <= up + down) continue;
    const pa = index.parents.get(xa) || [], pb = index.parents.get(xb) || [];
    lines.set(key, {
      up, down, half: realPerson(c) && shared.length === 1 && pa.length >= 2 && pb.length >= 2,
      ancestors: shared.filter(realPerson),
      path: branchPath(kinPathUp(fa, xa), kinPathUp(fb, xb), shared, index),
    });
  }
  return [...lines.values()].sort((x, y) => x.up + x.down - (y.up + y.down) || Math.max(x.up, x.down) - Math.max(y.up, y.down));
}

// Two different children, one in the walk of a, one in the walk of b, with the shortest lines; or null.
function partingChildren(fa, fb, children) {
  let best = null, length = Infinity;
  for (const x of children) {
    const da = kinDepth(fa, x);
    if (da < 0) continue;
    for (const y of children) {
      const db = kinDepth(fb, y);
      if (db < 0 || x === y || da + db >= length) continue;
      best = [x, y];
      length = da + db;
    }
  }
  return best;
}

// The parents both children have on record, in the first child's order.
function sharedParents(index, xa, xb) {
  const pb = index.parents.get(xb) || [];
  return (index.parents.get(xa) || []).filter(p => pb.includes(p));
}

function branchPath(lineA, lineB, shared, index) {
  const people = lineA.concat(shared.filter(realPerson), lineB.slice().reverse());
  const links = [];
  for (const line of [lineA, lineB]) for (let i = 0; i + 1 < line.length; i++) links.push([line[i + 1], line[i], 'parent']);
  const xa = lineA[lineA.length - 1], xb = lineB[lineB.length - 1];
  if (!realPerson(shared[0])) links.push([xa, xb, 'sibling']);
  else for (const c of shared) links.push([c, xa, 'parent'], [c, xb, 'parent']);
  if (shared.length === 2 && realPerson(shared[0]) && hasEdge(index, shared[0], shared[1], 'spouse')) {
    links.push([shared[0], shared[1], 'spouse']);
  }
  return { people: [...new Set(people)], links };
}

// `ancestor` lies in the walk of the descendant (`found`): one line per child of the ancestor through
// which the descendant descends from it, added to `lines`. `side` says which of the pair is the ancestor:
// 'up' when it is b (a is the descendant).
function directLines(found, index, linked, ancestor, side, lines) {
  for (const child of kinChildren(index, linked, ancestor)) {
    if (!found.at.has(child)) continue;
    const line = kinPathUp(found, child).concat([ancestor]);
    const gens = kinDepth(found, child) + 1;
    const links = [];
    for (let i = 0; i + 1 < line.length; i++) links.push([line[i + 1], line[i], 'parent']);
    lines.set('direct ' + child, {
      up: side === 'up' ? gens : 0, down: side === 'up' ? 0 : gens, half: false, ancestors: [ancestor],
      path: { people: side === 'up' ? line : line.slice().reverse(), links },
    });
  }
}

// Walks kept by person for one question: each person's ancestors are walked once.
function kinWalks(index) {
  const walks = new Map();
  const linked = new Map();
  return {
    linked,
    get(id) {
      if (!walks.has(id)) walks.set(id, kinAncestors(id, index, linked));
      return walks.get(id);
    },
  };
}

// How a is related to b: {a, b, lines, bloodLines}, each line {kind, up, down, half, ancestors, via, path} with kind
// 'spouse', 'blood' or 'marriage' (through the marriage of `via`: b's spouse when the line's `side` is 'b',
// a's spouse when it is 'a'). Blood lines come closest first; a married couple's spouse line comes first.
// Without any blood line, the closest relation through one marriage. No line: no relation found.
// `bloodLines` counts every line of descent, also those past KIN_MAX_LINES that are left out.
function kinRelation(a, b) {
  const none = { a, b, lines: [], bloodLines: 0 };
  if (!persons.has(a) || !persons.has(b) || a === b) return none;
  const index = currentEdgeIndex();
  const walks = kinWalks(index);
  const lines = [];
  if (hasEdge(index, a, b, 'spouse')) {
    lines.push({ kind: 'spouse', up: 0, down: 0, half: false, ancestors: [], path: { people: [a, b], links: [[a, b, 'spouse']] } });
  }
  const blood = kinBloodLines(a, b, index, walks);
  lines.push(...blood.slice(0, KIN_MAX_LINES).map(line => ({ kind: 'blood', ...line })));
  if (!lines.length) {
    const marriage = kinMarriageLine(a, b, index, walks);
    if (marriage) lines.push(marriage);
  }
  return { a, b, lines, bloodLines: blood.length };
}

// The closest relation through one marriage: a is a blood relative of b's spouse, or a's spouse is a
// blood relative of b.
function kinMarriageLine(a, b, index, walks) {
  let best = null;
  const consider = (line, via, side, spouseLink) => {
    if (best && best.up + best.down <= line.up + line.down) return;
    const people = side === 'b' ? line.path.people.concat([b]) : [a].concat(line.path.people);
    best = { kind: 'marriage', up: line.up, down: line.down, half: line.half, ancestors: line.ancestors, via, side,
      path: { people: [...new Set(people)], links: line.path.links.concat([spouseLink]) } };
  };
  for (const t of index.spouses.get(b) || []) {
    if (t === a || !persons.has(t)) continue;
    const line = kinBloodLines(a, t, index, walks)[0];
    if (line) consider(line, t, 'b', [t, b, 'spouse']);
  }
  for (const s of index.spouses.get(a) || []) {
    if (s === b || !persons.has(s)) continue;
    const line = kinBloodLines(s, b, index, walks)[0];
    if (line) consider(line, s, 'a', [a, s, 'spouse']);
  }
  return best;
}
