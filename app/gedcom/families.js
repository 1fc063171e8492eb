// GEDCOM families of the open tree, as the writer groups its links: one family for every couple (a spouse
// link), holding the children the two have together; one family for a parent whose children have no
// partner of theirs as the other parent; never a family with more than two parents and never two people in
// one family who are not a couple. A child of two couples (birth and adoptive parents, say) is a child of
// both families.
// Owns: no state.

// The spouse links by couple (the first link of a couple counts).
function coupleLinks() {
  const couples = new Map();
  for (const e of edges) {
    if (!e || e.type !== 'spouse' || e.a === e.b || !persons.has(e.a) || !persons.has(e.b)) continue;
    const key = pairKey(e.a, e.b);
    if (!couples.has(key)) couples.set(key, e);
  }
  return couples;
}

// Whether the person keeps lines of a one-parent family of its own (kept.js).
function keepsOwnFamily(p) {
  const text = keptText(p && p.gedcom);
  return text.startsWith('1 _KLN_FAM') || text.includes('\n1 _KLN_FAM');
}

// The families: [{ref, parents, link, children}], where `ref` is the couple's pair key or the lone
// parent's id (the references kept lines use, without their "&"), `parents` the couple as its link has
// them or the one parent, `link` the spouse link or null, `children` in the order of the person map.
// A child belongs first to the families whose kept lines list it (a file may hold a child in the families
// of two couples that share a parent); its other parents go in couples where they are couples, else each
// in a family of its own. Families come in the order their first child meets them, then childless couples
// in link order, then the childless one-parent families that keep lines of their own.
function gedcomFamilies() {
  const couples = coupleLinks();
  const byRef = new Map();
  const families = [];
  const familyOf = (ref, parents, link) => {
    let family = byRef.get(ref);
    if (!family) {
      family = { ref, parents, link, children: [] };
      byRef.set(ref, family);
      families.push(family);
    }
    return family;
  };
  const listed = keptChildLists(couples);
  for (const id of persons.keys()) {
    const parents = [...new Set(parentsOf(id))].filter(p => p !== id && persons.has(p));
    const taken = parents.map(() => false);
    const join = (ref, members, link, i, j) => {
      familyOf(ref, members, link).children.push(id);
      taken[i] = true;
      if (j >= 0) taken[j] = true;
    };
    parents.forEach((p, i) => {
      if (listed.has(p) && listed.get(p).has(id)) join(p, [p], null, i, -1);
      for (let j = i + 1; j < parents.length; j++) {
        const key = pairKey(p, parents[j]);
        if (listed.has(key) && listed.get(key).has(id)) join(key, [couples.get(key).a, couples.get(key).b], couples.get(key), i, j);
      }
    });
    for (let i = 0; i < parents.length; i++) {
      for (let j = i + 1; j < parents.length && !taken[i]; j++) {
        const link = taken[j] ? null : couples.get(pairKey(parents[i], parents[j]));
        if (link) join(pairKey(link.a, link.b), [link.a, link.b], link, i, j);
      }
    }
    parents.forEach((p, i) => { if (!taken[i]) join(p, [p], null, i, -1); });
  }
  for (const [key, link] of couples) familyOf(key, [link.a, link.b], link);
  for (const [id, p] of persons) if (keepsOwnFamily(p)) familyOf(id, [id], null);
  return families;
}

// The children each family's kept lines list (CHIL lines), by family reference: couples with kept lines
// and people who keep a family of their own.
function keptChildLists(couples) {
  const lists = new Map();
  const collect = (ref, family) => {
    const ids = new Set();
    for (const line of familyKeptRows(family)) {
      const m = /^1 CHIL @([^@]+)@$/.exec(line);
      if (m) ids.add(m[1]);
    }
    if (ids.size) lists.set(ref, ids);
  };
  for (const [key, link] of couples) if (link.gedcom) collect(key, { link });
  for (const [id, p] of persons) if (keepsOwnFamily(p)) collect(id, { parents: [id], link: null });
  return lists;
}

// The kept lines of a family: its couple's link's, or, for a one-parent family, those its parent keeps
// under _KLN_FAM, one level up again.
function familyKeptRows(family) {
  if (family.link) {
    const text = keptText(family.link.gedcom);
    return text ? text.split('\n') : [];
  }
  const text = keptText(persons.get(family.parents[0]).gedcom);
  if (!text.includes('_KLN_FAM')) return [];
  const rows = [];
  let inside = false;
  for (const line of text.split('\n')) {
    const level = keptLevel(line);
    if (level === 1) inside = keptTag(line) === '_KLN_FAM';
    else if (inside) rows.push((level - 1) + line.slice(String(level).length));
  }
  return rows;
}
