// Kinship words: a line of relation (kinship.js) said in plain English, "Anna is the second cousin once
// removed of Erik", with the sex of the person named where it is recorded and a neutral word where not.
// Owns: no state.

const KIN_ORDINALS = ['', 'first', 'second', 'third', 'fourth', 'fifth', 'sixth', 'seventh', 'eighth', 'ninth', 'tenth',
  'eleventh', 'twelfth'];
const KIN_TIMES = ['', 'once', 'twice', 'three times'];

function kinSex(id) {
  const sex = String((persons.get(id) || {}).sex || '').toUpperCase();
  return sex === 'M' || sex === 'F' ? sex : '';
}

// The word for a man, a woman, or someone whose sex is not recorded.
function kinWord(sex, male, female, neutral) {
  return sex === 'M' ? male : sex === 'F' ? female : neutral;
}

function kinOrdinal(n) {
  if (n < KIN_ORDINALS.length) return KIN_ORDINALS[n];
  const tens = n % 100, ones = n % 10;
  return n + (tens > 10 && tens < 14 ? 'th' : ones === 1 ? 'st' : ones === 2 ? 'nd' : ones === 3 ? 'rd' : 'th');
}

// "great-" as many times as asked, written as "4× great-" from four on.
function kinGreats(n) {
  return n <= 0 ? '' : n <= 3 ? 'great-'.repeat(n) : n + '× great-';
}

// The blood relation of someone `up` generations below the branching point to someone `down` below it
// (0: the branching point is that person), in the words for `sex`.
function kinTerm(up, down, half, sex) {
  const w = (m, f, n) => kinWord(sex, m, f, n);
  const halfOf = word => (half ? (word.startsWith('great') ? 'half ' : 'half-') + word : word);
  if (up === 0) {
    if (down === 1) return w('father', 'mother', 'parent');
    return kinGreats(down - 2) + w('grandfather', 'grandmother', 'grandparent');
  }
  if (down === 0) {
    if (up === 1) return w('son', 'daughter', 'child');
    return kinGreats(up - 2) + w('grandson', 'granddaughter', 'grandchild');
  }
  if (up === 1 && down === 1) return halfOf(w('brother', 'sister', 'sibling'));
  if (up === 1) {
    const g = kinGreats(down - 2);
    return halfOf(w(g + 'uncle', g + 'aunt', g + 'aunt or ' + g + 'uncle'));
  }
  if (down === 1) {
    const g = kinGreats(up - 2);
    return halfOf(w(g + 'nephew', g + 'niece', g + 'niece or ' + g + 'nephew'));
  }
  const removed = Math.abs(up - down);
  const times = removed < KIN_TIMES.length ? KIN_TIMES[removed] : removed + ' times';
  return (half ? 'half ' : '') + kinOrdinal(Math.min(up, down) - 1) + ' cousin' + (removed ? ' ' + times + ' removed' : '');
}

function kinName(id) {
  return clipText((persons.get(id) || {}).name) || 'Unnamed';
}

// "Erik’s" as a possessive before a relation word.
function kinOwner(id) {
  return kinName(id) + '’s';
}

// What a line says, without the names: {term, sentence}. The term is the word for a; the sentence names
// a and b (and, for a relative's spouse or a spouse's relative, the person through whom they are linked).
function kinSentence(rel, line) {
  const { a, b } = rel;
  const sex = kinSex(a);
  if (line.kind === 'spouse') {
    const term = kinWord(sex, 'husband', 'wife', 'spouse');
    return { term, sentence: kinName(a) + ' is the ' + term + ' of ' + kinName(b) };
  }
  if (line.kind === 'blood') {
    const term = kinTerm(line.up, line.down, line.half, sex);
    return { term, sentence: kinName(a) + ' is the ' + term + ' of ' + kinName(b) };
  }
  const term = line.side === 'b' ? spouseRelativeTerm(line, sex) : relativeSpouseTerm(line, sex);
  if (term) return { term, sentence: kinName(a) + ' is the ' + term + ' of ' + kinName(b) };
  // No single word: the relation said through the person who married in.
  const via = line.via;
  if (line.side === 'b') {
    const inner = kinTerm(line.up, line.down, line.half, sex);
    const spouse = kinWord(kinSex(via), 'husband', 'wife', 'spouse');
    return { term: inner + ' of a spouse', sentence: kinName(a) + ' is the ' + inner + ' of ' + kinOwner(b) + ' ' + spouse };
  }
  const spouse = kinWord(sex, 'husband', 'wife', 'spouse');
  const inner = kinTerm(line.up, line.down, line.half, kinSex(via));
  return { term: spouse + ' of a relative', sentence: kinName(a) + ' is the ' + spouse + ' of ' + kinOwner(b) + ' ' + inner };
}

// a is a blood relative of b's spouse: parent- and sibling-in-law, stepchild; else no single word.
function spouseRelativeTerm(line, sex) {
  const { up, down, half } = line;
  if (up === 0 && down <= 2) return kinTerm(0, down, false, sex) + '-in-law';
  if (down === 0 && up === 1) return 'step' + kinTerm(1, 0, false, sex);
  if (down === 0 && up === 2) return 'step-' + kinTerm(2, 0, false, sex);
  if (up === 1 && down === 1) return kinTerm(1, 1, half, sex) + '-in-law';
  return '';
}

// a's spouse is a blood relative of b: sibling- and child-in-law, stepparent; else no single word.
function relativeSpouseTerm(line, sex) {
  const { up, down, half } = line;
  if (up === 1 && down === 1) return kinTerm(1, 1, half, sex) + '-in-law';
  if (down === 0 && up <= 2) return kinTerm(up, 0, false, sex) + '-in-law';
  if (up === 0 && down === 1) return 'step' + kinTerm(0, 1, false, sex);
  if (up === 0 && down === 2) return 'step-' + kinTerm(0, 2, false, sex);
  return '';
}

// The nearest common ancestors of a line in words: "Karl Berg and Maria Berg".
function kinAncestorNames(line) {
  const names = line.ancestors.map(kinName);
  return names.length <= 2 ? names.join(' and ') : names.slice(0, -1).join(', ') + ' and ' + names[names.length - 1];
}
