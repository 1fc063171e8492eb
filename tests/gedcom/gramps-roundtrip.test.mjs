// Round trips through Gramps 5.1 (Debian's `gramps`), the reference reader: every file of ../shared/gedcom
// that the app imports, and the sample of examples/, goes through "Import GEDCOM into a new tree" and "Save as
// GEDCOM", and the saved file through Gramps' command line, as does the original. Gramps must report no
// problem with the saved file that it does not report for the original, and must read the same family from
// both (compared on Gramps' own GEDCOM export of each): people, families, parent-child pairs, couples, names,
// events with dates and places, and notes. Gramps runs two at a time, alongside the browser; its results for
// the originals are kept in build/gramps-cache.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, roundTrip, roundTripFiles, SHARED_GEDCOM } from './helpers.mjs';
import { decodeBytes, readGedcom, reshuffled } from './facts.mjs';
import { compareReadings, differencesText, gramps, limit, messagesText, newMessages, reading, reportMessages }
  from './gramps.mjs';

const app = useApp({ setup: acceptAdvisory, timeout: 120000 });
const pool = limit(2);

const FILES = roundTripFiles();
const hasPeople = file => readGedcom(decodeBytes(fs.readFileSync(file))).records.some(r => r.tag === 'INDI');
const withPeople = new Set(FILES.filter(hasPeople));

// A Gramps run that may fail before a test waits for it (the test reports the failure then).
const quiet = promise => {
  promise.catch(() => {});
  return promise;
};
const originals = new Map();
const original = file => {
  if (!originals.has(file)) originals.set(file, quiet(pool(() => gramps(fs.readFileSync(file), { cache: true }))));
  return originals.get(file);
};
const saved = new Map();

function assertRan(run, what) {
  assert.ok(run.messages && run.exported !== null,
    `Gramps failed on ${what} (exit code ${run.code}):\n${run.output.slice(-3000)}`);
}

test('Gramps\' import report, read as messages', () => {
  const pad = s => s.padEnd(65);
  const output = 'Importing: file x.ged, format ged.\n01%02%GEDCOM import report: 5 errors detected ' +
    `${pad('Line ignored as not understood')}   Line    23: 1 _HME @PERSON1@\n` +
    `${pad('ADDR element ignored \' UT 84121\'')}   Line     6: 3 ADDR 7108 South Pine Cone Street\n` +
    `${' '.repeat(87)}Salt Lake City, UT 84121\n\n` +
    `${pad('Skipped subordinate line')}   Line   176: 2 NOTE N1\n\n` +
    `${pad('Line ignored')}              9 NOTE\n` +
    "Error: family 'F0001' (input as @F1@) father 'I0002' (input as '@I2@') does not refer back to the family. " +
    'Reference added.\n\nExporting: file y.ged, format ged.\n';
  assert.deepEqual(reportMessages(output, new Set(['N1', 'PERSON1'])).map(({ kind, text }) => [kind, text]), [
    ['Line ignored as not understood', '1 _HME @…@'],
    ['ADDR element ignored \' UT 84121\'', '3 ADDR 7108 South Pine Cone Street\nSalt Lake City, UT 84121'],
    ['Skipped subordinate line', '2 NOTE @…@'],
    ['Line ignored', '9 NOTE'],
    ["Error: family '…' (input as @…@) father '…' (input as '…') does not refer back to the family. Reference added.", ''],
  ]);
  assert.deepEqual(reportMessages('GEDCOM import report: No errors detected \nExporting: file y.ged\n'), []);
  assert.equal(reportMessages('Traceback (most recent call last):\n'), null);
});

test('the app imports and saves every file with individual records and refuses the others', async () => {
  // Gramps reads the originals meanwhile.
  for (const file of FILES) if (withPeople.has(file)) original(file);
  for (const file of FILES) {
    const trip = await roundTrip(app, file);
    const name = path.basename(file);
    if (!withPeople.has(file)) {
      assert.equal(trip.toast, 'GEDCOM import failed: This file does not contain GEDCOM individual records.', name);
      continue;
    }
    assert.ok(trip.exported, `${name}: ${trip.toast}`);
    saved.set(file, quiet(pool(() => gramps(trip.exported))));
  }
});

// The comparison passes a writer that keeps everything: the originals of a torture test in ANSEL with CR line
// ends and of a UTF-8 file, renumbered and reordered, read by Gramps like the originals.
for (const name of ['TGC551.ged', 'bourbon.ged']) {
  test(`${name}, renumbered and reordered, is what Gramps reads from the original`, async () => {
    const bytes = fs.readFileSync(path.join(SHARED_GEDCOM, name));
    const copy = Buffer.from(reshuffled(bytes.toString('latin1')), 'latin1');
    const [mine, theirs] = await Promise.all([original(path.join(SHARED_GEDCOM, name)), pool(() => gramps(copy))]);
    assertRan(mine, 'the original');
    assertRan(theirs, 'the copy');
    assert.deepEqual(newMessages(mine.messages, theirs.messages).map(m => m.raw), []);
    assert.deepEqual(compareReadings(reading(mine.exported), reading(theirs.exported)), []);
  });
}

for (const file of FILES.filter(f => withPeople.has(f))) {
  const name = path.basename(file);
  const both = async () => {
    assert.ok(saved.has(file), `${name}: the app saved no file`);
    const [mine, theirs] = await Promise.all([original(file), saved.get(file)]);
    assertRan(mine, `${name}`);
    assertRan(theirs, `the app's file of ${name}`);
    return [mine, theirs];
  };

  test(`${name}: Gramps reports no problem with the saved file that the original does not have`, async () => {
    const [mine, theirs] = await both();
    const extra = newMessages(mine.messages, theirs.messages);
    assert.ok(!extra.length, `${name}: ${extra.length} new messages in Gramps' import report ` +
      `(${mine.messages.length} for the original, ${theirs.messages.length} for the saved file):\n${messagesText(extra)}`);
  });

  test(`${name}: Gramps reads the same people, families, links, names, events and notes from the saved file`, async () => {
    const [mine, theirs] = await both();
    const differences = compareReadings(reading(mine.exported), reading(theirs.exported));
    assert.ok(!differences.length, `${name}: Gramps reads the saved file differently ` +
      `(missing: only in the original; extra: only in the saved file):\n${differencesText(differences)}`);
  });
}
