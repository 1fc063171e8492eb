// Fact retention through the app: every file of ../shared/gedcom with individual records (and the sample of
// examples/) goes through "Import GEDCOM into a new tree" and "Save as GEDCOM", and the saved file must give
// back at least 99 % of the original's facts, counted independently of the app by facts.mjs: over all
// lines, over the level-1 facts (value, date and place), and over the parent-child pairs and the couples.
// Both files are read with the page's own decoding, so an ANSEL original compares with its UTF-8 copy. The
// saved file, imported and saved again, comes out the same.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { useApp } from '../harness.mjs';
import { acceptAdvisory, pageDecode, roundTrip, roundTripFiles } from './helpers.mjs';
import { countRetention, decodeBytes, overall, percent, readGedcom, retentionTable } from './facts.mjs';

const app = useApp({ setup: acceptAdvisory, timeout: 120000 });

const FLOOR = 99;
const withPeople = file => readGedcom(decodeBytes(fs.readFileSync(file))).records.some(r => r.tag === 'INDI');

for (const file of roundTripFiles().filter(withPeople)) {
  const name = path.basename(file);
  test(`${name} keeps at least ${FLOOR} % of its facts through import and "Save as GEDCOM"`, async () => {
    const trip = await roundTrip(app, file);
    assert.ok(trip.exported, `${name}: ${trip.toast}`);
    const result = countRetention(await pageDecode(app, trip.bytes), await pageDecode(app, trip.exported));
    const { lines, facts } = overall(result);
    const shares = [['lines', lines], ['level-1 facts', facts],
      ...result.links.map(l => [l.label, percent(l.kept, l.count)])];
    const short = shares.filter(([, share]) => share < FLOOR);
    assert.ok(!short.length, `${name}: ${shares.map(([what, share]) => `${share.toFixed(1)} % of ${what}`).join(', ')} ` +
      `kept (at least ${FLOOR} % wanted)\n${retentionTable(result)}`);
    // The app reading its own file back saves the very same file again.
    const again = await roundTrip(app, file, trip.exported);
    assert.ok(again.exported, `${name}, read again: ${again.toast}`);
    assert.equal(again.exported.toString('utf8'), trip.exported.toString('utf8'), `${name}: saved again differently`);
  });
}
