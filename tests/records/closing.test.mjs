// No edit is lost when windows close: an edit survives its window closing at once with the browser ending
// right after, for a small tree and one too large for the localStorage copy; two windows that change one
// tree and close together both keep their edits (one as a copy); a journal too large to trust makes the
// browser ask before leaving; trees that only one store holds are listed and opened at start-up. Every case
// relaunches the browser for real on the same profile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { useApp } from '../harness.mjs';
import {
  DIRECTORY_KEY, treeKey, wipeStorage, seedStorage, breakDatabase, readStorage, person, treeRecord, entry,
  openWindow, passStartScreens,
} from './storage.helpers.mjs';

const app = useApp({ timeout: 120000, profile: true });

const RUNS = 3;

// Closes the window as the user does (its handlers run) and ends the browser at once, then starts again.
async function closeAndRestart() {
  await app.page.close({ runBeforeUnload: true });
  await app.context.close();
  await app.launch();
  await app.open();
  await app.enter();
}

const journals = () => app.run(() => Object.keys(localStorage).filter(k => k.startsWith('kinloom-closing-journal:')));

// A tree of `n` people (with notes of `note` characters) made and stored, and a moment for the save to end.
async function storedTree(n, note = 0) {
  await app.run(({ n, note }) => {
    persons.clear();
    edges.length = 0;
    focus = selected = rootPersonId = null;
    bulkImport = true;
    try {
      for (let i = 0; i < n; i++) addPerson({ name: 'Person ' + i, notes: 'n'.repeat(note) });
    } finally {
      bulkImport = false;
    }
    update();
  }, { n, note });
  await app.call('save');
  // The first edit after a build fixes everybody's place (placement memory): stored before the test's edit.
  await app.run(() => { addPerson({ name: 'Settled' }); });
  await app.call('save');
}

const EDITS = [
  ['a person added', () => app.run(() => { addPerson({ name: 'Added just now' }); }),
    () => app.run(() => [...persons.values()].some(p => p.name === 'Added just now'))],
  ['a name typed into the panel and confirmed with Enter', async () => {
    const id = await app.run(() => [...persons.keys()][1]);
    await app.run(id => selectPerson(id), id);
    await app.click('#sideBody .edit-side summary');
    await app.fill('#sideBody [data-inline="name"]', 'Typed just now');
    await app.press('Enter', '#sideBody [data-inline="name"]');
  }, () => app.run(() => [...persons.values()].some(p => p.name === 'Typed just now'))],
];

for (const [size, note, label] of [[3, 0, 'a small tree'], [9000, 400, 'a tree too large for the localStorage copy']]) {
  for (const [what, make, found] of EDITS) {
    test(`${label}: ${what} survives the window closing at once, the browser ending with it`, async () => {
      await storedTree(size, note);
      if (note) {
        const { values } = await readStorage(app, [treeKey(await app.eval('currentTreeId'))]);
        assert.equal(Object.values(values)[0].local, null, 'the tree has no localStorage copy');
      }
      for (let run = 0; run < RUNS; run++) {
        await make();
        await closeAndRestart();
        assert.equal(await found(), true, `${what}, run ${run + 1}`);
        assert.equal(await app.text('#toast').catch(() => ''), '');
        assert.deepEqual(await journals(), [], 'the journal went once stored');
        await app.run(() => { for (const p of persons.values()) if (/just now/.test(p.name)) p.name = 'Older'; update(); });
        await app.call('save');
      }
    });
  }
}

test('an edit made while a save is under way survives the window closing as soon as that save ends', async () => {
  await storedTree(9000, 400);
  await app.run(async () => {
    addPerson({ name: 'Saved first' });
    const saving = save();
    // The save has read the tree once it runs.
    while (!savesRunning) await new Promise(done => setTimeout(done, 0));
    addPerson({ name: 'Made while saving' });
    await saving;
  });
  await closeAndRestart();
  assert.deepEqual(await app.run(() => [...persons.values()].filter(p => /^(Saved first|Made while saving)$/.test(p.name))
    .map(p => p.name).sort()), ['Made while saving', 'Saved first']);
  assert.deepEqual(await journals(), []);
});

test('an edit undone before its save is not brought back by its journal at the next start', async () => {
  await storedTree(3);
  await app.page.waitForFunction(() => !savePending() && !savesRunning && !klnHistory.pending);
  await app.run(() => { addPerson({ name: 'Undone at once' }); });
  assert.equal((await journals()).length, 1);
  await app.call('klnUndo');
  await app.call('save');
  await closeAndRestart();
  assert.equal(await app.run(() => [...persons.values()].some(p => p.name === 'Undone at once')), false);
  assert.deepEqual(await journals(), []);
});

test('a window that stores its edits leaves no journal behind', async () => {
  await storedTree(3);
  await app.page.waitForTimeout(300);
  await app.run(() => { addPerson({ name: 'Stored normally' }); });
  assert.equal((await journals()).length, 1, 'the edit is in a journal while it waits for its save');
  await app.page.waitForFunction(() => !savePending() && !savesRunning);
  assert.deepEqual(await journals(), []);
});

test('two windows change one tree and close together: both edits survive, one as a copy', async () => {
  await storedTree(3);
  for (let run = 0; run < RUNS; run++) {
    const other = await openWindow(app);
    await app.run(n => { addPerson({ name: 'First window ' + n }); }, run);
    await other.run(n => { addPerson({ name: 'Second window ' + n }); }, run);
    await Promise.all([app.page.close({ runBeforeUnload: true }),
      new Promise(done => setTimeout(done, 20)).then(() => other.page.close({ runBeforeUnload: true }))]);
    await app.context.close();
    await app.launch();
    await app.open();
    await app.enter();
    const names = await app.run(async () => {
      const out = [];
      for (const e of treeDirectory) {
        const record = await readTreeRecord(e.id);
        out.push(...[...storedPersonMap(record).values()].map(p => `${e.name}: ${p.name}`));
      }
      return out;
    });
    assert.ok(names.some(n => n.endsWith('First window ' + run)), names.join(' | '));
    assert.ok(names.some(n => / \(copy\): Second window /.test(n) && n.endsWith('Second window ' + run)) ||
      names.some(n => / \(copy\): First window /.test(n) && n.endsWith('First window ' + run)), names.join(' | '));
    assert.ok(names.some(n => n.endsWith('Second window ' + run)), names.join(' | '));
  }
});

test('edits too large for a journal make the browser ask before the window closes', async () => {
  await storedTree(9000, 400);
  await app.click('#side .tab[data-tab="timeline"]');
  await app.run(() => { for (const p of persons.values()) p.notes += ' changed'; update(); });
  const asked = app.page.waitForEvent('dialog');
  await app.page.close({ runBeforeUnload: true });
  assert.equal((await asked).type(), 'beforeunload');
  await app.context.close();
  await app.launch();
  await app.open();
  await app.enter();
});

// A plain page of the document's origin, for preparing storage behind its back.
async function onPlainPage(fn, arg) {
  const file = path.join(app.dir, 'plain.html');
  fs.writeFileSync(file, '<!doctype html><title>plain</title>');
  await app.page.goto(pathToFileURL(file).href);
  return app.page.evaluate(fn, arg);
}

test('trees stored while IndexedDB was unavailable stay listed when it works again', async () => {
  await wipeStorage(app);
  const older = { id: 'tree-older', name: 'Older tree', record: treeRecord([person('O', 'Olga')]) };
  await seedStorage(app, { db: [[DIRECTORY_KEY, [entry(older.id, older.name, 1)]], [treeKey(older.id), older.record]],
    local: [[DIRECTORY_KEY, [entry(older.id, older.name, 1)]], [treeKey(older.id), older.record]] });
  await breakDatabase(app);
  await app.open();
  await passStartScreens(app);
  app.answer('Made offline');
  await app.run(() => { window.openPersonModal = () => {}; });
  await app.call('createTree');
  await app.build(['Nils', 'Nora']);
  await app.call('save');
  const made = await app.eval('currentTreeId');
  // The database works again, holding what it held before it broke.
  await onPlainPage(() => new Promise(done => { const q = indexedDB.deleteDatabase('SollaryGenealogyStorage'); q.onsuccess = q.onerror = done; }));
  await seedStorage(app, { db: [[DIRECTORY_KEY, [entry(older.id, older.name, 1)]], [treeKey(older.id), older.record]] });
  await app.open();
  await passStartScreens(app);
  assert.deepEqual(await app.run(() => treeDirectory.map(e => e.name)), ['Older tree', 'Made offline']);
  await app.click(`[data-tree-open="${made}"]`);
  await app.page.locator('#homeOverlay').waitFor({ state: 'hidden' });   // the tree is read before the library closes
  assert.deepEqual(await app.run(() => [...persons.values()].map(p => p.name)), ['Nils', 'Nora']);
  await app.relaunch();
  assert.deepEqual(await app.run(() => treeDirectory.map(e => e.name)), ['Older tree', 'Made offline'],
    'the list is stored again as a whole');
});

test('a stored library list that is not a list hides no tree', async () => {
  for (const [label, dbList, localList] of [
    ['not a list in either store', { broken: true }, '"text"'],
    ['not a list in the database, none in localStorage', 42, null],
  ]) {
    await wipeStorage(app);
    const trees = [['tree-one', [person('A', 'Ann'), person('B', 'Bo')]], ['tree-two', [person('C', 'Cy')]]];
    await seedStorage(app, {
      db: [[DIRECTORY_KEY, dbList], ...trees.map(([id, people]) => [treeKey(id), treeRecord(people)])],
      local: localList === null ? [] : [[DIRECTORY_KEY, localList]],
    });
    await app.open();
    const listed = await app.run(() => treeDirectory.map(e => [e.id, e.name, e.count]).sort());
    assert.deepEqual(listed, [['tree-one', 'Recovered family tree', 2], ['tree-two', 'Recovered family tree', 1]], label);
  }
});

test('a tree that only localStorage holds opens with its people', async () => {
  await wipeStorage(app);
  const record = treeRecord([person('L', 'Lone Local')]);
  await seedStorage(app, { db: [[DIRECTORY_KEY, [entry('tree-local', 'Local only', 1)]]],
    local: [[DIRECTORY_KEY, [entry('tree-local', 'Local only', 1)]], [treeKey('tree-local'), record]] });
  await app.open();
  assert.deepEqual(await app.run(() => [...persons.values()].map(p => p.name)), ['Lone Local']);
});
