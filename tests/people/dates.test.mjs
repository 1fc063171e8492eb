// Dates as the user types them: stored and shown as typed, with a notice at once (never a refusal) beside a
// date in the person form and the panel when it cannot be a date, is in doubt, or puts the death before the
// birth; the timeline in date order; and the GEDCOM file, which holds a valid date for every date the user
// entered while the date lines of an imported file go out as the file had them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { showPerson, panelButton } from './people.mjs';

const app = useApp();

// The notice beside a field: the `.date-notice` inside its label, '' when hidden.
const notice = selector => app.run(selector => {
  const el = document.querySelector(selector).closest('label').querySelector('.date-notice');
  return getComputedStyle(el).display === 'none' ? '' : el.textContent;
}, selector);

// [birth, death, birth notice, death notice]
const NOTICES = [
  ['12 Mar 1948', '', '', ''],
  ['31 Feb 1948', '', '31 Feb 1948 is not a date: February has 28 or 29 days.', ''],
  ['29 Feb 1900', '32/13/1890', '29 Feb 1900 is not a date: 1900 is not a leap year.',
    '32/13/1890 is not a date: neither 32 nor 13 can be a month.'],
  ['05/08/1977', '', 'Is this 8 May 1977 or 5 August 1977? Write the month as a word to make it certain.', ''],
  ['1950', '1940', '', 'This death date is before the birth date.'],
  ['abt 1950', 'about 1948', '', ''],
  ['1950', 'unknown', '', ''],
];

test('person form: each date field says at once what is wrong with it, and saving keeps the text as typed', async () => {
  await app.emptyTree();
  for (const [n, [birth, death, birthNotice, deathNotice]] of NOTICES.entries()) {
    await app.click('#addBtn');
    assert.deepEqual([await notice('#pfBirth'), await notice('#pfDeath')], ['', '']);
    await app.fill('#pfName', 'Typed ' + n);
    await app.type('#pfBirth', birth);
    if (death) await app.type('#pfDeath', death);
    assert.deepEqual([await notice('#pfBirth'), await notice('#pfDeath')], [birthNotice, deathNotice], birth);
    // The notice is read out as it appears, and is no part of the field's name.
    assert.equal(await app.page.getByRole('textbox', { name: 'Birth date (or year)', exact: true }).count(), 1);
    await app.click('#modalSave');
    const p = await app.run(name => [...persons.values()].find(p => p.name === name), 'Typed ' + n);
    assert.deepEqual([p.birth, p.death], [birth, death], 'stored as typed');
    // The panel shows the text as typed, with the same notices.
    await showPerson(app, p.id);
    const shown = await app.run(() => [...$('sideBody').querySelectorAll('dd')].slice(0, 4).map(dd => [
      dd.firstChild.textContent, dd.querySelector('.date-notice') ? dd.querySelector('.date-notice').textContent : '']));
    assert.deepEqual([shown[0], shown[2]], [[birth, birthNotice], [death || 'Not recorded', deathNotice]]);
  }
  // The form for editing opens with the notices of the stored dates.
  await panelButton(app, 'Edit profile').click();
  assert.equal(await notice('#pfDeath'), '');
  await app.fill('#pfBirth', '31 Feb 1948');
  await app.page.locator('#pfBirth').dispatchEvent('input');
  assert.equal(await notice('#pfBirth'), '31 Feb 1948 is not a date: February has 28 or 29 days.');
  await app.call('closeModal');
});

test('the panel\'s edit box: notices while typing, the date saved as typed', async () => {
  const ids = await app.build([{ name: 'Inline Person', birth: '1900' }]);
  await showPerson(app, ids['Inline Person']);
  await app.click('#sideBody .edit-side summary');
  const field = '#sideBody [data-inline="death"]';
  await app.type(field, '1890');
  assert.equal(await notice(field), 'This death date is before the birth date.');
  await app.fill(field, '');
  await app.type(field, '30 Feb 1950');
  assert.equal(await notice(field), '30 Feb 1950 is not a date: February has 28 or 29 days.');
  await app.press('Enter', field);
  assert.equal(await app.run(id => persons.get(id).death, ids['Inline Person']), '30 Feb 1950');
});

test('timeline: facts in the order of their dates, however they are written', async () => {
  const ids = await app.build([{ name: 'Dated Life', birth: '3 March 1950', death: 'Dec 2001', events: [
    { when: '1977-08-15', text: 'Second' }, { when: '14/08/1977', text: 'First' }, { when: 'abt 1960', text: 'Sixties' },
    { when: 'before 1955', text: 'Early' }, { when: '31 Feb 1960', text: 'Not a date' }] }]);
  await showPerson(app, ids['Dated Life'], 'timeline');
  const shown = await app.run(() => [...$('sideBody').querySelectorAll('.pp-timeline li')].map(li =>
    [li.querySelector('.pp-when').textContent, li.querySelector('.pp-what').textContent]));
  // A date that cannot be read keeps its place after the fact before it.
  assert.deepEqual(shown, [['3 March 1950', 'Born'], ['before 1955', 'Early'], ['31 Feb 1960', 'Not a date'],
    ['abt 1960', 'Sixties'], ['14/08/1977', 'First'], ['1977-08-15', 'Second'], ['Dec 2001', 'Died']]);
});

// What the user typed as a birth date, and the DATE line the GEDCOM file gets for it.
const WRITTEN = [
  ['12 MAR 1821', '12 MAR 1821'],
  ['1977-08-15', '15 AUG 1977'],
  ['March 12, 1948', '12 MAR 1948'],
  ['15/08/1977', '15 AUG 1977'],
  ['08/1977', 'AUG 1977'],
  ['1850', '1850'],
  ['abt 2015', 'ABT 2015'],
  ['c.1850', 'ABT 1850'],
  ['est. 1850', 'EST 1850'],
  ['calculated 1850', 'CAL 1850'],
  ['before 12 March 1900', 'BEF 12 MAR 1900'],
  ['after 1900', 'AFT 1900'],
  ['between 1850 and 1860', 'BET 1850 AND 1860'],
  ['1850-1860', 'BET 1850 AND 1860'],
  ['from 1900 to 1910', 'FROM 1900 TO 1910'],
  ['from 1900', 'FROM 1900'],
  ['until 1910', 'TO 1910'],
  ['int 1850 (the flood)', 'INT 1850 (the flood)'],
  ['1731/1732', '1731/32'],
  ['44 BC', '44 B.C.'],
  ['@#djulian@ 11 feb 1731/32', '@#DJULIAN@ 11 FEB 1731/32'],
  ['abt @#DJULIAN@ 1700', 'ABT @#DJULIAN@ 1700'],
  ['@#DHEBREW@ 5780', '@#DHEBREW@ 5780'],
  ['(unknown)', '(unknown)'],
  ['unknown', '(unknown)'],
  ['05/08/1977', '(05/08/1977)'],
  ['31 Feb 1948', '(31 Feb 1948)'],
  ['32/13/1890', '(32/13/1890)'],
  ['died (young)', '(died [young])'],
  ['c. 1900 @ sea', '(c. 1900 @@ sea)'],
  ['abt\n1850', 'ABT 1850'],
];

test('GEDCOM: a date the user entered goes out as a GEDCOM 5.5.1 date, or as a date phrase', async () => {
  const people = WRITTEN.map(([birth], i) => ({ key: 'k' + i, name: 'P' + i, birth }));
  people.push({ key: 'long', name: 'Long Phrase', birth: 'somewhere '.repeat(40) + '1900', death: 'abt 1990' });
  await app.build(people);
  const text = await app.call('gedcomText');
  const lines = text.split('\r\n');
  const dates = [];
  for (let i = 0; i < lines.length; i++) if (lines[i] === '1 BIRT') dates.push(lines[i + 1]);
  assert.deepEqual(dates.slice(0, WRITTEN.length), WRITTEN.map(([, written]) => '2 DATE ' + written));
  const long = dates[WRITTEN.length];
  assert.ok(long.startsWith('2 DATE (somewhere somewhere') && long.endsWith('…)') && long.length <= 255, long);
  assert.ok(lines.every((l, i) => !(/^\d+ CON[CT]/.test(l) && lines[i - 1].startsWith('2 DATE '))));
  assert.ok(text.includes('1 DEAT\r\n2 DATE ABT 1990'));
  // Every written date reads back as a GEDCOM date.
  const back = await app.run(values => values.map(v => readDate(v.replace(/@@/g, '@')).isGedcom),
    dates.map(d => d.slice('2 DATE '.length)));
  assert.deepEqual(back, dates.map(() => true));
});

const KEPT_FILE = ['0 HEAD', '1 GEDC', '2 VERS 5.5.1', '1 CHAR UTF-8', '0 @I1@ INDI', '1 NAME Kept /Dates/',
  '1 BIRT', '2 DATE 31 FEB 1948', '2 PLAC Oslo', '1 DEAT', '2 DATE Abt 1990', '0 @I2@ INDI', '1 NAME Short /Form/',
  '1 BIRT 1850', '0 TRLR'].join('\n');

const personLines = (text, name) => {
  const lines = text.split('\r\n');
  const at = lines.findIndex(l => l === '1 NAME ' + name);
  const end = lines.findIndex((l, i) => i > at && l.startsWith('0 '));
  return lines.slice(at, end);
};

test('GEDCOM: date lines of an imported file go out as the file had them until the user changes them', async () => {
  await app.emptyTree();
  await app.run(text => { importGedcom(text); }, KEPT_FILE);
  const id = name => app.run(name => [...persons.values()].find(p => p.name === name).id, name);
  const kept = await id('Kept Dates');
  let text = await app.call('gedcomText');
  assert.deepEqual(personLines(text, 'Kept /Dates/').filter(l => / (DATE|BIRT|DEAT)/.test(l)),
    ['1 BIRT', '2 DATE 31 FEB 1948', '1 DEAT', '2 DATE Abt 1990']);
  assert.ok(personLines(text, 'Short /Form/').includes('1 BIRT 1850'));
  // Changed in the form: the new date is written in GEDCOM form; the untouched death stays as it was.
  await showPerson(app, kept);
  await panelButton(app, 'Edit profile').click();
  await app.fill('#pfBirth', '1948-02-29');
  await app.click('#modalSave');
  assert.equal(await app.run(id => persons.get(id).birth, kept), '1948-02-29');
  text = await app.call('gedcomText');
  assert.deepEqual(personLines(text, 'Kept /Dates/').filter(l => / (DATE|BIRT|DEAT)/.test(l)),
    ['1 BIRT', '2 DATE 29 FEB 1948', '1 DEAT', '2 DATE Abt 1990']);
  // Typed back as the file had it: the file's line again.
  await app.run(id => { persons.get(id).birth = '31 FEB 1948'; update(); }, kept);
  text = await app.call('gedcomText');
  assert.ok(personLines(text, 'Kept /Dates/').includes('2 DATE 31 FEB 1948'));
});

test('"Save as GEDCOM" writes the date typed in the form as a GEDCOM date', async () => {
  await app.emptyTree();
  await app.click('#addBtn');
  await app.fill('#pfName', 'Form Typed');
  await app.fill('#pfBirth', 'about 1850');
  await app.fill('#pfDeath', '1 Feb. 1920');
  await app.click('#modalSave');
  await app.click('#backupBtn');
  const file = await app.download(() => app.click('#modalSave'));
  const lines = personLines(file.bytes.toString('utf8'), 'Form /Typed/');
  assert.deepEqual(lines.filter(l => / (DATE|BIRT|DEAT)/.test(l)), ['1 BIRT', '2 DATE ABT 1850', '1 DEAT', '2 DATE 1 FEB 1920']);
});
