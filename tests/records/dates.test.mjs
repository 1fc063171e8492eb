// The date reader: GEDCOM and typed dates, their ranges and sort keys, problems of texts that cannot be
// dates, the GEDCOM form of any text, and sorting by date.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';

const app = useApp({ enter: false });

const EMPTY = { kind: 'empty', qualifier: '', calendar: '', earliest: null, latest: null, sortKey: null, year: null,
  endYear: null, ambiguous: false, isGedcom: false, phrase: '', problem: '' };

// A Gregorian date's record: the given fields over an exact date from `earliest` to `latest`.
function dated(earliest, latest, fields = {}) {
  return { ...EMPTY, kind: 'exact', calendar: 'gregorian', earliest, latest, sortKey: earliest,
    year: Math.floor(earliest / 10000), ...fields };
}

// Texts that are GEDCOM 5.5.1 dates as written: the whole record, and gedcomDate gives them back unchanged.
const GEDCOM_DATES = [
  ['12 MAR 1821', dated(18210312, 18210312, { isGedcom: true })],
  ['05 MAR 1821', dated(18210305, 18210305, { isGedcom: true })],
  ['MAR 1821', dated(18210301, 18210331, { isGedcom: true })],
  ['FEB 1900', dated(19000201, 19000228, { isGedcom: true })],
  ['FEB 2000', dated(20000201, 20000229, { isGedcom: true })],
  ['1821', dated(18210101, 18211231, { isGedcom: true })],
  ['850', dated(8500101, 8501231, { isGedcom: true })],
  ['0850', dated(8500101, 8501231, { isGedcom: true })],
  ['29 FEB 2000', dated(20000229, 20000229, { isGedcom: true })],
  ['1731/32', dated(17320101, 17321231, { isGedcom: true })],
  ['11 FEB 1731/32', dated(17320211, 17320211, { isGedcom: true })],
  ['29 FEB 1731/32', dated(17320229, 17320229, { isGedcom: true })],
  ['1699/00', dated(17000101, 17001231, { isGedcom: true })],
  ['44 B.C.', dated(-429899, -428769, { year: -43, isGedcom: true })],
  ['15 MAR 44 B.C.', dated(-429685, -429685, { year: -43, isGedcom: true })],
  ['1 B.C.', dated(101, 1231, { year: 0, isGedcom: true })],
  ['ABT 1850', dated(18450101, 18551231, { kind: 'about', qualifier: 'ABT', sortKey: 18500101, year: 1850, isGedcom: true })],
  ['EST 1850', dated(18450101, 18551231, { kind: 'about', qualifier: 'EST', sortKey: 18500101, year: 1850, isGedcom: true })],
  ['CAL 12 MAR 1850', dated(18490101, 18511231, { kind: 'about', qualifier: 'CAL', sortKey: 18500312, year: 1850,
    isGedcom: true })],
  ['BEF 1900', dated(-Infinity, 18991231, { kind: 'before', qualifier: 'BEF', sortKey: 18991231, year: 1900, isGedcom: true })],
  ['BEF 1 MAR 1900', dated(-Infinity, 19000228, { kind: 'before', qualifier: 'BEF', sortKey: 19000228, year: 1900,
    isGedcom: true })],
  ['AFT 1900', dated(19010101, Infinity, { kind: 'after', qualifier: 'AFT', year: 1900, isGedcom: true })],
  ['AFT 28 FEB 2000', dated(20000229, Infinity, { kind: 'after', qualifier: 'AFT', year: 2000, isGedcom: true })],
  ['AFT 31 DEC 1899', dated(19000101, Infinity, { kind: 'after', qualifier: 'AFT', year: 1899, isGedcom: true })],
  ['BET 1850 AND 1860', dated(18500101, 18601231, { kind: 'between', qualifier: 'BET', endYear: 1860, isGedcom: true })],
  ['BET MAR 1850 AND 1850', dated(18500301, 18501231, { kind: 'between', qualifier: 'BET', endYear: 1850, isGedcom: true })],
  ['FROM 1900 TO 1910', dated(19000101, 19101231, { kind: 'period', qualifier: 'FROM', endYear: 1910, isGedcom: true })],
  ['FROM 1900', dated(19000101, Infinity, { kind: 'period', qualifier: 'FROM', isGedcom: true })],
  ['TO 1910', dated(-Infinity, 19101231, { kind: 'period', qualifier: 'TO', sortKey: 19100101, year: 1910, isGedcom: true })],
  ['INT 1850 (the year of the great flood)', dated(18500101, 18501231, { kind: 'interpreted', qualifier: 'INT',
    phrase: 'the year of the great flood', isGedcom: true })],
  ['(unknown)', { ...EMPTY, kind: 'phrase', phrase: 'unknown', isGedcom: true }],
  ['(died young, before the census of 1851)', { ...EMPTY, kind: 'phrase', isGedcom: true,
    phrase: 'died young, before the census of 1851' }],
  ['@#DGREGORIAN@ 12 MAR 1821', dated(18210312, 18210312, { isGedcom: true })],
  ['@#DJULIAN@ 5 OCT 1582', dated(15821015, 15821015, { calendar: 'julian', isGedcom: true })],
  ['@#DJULIAN@ 11 FEB 1731/32', dated(17320222, 17320222, { calendar: 'julian', isGedcom: true })],
  ['@#DJULIAN@ 29 FEB 1700', dated(17000311, 17000311, { calendar: 'julian', isGedcom: true })],
  ['@#DJULIAN@ 1700', dated(17000111, 17010111, { calendar: 'julian', isGedcom: true })],
  ['@#DJULIAN@ 15 MAR 44 B.C.', dated(-429687, -429687, { calendar: 'julian', year: -43, isGedcom: true })],
  ['ABT @#DJULIAN@ 1700', dated(16950101, 17061231, { kind: 'about', qualifier: 'ABT', calendar: 'julian',
    sortKey: 17000111, year: 1700, isGedcom: true })],
  ['BET @#DJULIAN@ 1700 AND 1710', dated(17000111, 17101231, { kind: 'between', qualifier: 'BET', calendar: 'julian',
    endYear: 1710, isGedcom: true })],
  ['@#DHEBREW@ 5780', dated(20190101, 20201231, { calendar: 'hebrew', isGedcom: true })],
  ['@#DHEBREW@ 1 TSH 5780', dated(20190101, 20201231, { calendar: 'hebrew', isGedcom: true })],
  ['@#DFRENCH R@ 1 VEND 12', dated(18030101, 18041231, { calendar: 'french', isGedcom: true })],
  ['@#DFRENCH R@ 6 COMP 11', dated(18020101, 18031231, { calendar: 'french', isGedcom: true })],
];

for (const [text, record] of GEDCOM_DATES) {
  test(`readDate(${JSON.stringify(text)}) reads a GEDCOM date; gedcomDate keeps it`, async () => {
    assert.deepEqual(await app.call('readDate', text), record);
    assert.equal(await app.call('gedcomDate', text), text);
  });
}

// Typed texts and the GEDCOM date each stands for: [text, gedcomDate, kind, earliest, latest].
const TYPED_DATES = [
  ['12 Mar 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['12 mar 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['March 12, 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['march 12 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['Mar. 12, 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['12 March, 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['12th of March 1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['March 1st, 1948', '1 MAR 1948', 'exact', 19480301, 19480301],
  ['12-Mar-1948', '12 MAR 1948', 'exact', 19480312, 19480312],
  ['Sept. 5, 1900', '5 SEP 1900', 'exact', 19000905, 19000905],
  ['SEPTEMBER 1900', 'SEP 1900', 'exact', 19000901, 19000930],
  ['  12   MAR  1821 ', '12 MAR 1821', 'exact', 18210312, 18210312],
  ['12\u00a0MAR\t1821', '12 MAR 1821', 'exact', 18210312, 18210312],
  ['1977-08-15', '15 AUG 1977', 'exact', 19770815, 19770815],
  ['1977-8-5', '5 AUG 1977', 'exact', 19770805, 19770805],
  ['1977-08', 'AUG 1977', 'exact', 19770801, 19770831],
  ['15/08/1977', '15 AUG 1977', 'exact', 19770815, 19770815],
  ['08/15/1977', '15 AUG 1977', 'exact', 19770815, 19770815],
  ['15.08.1977', '15 AUG 1977', 'exact', 19770815, 19770815],
  ['15-08-1977', '15 AUG 1977', 'exact', 19770815, 19770815],
  ['05/05/1977', '5 MAY 1977', 'exact', 19770505, 19770505],
  ['29/02/2000', '29 FEB 2000', 'exact', 20000229, 20000229],
  ['08/1977', 'AUG 1977', 'exact', 19770801, 19770831],
  ['1731/1732', '1731/32', 'exact', 17320101, 17321231],
  ['44 BC', '44 B.C.', 'exact', -429899, -428769],
  ['44 bce', '44 B.C.', 'exact', -429899, -428769],
  ['44 B.C', '44 B.C.', 'exact', -429899, -428769],
  ['abt 2015', 'ABT 2015', 'about', 20100101, 20201231],
  ['Abt. 2015', 'ABT 2015', 'about', 20100101, 20201231],
  ['about 1850', 'ABT 1850', 'about', 18450101, 18551231],
  ['c. 1850', 'ABT 1850', 'about', 18450101, 18551231],
  ['c.1850', 'ABT 1850', 'about', 18450101, 18551231],
  ['ca 1850', 'ABT 1850', 'about', 18450101, 18551231],
  ['circa 1850', 'ABT 1850', 'about', 18450101, 18551231],
  ['est. 1850', 'EST 1850', 'about', 18450101, 18551231],
  ['calculated 1850', 'CAL 1850', 'about', 18490101, 18511231],
  ['before 1900', 'BEF 1900', 'before', -Infinity, 18991231],
  ['bef. 1900', 'BEF 1900', 'before', -Infinity, 18991231],
  ['Bef 12 March 1900', 'BEF 12 MAR 1900', 'before', -Infinity, 19000311],
  ['after 1900', 'AFT 1900', 'after', 19010101, Infinity],
  ['aft. 1900', 'AFT 1900', 'after', 19010101, Infinity],
  ['between 1850 and 1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
  ['Between 1850 & 1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
  ['bet 1850-1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
  ['1850-1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
  ['1850 \u2013 1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
  ['12 Mar 1850 - 5 Apr 1860', 'BET 12 MAR 1850 AND 5 APR 1860', 'between', 18500312, 18600405],
  ['from 1900 to 1910', 'FROM 1900 TO 1910', 'period', 19000101, 19101231],
  ['From 1900 until 1910', 'FROM 1900 TO 1910', 'period', 19000101, 19101231],
  ['from 1900-1910', 'FROM 1900 TO 1910', 'period', 19000101, 19101231],
  ['from 1900', 'FROM 1900', 'period', 19000101, Infinity],
  ['until 1910', 'TO 1910', 'period', -Infinity, 19101231],
  ['int 1850 (flood)', 'INT 1850 (flood)', 'interpreted', 18500101, 18501231],
  ['@#djulian@ 1700', '@#DJULIAN@ 1700', 'exact', 17000111, 17010111],
  ['12 MAR  1821', '12 MAR 1821', 'exact', 18210312, 18210312],
  ['BET 1850  AND 1860', 'BET 1850 AND 1860', 'between', 18500101, 18601231],
];

for (const [text, gedcom, kind, earliest, latest] of TYPED_DATES) {
  test(`readDate(${JSON.stringify(text)}) reads a typed date; gedcomDate gives ${gedcom}`, async () => {
    const date = await app.call('readDate', text);
    assert.deepEqual([date.kind, date.earliest, date.latest, date.isGedcom, date.problem], [kind, earliest, latest, false, '']);
    assert.equal(await app.call('gedcomDate', text), gedcom);
  });
}

// A numeric date whose day and month could be read either way: both readings in the range, no GEDCOM form.
for (const [text, earliest, latest] of [
  ['05/08/1977', 19770508, 19770805],
  ['12/11/1977', 19771112, 19771211],
  ['between 05/08/1977 and 1980', 19770508, 19801231],
]) {
  test(`readDate(${JSON.stringify(text)}): day and month in doubt`, async () => {
    const date = await app.call('readDate', text);
    assert.deepEqual([date.ambiguous, date.earliest, date.latest, date.year, date.problem], [true, earliest, latest, 1977, '']);
    assert.equal(await app.call('gedcomDate', text), `(${text})`);
  });
}

// Texts that cannot be dates: their problem as the user reads it, and the date phrase gedcomDate makes of them
// (the text in parentheses unless given).
const NOT_DATES = [
  ['31 Feb 1948', '31 Feb 1948 is not a date: February has 28 or 29 days.'],
  ['30 FEB 2000', '30 FEB 2000 is not a date: February has 28 or 29 days.'],
  ['29 FEB 1900', '29 FEB 1900 is not a date: 1900 is not a leap year.'],
  ['29 FEB 1730/31', '29 FEB 1730/31 is not a date: 1730/31 is not a leap year.'],
  ['29 FEB 2 B.C.', '29 FEB 2 B.C. is not a date: 2 B.C. is not a leap year.'],
  ['31 APR 1900', '31 APR 1900 is not a date: April has 30 days.'],
  ['32 MAR 1900', '32 MAR 1900 is not a date: March has 31 days.'],
  ['0 MAR 1900', '0 MAR 1900 is not a date: there is no day 0.'],
  ['12 XYZ 1900', '12 XYZ 1900 is not a date: XYZ is not a month.'],
  ['12 Märzz 1900', '12 Märzz 1900 is not a date: Märzz is not a month.'],
  ['32/13/1890', '32/13/1890 is not a date: neither 32 nor 13 can be a month.'],
  ['13/13/1890', '13/13/1890 is not a date: 13 cannot be a month.'],
  ['31/02/1948', '31/02/1948 is not a date: February has 28 or 29 days.'],
  ['02/31/1948', '02/31/1948 is not a date: February has 28 or 29 days.'],
  ['1977-13-01', '1977-13-01 is not a date: there is no month 13.'],
  ['1977-02-30', '1977-02-30 is not a date: February has 28 or 29 days.'],
  ['13/1977', '13/1977 is not a date: there is no month 13.'],
  ['12/03/85', '12/03/85 is not a date: write the year in full.'],
  ['0', '0 is not a date: there is no year 0.'],
  ['12 MAR 0', '12 MAR 0 is not a date: there is no year 0.'],
  ['12345', '12345 is not a date: a year has at most four digits.'],
  ['12 Mar', '12 Mar is not a date: the year is missing.'],
  ['March 12', 'March 12 is not a date: the year is missing.'],
  ['1731/33', '1731/33 is not a date: a dual year names two years in a row, like 1731/32.'],
  ['BET 1860 AND 1850', 'BET 1860 AND 1850 is not a date: the first date is after the second.'],
  ['FROM 1910 TO 1900', 'FROM 1910 TO 1900 is not a date: the first date is after the second.'],
  ['BET 1850', 'BET 1850 is not a date: the second date is missing.'],
  ['from 1900 to', 'from 1900 to is not a date: the second date is missing.'],
  ['@#DROMAN@ 1850', '@#DROMAN@ 1850 is not a date: @#DROMAN@ is not a calendar Kinloom reads.'],
  ['1850 (family bible)', '1850 (family bible) is not a date Kinloom can read.', '(1850 [family bible])'],
  ['ABT 1850 (family bible)', 'ABT 1850 (family bible) is not a date Kinloom can read.', '(ABT 1850 [family bible])'],
  ['1850 (family bible', '1850 (family bible is not a date Kinloom can read.', '(1850 [family bible)'],
  ['1850s', '1850s is not a date Kinloom can read.'],
  ['12 MAR 1850 12 APR', '12 MAR 1850 12 APR is not a date Kinloom can read.'],
  ['about 1850-1852', 'about 1850-1852 is not a date Kinloom can read.'],
  ['BET ABT 1850 AND 1860', 'BET ABT 1850 AND 1860 is not a date Kinloom can read.'],
  ['@#DHEBREW@ 5780 B.C.', '@#DHEBREW@ 5780 B.C. is not a date Kinloom can read.'],
  ['1850?', '1850? is not a date Kinloom can read.'],
  ['31   Feb\n1948', '31 Feb 1948 is not a date: February has 28 or 29 days.', '(31   Feb 1948)'],
  ['The thirty-first of February in the year 1948', 'This text is not a date Kinloom can read.'],
  ['31 February ' + ' '.repeat(40) + '1948', '31 February 1948 is not a date: February has 28 or 29 days.'],
  ['12 Febuaryyyyyyyyyyyyyyyyyyyyyyyyyyyyyy 1900',
    'This text is not a date: Febuaryyyyyyyyyyyyyyyyyyyyyyyyyyyyyy is not a month.'],
  ['1' + ' 2'.repeat(100), 'This text is not a date Kinloom can read.'],
];

for (const [text, problem, gedcom = `(${text})`] of NOT_DATES) {
  test(`readDate(${JSON.stringify(text)}) is not a date: ${problem}`, async () => {
    assert.deepEqual(await app.call('readDate', text), { ...EMPTY, kind: 'invalid', problem });
    assert.equal(await app.call('gedcomDate', text), gedcom);
  });
}

// Phrases and remarks: kept whole in a date phrase, whose parentheses nothing inside can close early.
const PHRASES = [
  ['unknown', { ...EMPTY, kind: 'phrase', phrase: 'unknown' }, '(unknown)'],
  ['died in infancy', { ...EMPTY, kind: 'phrase', phrase: 'died in infancy' }, '(died in infancy)'],
  ['abt', { ...EMPTY, kind: 'phrase', phrase: 'abt' }, '(abt)'],
  ['(a (b) c)', { ...EMPTY, kind: 'phrase', phrase: 'a (b) c' }, '(a [b] c)'],
  ['(line\nbreak)', { ...EMPTY, kind: 'phrase', phrase: 'line\nbreak' }, '(line break)'],
  ['INT 1850 (a (b))', dated(18500101, 18501231, { kind: 'interpreted', qualifier: 'INT', phrase: 'a (b)' }),
    'INT 1850 (a [b])'],
  ['INT 1850', dated(18500101, 18501231, { kind: 'interpreted', qualifier: 'INT' }), '(INT 1850)'],
  ['INT 1850 ()', dated(18500101, 18501231, { kind: 'interpreted', qualifier: 'INT' }), '(INT 1850 [])'],
  ['1850) x', { ...EMPTY, kind: 'invalid', problem: '1850) x is not a date Kinloom can read.' }, '(1850] x)'],
  ['()', EMPTY, ''],
  ['(   )', EMPTY, ''],
];

for (const [text, record, gedcom] of PHRASES) {
  test(`readDate(${JSON.stringify(text)}) is a phrase; gedcomDate gives ${JSON.stringify(gedcom)}`, async () => {
    assert.deepEqual(await app.call('readDate', text), record);
    assert.equal(await app.call('gedcomDate', text), gedcom);
  });
}

for (const value of ['', '   ', '\n\t', null, undefined, 1850, 0, true, {}, [], ['1850'], { text: '1850' }]) {
  test(`readDate(${JSON.stringify(value) ?? 'undefined'}) is empty, and so is its GEDCOM form`, async () => {
    assert.deepEqual(await app.call('readDate', value), EMPTY);
    assert.equal(await app.call('gedcomDate', value), '');
  });
}

// Texts pieced together from date words, numbers and marks: the reader never throws, its GEDCOM form is
// always a valid GEDCOM date (or empty only for an empty text) that means the same when it is not a phrase,
// a valid text is kept as it is, only invalid texts have a problem, and the sort key lies in the range.
test('readDate and gedcomDate on 20,000 pieced-together texts keep their promises', async () => {
  const failures = await app.run(() => {
    const pieces = ['12', '1850', '1731', '/', '32', '-', '\u2013', '.', ',', ' ', 'MAR', 'mar', 'March', 'ABT',
      'abt', 'BET', 'AND', 'FROM', 'TO', 'INT', 'BEF', 'AFT', '(', ')', 'x', 'B.C.', 'BC', '@#DJULIAN@', '@#DHEBREW@',
      '@#DFRENCH R@', 'TSH', 'VEND', '@', '0', '31', '29', 'FEB', 'th', 'of', '&', '\n', '2000', '1900', '5', '13',
      '00', '99999', 'c.', 'est', '(note)'];
    let seed = 1;
    const random = n => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * n);
    const out = [];
    for (let i = 0; i < 20000 && out.length < 5; i++) {
      let text = '';
      for (let k = 1 + random(7); k > 0; k--) text += pieces[random(pieces.length)] + (random(3) ? ' ' : '');
      try {
        const date = readDate(text), gedcom = gedcomDate(text), again = readDate(gedcom);
        const fault = (date.kind === 'empty') !== (gedcom === '') ? 'empty'
          : gedcom && !again.isGedcom ? 'GEDCOM form not valid: ' + gedcom
          : date.isGedcom && gedcom !== text.trim() ? 'valid text changed'
          : (date.kind === 'invalid') !== (date.problem !== '') ? 'problem'
          : date.sortKey !== null && !(date.earliest <= date.sortKey && date.sortKey <= date.latest) ? 'sort key'
          : gedcom && gedcom[0] !== '(' && (again.earliest !== date.earliest || again.latest !== date.latest ||
            again.kind !== date.kind) ? 'meaning changed: ' + gedcom : '';
        if (fault) out.push(JSON.stringify(text) + ': ' + fault);
      } catch (e) {
        out.push(JSON.stringify(text) + ': threw ' + e.message);
      }
    }
    return out;
  });
  assert.deepEqual(failures, []);
});

// Items with dates of every kind, sorted: by sort key (BEF just before its date, AFT just after, a Julian
// date where it falls in the Gregorian calendar), a narrower date first when two start together, equal dates
// in their order, undated and invalid ones last in their order.
test('sortByDate orders a mixed list stably, undated items last', async () => {
  const items = [
    ['a', '1850'], ['b', 'BEF 1850'], ['c', '(unknown)'], ['d', 'AFT 1850'], ['e', '12 MAR 1850'], ['f', 'ABT 1849'],
    ['g', ''], ['h', 'MAR 1850'], ['i', '1 JAN 1850'], ['j', '44 B.C.'], ['k', '@#DJULIAN@ 25 DEC 1849'],
    ['l', '31 Feb 1948'], ['m', 'FROM 1900'], ['n', 'TO 1900'], ['o', '1850'], ['p', 'between 1850 and 1851'],
    ['q', null], ['r', 'c. 1850'], ['s', '1850-03-12'],
  ].map(([id, when]) => ({ id, when }));
  const sorted = await app.run(items => sortByDate(items, item => item.when).map(item => item.id), items);
  assert.equal(sorted.join(' '), 'j f b i a o p r k h e s d n m c g l q');
  assert.deepEqual(await app.run(() => sortByDate(['1900', 'x', '1800', '', '1700'])), ['1700', '1800', '1900', 'x', '']);
});

test('sortByDate returns a new list and leaves the given one as it was', async () => {
  assert.deepEqual(await app.run(() => {
    const list = ['1900', '1800'];
    const sorted = sortByDate(list);
    return [list, sorted, sorted !== list];
  }), [['1900', '1800'], ['1800', '1900'], true]);
});
