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

// The one-parent families a person keeps lines of (kept.js): the lines under each of its _KLN_FAM lines,
// one level up again, in their order.
function ownFamilyBlocks(p) {
  const text = keptText(p && p.gedcom);
  if (!text.includes('_KLN_FAM')) return [];
  const blocks = [];
  let rows = null;
  for (const line of text.split('\n')) {
    const level = keptLevel(line);
    if (level === 1) {
      rows = keptTag(line) === '_KLN_FAM' ? [] : null;
      if (rows) blocks.push(rows);
    } else if (rows) {
      rows.push((level - 1) + line.slice(String(level).length));
    }
  }
  return blocks;
}

// The reference of a person's k-th one-parent family: its id for the first, id#k for the others.
function ownFamilyRef(id, k) {
  return k ? id + '#' + k : id;
}

// The families: [{ref, parents, link, block, children}], where `ref` is the couple's pair key or the
// reference of a one-parent family (the references kept lines use, without their "&"), `parents` the
// couple as its link has them or the one parent, `link` the spouse link or null, `block` the kept lines of
// a one-parent family, `children` in the order of the person map.
// A child belongs first to the families whose kept lines list it (a file may hold a child in the families
// of two couples that share a parent); its other parents go in couples where they are couples, else each
// in its first family of its own. Families come in the order their first child meets them, then childless
// couples in link order, then the childless one-parent families that keep lines of their own.
function gedcomFamilies() {
  const couples = coupleLinks();
  const byRef = new Map();
  const families = [];
  const blocks = new Map();
  for (const [id, p] of persons) {
    const own = ownFamilyBlocks(p);
    if (own.length) blocks.set(id, own);
  }
  const familyOf = (ref, parents, link, block = null) => {
    let family = byRef.get(ref);
    if (!family) {
      family = { ref, parents, link, block, children: [] };
      byRef.set(ref, family);
      families.push(family);
    }
    return family;
  };
  const own = (p, k) => familyOf(ownFamilyRef(p, k), [p], null, blocks.has(p) ? blocks.get(p)[k] : null);
  const listed = keptChildLists(couples, blocks);
  for (const id of persons.keys()) {
    const parents = [...new Set(parentsOf(id))].filter(p => p !== id && persons.has(p));
    const taken = parents.map(() => false);
    parents.forEach((p, i) => {
      (blocks.get(p) || []).forEach((block, k) => {
        const ref = ownFamilyRef(p, k);
        if (listed.has(ref) && listed.get(ref).has(id)) {
          own(p, k).children.push(id);
          taken[i] = true;
        }
      });
      for (let j = i + 1; j < parents.length; j++) {
        const key = pairKey(p, parents[j]);
        if (!listed.has(key) || !listed.get(key).has(id)) continue;
        const link = couples.get(key);
        familyOf(key, [link.a, link.b], link).children.push(id);
        taken[i] = taken[j] = true;
      }
    });
    for (let i = 0; i < parents.length; i++) {
      for (let j = i + 1; j < parents.length && !taken[i]; j++) {
        const link = taken[j] ? null : couples.get(pairKey(parents[i], parents[j]));
        if (!link) continue;
        familyOf(pairKey(link.a, link.b), [link.a, link.b], link).children.push(id);
        taken[i] = taken[j] = true;
      }
    }
    parents.forEach((p, i) => { if (!taken[i]) own(p, 0).children.push(id); });
  }
  for (const [key, link] of couples) familyOf(key, [link.a, link.b], link);
  for (const [id, list] of blocks) list.forEach((block, k) => own(id, k));
  return families;
}

// The children each family's kept lines list (CHIL lines), by family reference: couples with kept lines
// and the one-parent families people keep.
function keptChildLists(couples, blocks) {
  const lists = new Map();
  const collect = (ref, rows) => {
    const ids = new Set();
    for (const line of rows) {
      const m = /^1 CHIL @([^@]+)@$/.exec(line);
      if (m) ids.add(m[1]);
    }
    if (ids.size) lists.set(ref, ids);
  };
  for (const [key, link] of couples) if (link.gedcom) collect(key, keptText(link.gedcom).split('\n'));
  for (const [id, list] of blocks) list.forEach((rows, k) => collect(ownFamilyRef(id, k), rows));
  return lists;
}

// The kept lines of a family: its couple's link's, or those of the one-parent family its parent keeps.
function familyKeptRows(family) {
  if (family.link) {
    const text = keptText(family.link.gedcom);
    return text ? text.split('\n') : [];
  }
  return family.block || [];
}
