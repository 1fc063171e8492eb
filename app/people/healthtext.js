// Tree health texts: the words of each finding's row, made only when the row is shown, from the tree as it
// is then (a large tree can have tens of thousands of findings, and the panel shows few).
// Owns: no state.

function healthName(p) {
  const name = p && p.name !== undefined && p.name !== null ? String(p.name).trim() : '';
  return name || 'Unnamed';
}

function dateField(p, field) {
  const v = p && p[field];
  return typeof v === 'string' ? v.trim() : '';
}

// "1850 – 1900", "born 1850", "died 1900" or '' from the dates as written.
function lifeText(p) {
  const birth = dateField(p, 'birth'), death = dateField(p, 'death');
  if (birth && death) return birth + ' – ' + death;
  return birth ? 'born ' + birth : death ? 'died ' + death : '';
}

// "1850 – 1900 · Oslo": the dates and birthplace that tell a person from a namesake, '' without any.
function personAbout(p) {
  return [lifeText(p || {}), p && p.birthPlace ? String(p.birthPlace).trim() : ''].filter(Boolean).join(' · ');
}

// The first line of a finding's row: the subject's name, for a likely duplicate with what tells the two
// apart.
function findingTitle(f) {
  const p = persons.get(f.id), about = f.type === 'duplicate' ? personAbout(p) : '';
  return healthName(p) + (about ? ' · ' + about : '');
}

// " (born 1850)" after a relative's name, '' without a birth.
function bornText(p) {
  const birth = dateField(p, 'birth');
  return birth ? ' (born ' + birth + ')' : '';
}

// Who the person is linked to, to tell one unnamed person from another.
function firstRelativeText(id) {
  const index = currentEdgeIndex();
  for (const [map, words] of [['parents', 'child of '], ['children', 'parent of '], ['spouses', 'spouse of '],
    ['siblings', 'sibling of ']]) {
    const other = (index[map].get(id) || []).find(r => persons.has(r));
    if (other) return words + healthName(persons.get(other));
  }
  return 'not linked to anyone';
}

// "parent", "grandparent", "great-grandparent", "2× great-grandparent" for 1, 2, 3, 4 generations up.
function ancestorWord(generations) {
  if (generations === 1) return 'parent';
  if (generations === 2) return 'grandparent';
  if (generations === 3) return 'great-grandparent';
  return (generations - 2) + '× great-grandparent';
}

// "Mother Anna Berg (born 1800)": the other party of a parent finding.
function parentWords(child, parentId) {
  const parent = persons.get(parentId);
  const link = parentRecords(child).find(e => e.a === parentId);
  const kind = link ? parentKind(link, parent) : '';
  return (kind || 'parent') + ' ' + healthName(parent);
}

function capitalised(text) {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

// The plain text of a finding's row, below the subject's name.
function findingText(f) {
  const p = persons.get(f.id) || {};
  const other = f.other ? persons.get(f.other) : null;
  const life = lifeText(p);
  const born = ' (' + dateField(p, 'birth') + ')';
  switch (f.type) {
    case 'death-before-birth':
      return 'Death (' + dateField(p, 'death') + ') is before birth (' + dateField(p, 'birth') + ').';
    case 'lifespan':
      return 'Lived more than ' + LONGEST_LIFE + ' years (' + life + ').';
    case 'parent-young':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was under ' + YOUNGEST_PARENT + ' at this birth' + born + '.';
    case 'mother-old':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was over ' + OLDEST_MOTHER + ' at this birth' + born + '.';
    case 'parent-old':
      return capitalised(parentWords(f.id, f.other)) + bornText(other) + ' was over ' + OLDEST_FATHER + ' at this birth' + born + '.';
    case 'born-after-death': {
      const words = parentWords(f.id, f.other);
      return 'Born' + born + (words.startsWith('mother ') ? '' : ' more than a year') + ' after the death of ' + words +
        ' (' + dateField(other, 'death') + ').';
    }
    case 'married-young': {
      const marriage = coupleMarriage(f.id, f.other);
      return 'Married ' + healthName(other) + (marriage && marriage.date ? ' (' + marriage.date.trim() + ')' : '') +
        ' before the age of ' + YOUNGEST_MARRIAGE + bornText(p) + '.';
    }
    case 'date:birth': return 'Birth: ' + readDate(p.birth).problem;
    case 'date:death': return 'Death: ' + readDate(p.death).problem;
    case 'date:marriage': {
      const marriage = coupleMarriage(f.id, f.other);
      return 'Marriage to ' + healthName(other) + ': ' + readDate(marriage ? marriage.date : '').problem;
    }
    case 'duplicate': {
      const about = personAbout(other);
      return 'Possibly the same person as ' + healthName(other) + (about ? ' (' + about + ')' : '') + ' · similarity ' +
        f.value + ' of 103.';
    }
    case 'unnamed': return 'No name recorded' + (life ? ' · ' + life : '') + ' · ' + firstRelativeText(f.id) + '.';
    case 'unlinked': return 'Not linked to anyone' + (life ? ' · ' + life : '') + '.';
    case 'group': {
      const home = effectiveHome();
      return 'A family of ' + f.value.toLocaleString() + ' people not joined to ' +
        (home ? healthName(persons.get(home)) + '\u2019s family.' : 'the home person\u2019s family.');
    }
    case 'spouse-ancestor':
      return healthName(other) + ' is recorded as both spouse and ' + ancestorWord(f.value) + '.';
    default: return '';
  }
}
