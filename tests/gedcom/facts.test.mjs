// The fact counter of the round-trip checks (facts.mjs) on a small family and changed copies of it: what it
// must count as kept (renumbering, reordering, rewrapping, blanks in a name) and as lost (a dropped event, a
// changed value, a split event, a moved surname, a citation of another source, a lost link). Plain Node.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { countRetention, decodeBytes, reshuffled } from './facts.mjs';
import { roundTripFiles } from './helpers.mjs';

const ORIGINAL = `0 HEAD
1 CHAR UTF-8
0 @I1@ INDI
1 NAME Jan /van der Berg/
1 SEX M
1 BIRT
2 DATE 1 JAN 1900
2 PLAC Oslo
2 SOUR @S1@
3 PAGE p. 5
1 ASSO @I99@
1 NOTE @N1@
1 FAMS @F1@
0 @I2@ INDI
1 NAME Anna //
1 SEX F
1 FAMS @F1@
0 @I3@ INDI
1 NAME Per /Berg/
1 FAMC @F1@
0 @F1@ FAM
1 HUSB @I1@
1 WIFE @I2@
1 CHIL @I3@
1 MARR
2 DATE 1925
0 @S1@ SOUR
1 TITL Parish book
1 AUTH Clerk
0 @N1@ NOTE Long
1 CONC  text
0 TRLR
`;

const edit = (...pairs) => {
  let text = ORIGINAL;
  for (let i = 0; i < pairs.length; i += 2) {
    assert.ok(text.includes(pairs[i]), pairs[i]);
    text = text.replace(pairs[i], pairs[i + 1]);
  }
  return text;
};

// name, exported text, expected [lines, kept] by kind (and `facts` for level-1 facts, `links` for pairs and
// couples); kinds left out must keep everything.
const CASES = [
  ['renumbered and reordered records keep everything', reshuffled(ORIGINAL), {}],
  ['line ends, blanks around the slashes of a name and a note wrapped elsewhere change nothing',
    edit('Jan /van der Berg/', 'Jan  /van der Berg/ ', 'Anna //', 'Anna',
      'NOTE Long\n1 CONC  text', 'NOTE Lo\n1 CONC ng text')
      .replace(/\n/g, '\r\n'), {}],
  ['a family written without its marriage', edit('1 MARR\n2 DATE 1925\n', ''),
    { all: [22, 20], marriage: [2, 0], facts: { all: [11, 10], marriage: [1, 0] } }],
  ['a changed birth date', edit('2 DATE 1 JAN 1900', '2 DATE 1900'),
    { all: [22, 21], birth: [3, 2], facts: { all: [11, 10], birth: [1, 0] } }],
  ['a birth split into two events keeps its lines, not the whole fact',
    edit('2 PLAC Oslo\n', '', '1 ASSO', '1 BIRT\n2 PLAC Oslo\n1 ASSO'), { facts: { all: [11, 10], birth: [1, 0] } }],
  ['a surname cut at the last word', edit('Jan /van der Berg/', 'Jan van der /Berg/'),
    { all: [22, 21], name: [3, 2], facts: { all: [11, 10], name: [3, 2] } }],
  ['a source record with a line less keeps its citations', edit('1 AUTH Clerk\n', ''),
    { all: [22, 21], sources: [3, 2], facts: { all: [11, 10], sources: [2, 1] } }],
  ['a citation of another source', edit('2 SOUR @S1@', '2 SOUR @S2@', '0 TRLR', '0 @S2@ SOUR\n1 TITL Other\n0 TRLR'),
    { all: [22, 20], citations: [2, 0] }],
  ['a note joined at a CONC without its blank loses its text and its pointer',
    edit('0 @N1@ NOTE Long\n1 CONC  text', '0 @N1@ NOTE Longtext'),
    { all: [22, 20], notes: [2, 0], facts: { all: [11, 10], notes: [1, 0] } }],
  ['a pointer to a missing record may be renamed', edit('@I99@', '@X7@'), {}],
  ['a child that lost its family', edit('1 FAMC @F1@\n', '', '1 CHIL @I3@\n', ''), { links: { pairs: [2, 0] } }],
];

for (const [name, exported, expected] of CASES) {
  test(name, () => {
    const result = countRetention(ORIGINAL, exported);
    const lines = Object.fromEntries(result.rows.map(r => [r.kind, [r.lines, r.keptLines]]));
    const facts = Object.fromEntries(result.rows.map(r => [r.kind, [r.facts, r.keptFacts]]));
    for (const [kind, [n]] of Object.entries(lines)) assert.deepEqual(lines[kind], expected[kind] || [n, n], kind);
    for (const [kind, [n]] of Object.entries(facts)) {
      assert.deepEqual(facts[kind], (expected.facts || {})[kind] || [n, n], `level-1 ${kind}`);
    }
    const links = Object.fromEntries(result.links.map(l => [l.label.split(' ').pop(), [l.count, l.kept]]));
    assert.deepEqual(links, { pairs: [2, 2], couples: [1, 1], ...expected.links });
  });
}

test('every round-trip file, against itself and against a renumbered and reordered copy, keeps everything', () => {
  for (const file of roundTripFiles()) {
    const text = decodeBytes(fs.readFileSync(file));
    for (const copy of [text, reshuffled(text)]) {
      const result = countRetention(text, copy);
      for (const row of [...result.rows.map(r => ({ ...r, count: r.lines, kept: r.keptLines })),
        ...result.rows.map(r => ({ ...r, count: r.facts, kept: r.keptFacts })), ...result.links]) {
        assert.equal(row.kept, row.count, `${file}: ${row.label}`);
      }
    }
  }
});
