// Huge texts: a person whose name, dates, places, story, notes, events or sources run to megabytes. The
// record keeps them whole; the panel, the header, search results, labels and dialogs show a bounded start,
// the panel's "Show all" shows the rest, and the edit boxes neither hold a text too long to edit nor cut it
// when they are saved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { expectToast, closeDialog, showPerson, panelButton, dialogButton } from './people.mjs';

const app = useApp();

const MB = 1024 * 1024;

// Gives the people of the open tree huge texts, made in the page: `fields` maps a person id to {field: [size,
// tail]}, the text being `size` characters of a repeated phrase ended by `tail`. Returns nothing; the texts
// stay in the page and are compared there.
const giveHugeTexts = fields => app.run(fields => {
  const phrase = 'Parish register read page by page, every witness named. ';
  window.__huge = {};
  for (const [id, values] of Object.entries(fields)) {
    const p = persons.get(id);
    for (const [field, [size, tail = '']] of Object.entries(values)) {
      const text = phrase.repeat(Math.ceil(size / phrase.length)).slice(0, size - tail.length) + tail;
      if (field === 'event') p.events = [{ when: '1850', text }];
      else if (field === 'sourceTitle' || field === 'sourceDetail') {
        p.sources = p.sources && p.sources.length ? p.sources : [{ title: 'Census', url: '', detail: '' }];
        p.sources[0][field === 'sourceTitle' ? 'title' : 'detail'] = text;
      } else p[field] = text;
      window.__huge[id + ':' + field] = text;
    }
  }
  update();
}, fields);

// Whether the person's field still holds the huge text given to it, character for character.
const keptWhole = (id, field) => app.run(([id, field]) => persons.get(id)[field] === window.__huge[id + ':' + field],
  [id, field]);

const sideText = () => app.run(() => $('sideBody').textContent);

test('the text helpers: the start of a text, cut between whole characters and marked "…"', async () => {
  const cases = [
    ['short text', ['Ann Berg', 5000], 'Ann Berg'],
    ['exactly at the bound', ['x'.repeat(300)], 'x'.repeat(300)],
    ['one over the bound', ['x'.repeat(301)], 'x'.repeat(300) + '…'],
    ['a character outside the Basic Multilingual Plane at the cut', ['a'.repeat(299) + '𝔄𝔄'], 'a'.repeat(299) + '…'],
    ['a letter with its marks at the cut', ['a'.repeat(298) + 'e\u0301\u0302z'], 'a'.repeat(298) + '…'],
    ['missing', [null], ''],
    ['not text', [12345, 3], '123…'],
  ];
  for (const [label, args, expected] of cases) assert.equal(await app.call('clipText', ...args), expected, label);
  assert.equal(await app.call('tooLongToEdit', 'x'.repeat(100000)), '');
  assert.equal(await app.run(() => tooLongToEdit('x'.repeat(100001))),
    'Too long to edit here (' + (100001).toLocaleString() + ' characters); it is kept unchanged');
});

test('profile tab: every huge text shows its start and "Show all", which shows the whole text as text', async () => {
  const ids = await app.build([{ name: 'Huge', key: 'H' }, 'Other Parent'], [['Other Parent', 'H', 'parent']]);
  const markup = '<img src=x onerror="window.__pwned=1">';
  // Field, its size, and where the panel shows it.
  const shown = [['name', 2 * MB, '.pp-name'], ['birth', MB, '.pp-rows dd'], ['birthPlace', MB, '.pp-rows dd'],
    ['occupation', MB, '.pp-rows dd'], ['bio', 4 * MB, '.pp-story'], ['notes', 16 * MB, '.pp-notes p']];
  await giveHugeTexts({ [ids.H]: Object.fromEntries(shown.map(([field, size]) => [field, [size, markup]])) });
  await showPerson(app, ids.H);
  const panel = await sideText();
  assert.ok(panel.length < 40000, `the panel holds ${panel.length} characters`);
  assert.equal(await app.run(() => $('sideBody').querySelectorAll('img').length), 0);
  const buttons = await app.run(() => [...$('sideBody').querySelectorAll('.pp-more')].map(b => b.textContent));
  assert.ok(buttons.includes('Show all (' + (16 * MB).toLocaleString() + ' characters)'), buttons.join(' | '));
  // The life span line shows the birth's start too, and the header the name's.
  assert.ok((await app.text('#sideBody .pp-life')).length < 400);
  assert.equal((await app.textContent('#branchTitle')).length, 301);
  assert.ok((await app.textContent('#branchTitle')).endsWith('…'));

  for (const [field, size, selector] of shown) {
    const box = await app.page.locator(`#sideBody ${selector}`, { has: app.page.locator('.pp-more') }).first().elementHandle();
    const start = await box.textContent();
    assert.ok(start.includes('…Show all (' + size.toLocaleString() + ' characters)'), `${field}: ${start.slice(-60)}`);
    await (await box.$('.pp-more')).click();
    assert.equal(await box.$('.pp-more'), null, field);
    // A date's notice stands beside its text.
    assert.ok(await box.evaluate((el, key) => [...el.childNodes].filter(n => !n.classList?.contains('date-notice'))
      .map(n => n.textContent).join('') === window.__huge[key], ids.H + ':' + field), `${field} shown whole`);
  }
  assert.equal(await app.eval('window.__pwned'), undefined);
  assert.equal(await app.run(() => $('sideBody').querySelectorAll('img').length), 0);
  for (const [field] of shown) assert.ok(await keptWhole(ids.H, field), field);

  // The relative's row names the person by the name's start.
  await showPerson(app, ids['Other Parent']);
  const link = await app.textContent('#sideBody a.pp-link');
  assert.equal(link.length, 301);
  await app.click('#sideBody a.pp-link');
  assert.equal(await app.eval('selected'), ids.H);
});

test('timeline and sources tabs: huge facts show their start; a huge event, source title or detail also "Show all"', async () => {
  const ids = await app.build([{ name: 'Cited', key: 'C', birth: '1850' }]);
  await giveHugeTexts({ [ids.C]: { event: [3 * MB], sourceTitle: [MB], sourceDetail: [5 * MB], residence: [20 * MB],
    deathPlace: [3 * MB, ' 1901'] } });
  // Facts of the person's own fields show the start of a huge value, marked, with no way to the rest here
  // (the profile tab has it).
  await showPerson(app, ids.C, 'timeline');
  const facts = await app.run(() => [...$('sideBody').querySelectorAll('.pp-timeline li')].map(li => li.textContent));
  assert.equal(facts.length, 3, facts.join(' | ').slice(0, 300));
  assert.ok(facts[1].startsWith('Date unconfirmedResidence recorded: Parish register') && facts[1].endsWith('…'), facts[1]);
  assert.ok(facts.every(f => f.length < 5100), facts.map(f => f.length).join());
  for (const [tab, selector, size] of [['timeline', '.pp-what', 3 * MB], ['sources', '.pp-source b', MB],
    ['sources', '.pp-source-text p', 5 * MB]]) {
    await showPerson(app, ids.C, tab);
    assert.ok((await sideText()).length < 20000, tab);
    const box = await app.page.locator(`#sideBody ${selector}`, { has: app.page.locator('.pp-more') }).first().elementHandle();
    assert.ok((await box.textContent()).endsWith('…Show all (' + size.toLocaleString() + ' characters)'), selector);
    await (await box.$('.pp-more')).click();
    assert.equal(await box.evaluate(el => el.textContent.length), size, selector);
  }
});

test('a whole text shown on demand goes in as pieces cut after a line break or a blank, in order', async () => {
  const pieces = await app.run(() => {
    const text = ('line of a note\n'.repeat(700) + 'word '.repeat(4000) + 'x'.repeat(25000)).repeat(2);
    const parts = textPieces(text);
    return { whole: parts.join('') === text, longest: Math.max(...parts.map(p => p.length)),
      ends: parts.slice(0, -1).map(p => p.slice(-1)) };
  });
  assert.equal(pieces.whole, true);
  assert.ok(pieces.longest <= 10000, pieces.longest);
  // Lines end after their line break, words after a blank; a long word, with no blank near a cut, where the
  // bound falls.
  assert.deepEqual([...new Set(pieces.ends)].sort(), ['\n', ' ', 'x'].sort());
});

test('inline edit box: a text too long to edit is not in it, says so, and saving keeps it whole', async () => {
  const ids = await app.build([{ name: 'Keeper', key: 'K', birth: '1800' }]);
  await giveHugeTexts({ [ids.K]: { notes: [16 * MB], name: [2 * MB], bio: [8000] } });
  await showPerson(app, ids.K);
  // The note is nowhere in the panel's markup beyond its start: not in the notes box, not in the edit box.
  assert.ok(await app.run(() => $('sideBody').innerHTML.length) < 60000);
  await app.click('#sideBody .edit-side summary');
  const fields = await app.run(() => Object.fromEntries([...$('sideBody').querySelectorAll('[data-inline]')].map(el =>
    [el.dataset.inline, [el.value.length, el.readOnly, el.placeholder]])));
  const why = n => 'Too long to edit here (' + n.toLocaleString() + ' characters); it is kept unchanged';
  assert.deepEqual(fields.notes, [0, true, why(16 * MB)]);
  assert.deepEqual(fields.name, [0, true, why(2 * MB)]);
  // A long text that can still be edited is in the box whole.
  assert.deepEqual(fields.bio, [8000, false, '']);

  // Saving with other fields changed (the long story edited at its end, Enter in a one-line field) keeps the
  // name and the note whole and does not ask for a name.
  await app.click('[data-inline="bio"]');
  await app.page.keyboard.press('Control+End');
  await app.page.keyboard.type(' Checked.');
  await app.fill('[data-inline="birth"]', '1801');
  await app.press('Enter', '[data-inline="birth"]');
  await expectToast(app, 'Profile saved.');
  const p = await app.run(id => { const p = persons.get(id); return { birth: p.birth, bio: p.bio.length, end: p.bio.slice(-9) }; }, ids.K);
  assert.deepEqual(p, { birth: '1801', bio: 8000 + ' Checked.'.length, end: ' Checked.' });
  assert.ok(await keptWhole(ids.K, 'notes'));
  assert.ok(await keptWhole(ids.K, 'name'));
});

test('person form: a text too long to edit is read-only and empty, and saving the form keeps it whole', async () => {
  const ids = await app.build([{ name: 'Formed', key: 'F' }]);
  await giveHugeTexts({ [ids.F]: { notes: [3 * MB], residence: [200000] } });
  await showPerson(app, ids.F);
  await panelButton(app, 'Edit profile').click();
  assert.deepEqual(await app.run(() => ['pfNotes', 'pfResidence', 'pfName'].map(id => [$(id).value, $(id).readOnly])),
    [['', true], ['', true], ['Formed', false]]);
  assert.ok(await app.run(() => $('modalLayer').innerHTML.length) < 20000);
  await app.fill('#pfOccupation', 'Miller');
  await dialogButton(app, 'Save changes').click();
  await expectToast(app, 'Profile saved.');
  assert.equal(await app.run(id => persons.get(id).occupation, ids.F), 'Miller');
  assert.ok(await keptWhole(ids.F, 'notes'));
  assert.ok(await keptWhole(ids.F, 'residence'));

  // A huge name is kept too: the form does not ask for one.
  await giveHugeTexts({ [ids.F]: { name: [300000] } });
  await app.call('openPersonModal', ids.F);
  await dialogButton(app, 'Save changes').click();
  await expectToast(app, 'Profile saved.');
  assert.ok(await keptWhole(ids.F, 'name'));
});

test('header search: a huge name, date and place show their start in the result, which opens the person', async () => {
  const ids = await app.build([{ name: 'Small', key: 'S' }, { name: 'Big', key: 'B' }]);
  await giveHugeTexts({ [ids.B]: { name: [8 * MB], birth: [MB], birthPlace: [MB] } });
  await app.fill('#search', 'parish register');
  const entry = await app.run(() => [...$('searchdrop').querySelectorAll('[data-person]')].map(e =>
    [e.dataset.person, e.querySelector('b').textContent.length, e.querySelector('small').textContent.length]));
  // "{birth}–{death} · {place}", the death missing.
  assert.deepEqual(entry, [[ids.B, 301, 301 + '–?'.length + ' · '.length + 301]]);
  await app.click('#searchdrop [data-person]');
  assert.equal(await app.eval('selected'), ids.B);
});

test('graph: labels, the hover box and the dates under an orb draw only the start of a huge name or date', async () => {
  const ids = await app.build([{ name: 'Painted', key: 'P' }, 'Partner'], [['P', 'Partner', 'spouse']]);
  // A name of words (wrapped between words) and one word (broken between characters).
  for (const [label, text] of [['words', 'Maximiliana '.repeat(700000)], ['one word', 'W'.repeat(4 * MB)]]) {
    const drawn = await app.run(([id, text]) => {
      const p = persons.get(id);
      p.name = text;
      p.birth = 'ABT ' + '1850 '.repeat(200000);
      p.death = '1900';
      setViewState({ selected: id, focus: id });
      update();
      hover = id;
      // Every character the next paint draws on the graph.
      const g = $('tree').getContext('2d');
      const fill = g.fillText, stroke = g.strokeText;
      let chars = 0;
      g.fillText = function (t, ...rest) { chars += String(t).length; return fill.call(this, t, ...rest); };
      g.strokeText = function (t, ...rest) { chars += String(t).length; return stroke.call(this, t, ...rest); };
      try {
        renderNeeded = true;
        draw();
        klnDrawHoveredFullName();
      } finally {
        delete g.fillText;
        delete g.strokeText;
        hover = null;
      }
      const lines = klnFullNameLines(g, text, 220);
      return { chars, lines: lines.join('').length, last: lines[lines.length - 1].slice(-1), hit: hitNodes.some(n => n.id === id) };
    }, [ids.P, text]);
    assert.equal(drawn.hit, true, label);
    assert.ok(drawn.chars < 5000, `${label}: ${drawn.chars} characters drawn`);
    assert.ok(drawn.lines <= 301, `${label}: label of ${drawn.lines} characters`);
    assert.equal(drawn.last, '…', label);
  }
  assert.equal(await app.call('initials', 'W'.repeat(MB) + ' Berg'), 'W');
  assert.equal(await app.call('initials', 'Anna ' + 'x'.repeat(MB)), 'AX');
});

test('dialogs, the family wheel and messages name a person with a huge name by its start', async () => {
  const bound = 3000;
  const ids = await app.build([{ name: 'Huge', key: 'H' }, 'Partner Pat', 'Kid Kim'],
    [['H', 'Partner Pat', 'spouse'], ['H', 'Kid Kim', 'parent']]);
  await giveHugeTexts({ [ids.H]: { name: [4 * MB], birth: [MB], birthPlace: [MB] } });
  const modalText = () => app.run(() => $('modalLayer').textContent + [...$('modalLayer').querySelectorAll('[title], [aria-label]')]
    .map(el => (el.title || '') + (el.getAttribute('aria-label') || '')).join(''));
  // Each opens a dialog about the person or listing them.
  const dialogs = [
    ['link existing', () => app.call('openLinkModal')],
    ['merge', () => app.call('openMergeModal', ids['Partner Pat'])],
    ['unlink', () => app.call('openWheelUnlink', ids['Kid Kim'])],
    ['quick child', () => app.call('openQuickChildDialog', ids.H)],
    ['new spouse', () => app.call('openPersonModal', null, 'spouse', ids.H)],
    ['new sibling', () => app.call('openPersonModal', null, 'sibling', ids['Kid Kim'])],
    ['add parents', () => app.call('openWheelAddParents', ids.H)],
    ['orb studio', () => app.call('openOrbStudio', ids.H)],
  ];
  for (const [label, open] of dialogs) {
    await app.call('selectPerson', label === 'link existing' ? ids['Partner Pat'] : ids.H);
    await open();
    const text = await modalText();
    assert.ok(text.includes('Parish register'), `${label} names the person`);
    assert.ok(text.length < bound, `${label}: ${text.length} characters`);
    await closeDialog(app);
  }
  // The merge review of the huge profile and the picker's result for it.
  await app.call('openMergeModal', ids['Partner Pat']);
  await app.run(id => { $('mergeId').value = id; $('mergeId').dispatchEvent(new Event('change')); }, ids.H);
  assert.ok((await modalText()).length < bound);
  await closeDialog(app);
  await app.call('openQuickChildDialog', ids['Partner Pat']);
  await app.fill('#klnFindExistingInput', 'parish');
  await app.click('#klnFindExistingChoices .kln-profile-result');
  assert.ok((await app.textContent('#klnFindExistingPicked')).length < 700);
  assert.ok((await modalText()).length < bound);
  await closeDialog(app);

  // The family wheel.
  await app.call('showOrbMenu', ids.H, { x: 300, y: 300 });
  const wheel = await app.run(() => $('orbMenu').textContent.length + $('orbMenu').innerHTML.length);
  assert.ok(wheel < 20000, `wheel: ${wheel}`);
  await app.call('hideOrbMenu');

  // The delete question and its message.
  app.answer(false);
  await app.call('deletePerson', ids.H);
  const asked = app.dialogs[app.dialogs.length - 1];
  assert.ok(asked.message.length < 600, `confirm box of ${asked.message.length} characters`);
  assert.ok(await keptWhole(ids.H, 'name'));
});
