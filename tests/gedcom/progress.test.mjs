// A long GEDCOM import shows its progress while the page keeps painting, stays one undo step, is never
// stored halfway, and a failing one leaves the tree as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, importText } from './helpers.mjs';
import { syntheticGedcom } from '../../bench/gedcom-synth.mjs';

const app = useApp({ setup: acceptAdvisory, timeout: 120000 });

// Watches an import from inside the page: the phases shown, the frames painted while it runs, and whether a
// save was written while it ran.
const watch = () => app.run(() => {
  const seen = window.__import = { phases: [], frames: 0, writesDuring: 0, writes: 0 };
  new MutationObserver(() => {
    const text = $('importPhase').textContent;
    if (text && seen.phases[seen.phases.length - 1] !== text) seen.phases.push(text);
  }).observe($('importPhase'), { childList: true, characterData: true, subtree: true });
  const count = () => { if (importRunning) seen.frames++; requestAnimationFrame(count); };
  // Every slice of the import takes a while, as on a slow machine, so that the import is a long one here too.
  if (!window.__slowed) {
    window.__slowed = true;
    const step = importStep;
    importStep = function (...args) {
      const done = step.apply(this, args);
      for (const until = performance.now() + 40; performance.now() < until;);
      return done;
    };
  }
  requestAnimationFrame(count);
  const write = writeTreeState;
  writeTreeState = function (...args) {
    seen.writes++;
    if (importRunning) seen.writesDuring++;
    return write.apply(this, args);
  };
});

test('a long import shows its phases, the page paints meanwhile, nothing is stored halfway, one undo step', async () => {
  await app.emptyTree();
  await app.page.waitForTimeout(700);
  await watch();
  const message = await importText(app, syntheticGedcom(12000));
  assert.match(message, /^Imported 12000 people/);
  const seen = await app.eval('window.__import');
  // The phases it got to show, in their order, ending with the save.
  const order = ['Reading the file…', 'Adding people…', 'Linking families…', 'Arranging the tree…', 'Saving…'];
  assert.deepEqual(seen.phases, order.filter(p => seen.phases.includes(p)));
  assert.equal(seen.phases[seen.phases.length - 1], 'Saving…');
  assert.ok(seen.phases.length >= 2, seen.phases.join(', '));
  assert.ok(seen.frames >= 3, `frames painted while importing: ${seen.frames}`);
  assert.equal(seen.writesDuring, 0);
  assert.ok(seen.writes >= 1, 'stored once whole');
  assert.equal(await app.run(() => $('importProgress').hidden), true);
  await app.page.waitForTimeout(450);
  await app.call('klnUndo');
  assert.equal(await app.eval('persons.size'), 0);
  await app.call('klnRedo');
  assert.equal(await app.eval('persons.size'), 12000);
});

test('a short import shows no progress card', async () => {
  await app.emptyTree();
  await watch();
  await importText(app, ['0 HEAD', '0 @I1@ INDI', '1 NAME Ann /Berg/', '0 TRLR'].join('\n'));
  assert.deepEqual(await app.eval('window.__import.phases'), []);
});

test('an import that fails halfway leaves the tree as it was', async () => {
  const ids = await app.build(['Kept One', 'Kept Two'], [['Kept One', 'Kept Two', 'spouse']]);
  const before = await app.run(() => JSON.stringify([[...persons.keys()], edges, focus, selected, rootPersonId]));
  await app.run(() => {
    const real = addEdge;
    let calls = 0;
    window.__restore = () => { addEdge = real; };
    addEdge = function (...args) {
      if (++calls === 5) throw new Error('disk on fire');
      return real.apply(this, args);
    };
  });
  app.expectConsole(/GEDCOM import failed/);
  const text = ['0 HEAD', ...Array.from({ length: 6 }, (_, i) => [`0 @I${i}@ INDI`, `1 NAME P${i} /X/`, `1 FAMC @F1@`]).flat(),
    '0 @I9@ INDI', '1 NAME Pa /X/', '1 FAMS @F1@', '0 @F1@ FAM', '1 HUSB @I9@', '0 TRLR'].join('\n');
  assert.equal(await importText(app, text), 'GEDCOM import failed: disk on fire');
  await app.run(() => window.__restore());
  assert.equal(await app.run(() => JSON.stringify([[...persons.keys()], edges, focus, selected, rootPersonId])), before);
  assert.deepEqual(Object.values(ids).length, 2);
  assert.equal(await app.run(() => $('importProgress').hidden), true);
});
