// GEDCOM fact retention: every file of ../shared/gedcom with individual records, and the sample of examples/,
// through "Import GEDCOM into a new tree" and "Save as GEDCOM"; the share of the original's facts that come
// back, counted independently of the app (tests/gedcom/facts.mjs), per file and, over all files, per kind of
// fact. Lines: every line of the original with its path of values; level-1: each fact of a record whole,
// with its value, date and place.
import fs from 'node:fs';
import path from 'node:path';
import { pageDecode, roundTrip, roundTripFiles } from '../tests/gedcom/helpers.mjs';
import { countRetention, decodeBytes, percent, readGedcom } from '../tests/gedcom/facts.mjs';

export const name = 'gedcom-retention';

const share = (kept, count) => `${percent(kept, count).toFixed(1)} % of ${count.toLocaleString('en-US')}`;

export async function run(app) {
  await app.run(() => localStorage.setItem('kinloom:gedcom-import-notice:v1', 'accepted'));
  await app.reload();
  await app.enter();
  const files = roundTripFiles()
    .filter(f => readGedcom(decodeBytes(fs.readFileSync(f))).records.some(r => r.tag === 'INDI'));
  const rows = [];
  const kinds = new Map();
  for (const file of files) {
    const trip = await roundTrip(app, file);
    if (!trip.exported) throw new Error(`${path.basename(file)}: ${trip.toast}`);
    const result = countRetention(await pageDecode(app, trip.bytes), await pageDecode(app, trip.exported));
    const all = result.rows[0];
    rows.push([`retention ${path.basename(file)}`, `${share(all.keptLines, all.lines)} lines · level-1 facts ` +
      `${share(all.keptFacts, all.facts)} · ${result.links.map(l => `${l.label} ${percent(l.kept, l.count).toFixed(1)} %`)
        .join(' · ')}`, '']);
    for (const r of [...result.rows, ...result.links.map(l => ({ kind: l.label, label: `links: ${l.label}`,
      lines: l.count, keptLines: l.kept, facts: 0, keptFacts: 0 }))]) {
      const k = kinds.get(r.kind) || kinds.set(r.kind, { label: r.label, lines: 0, keptLines: 0, facts: 0, keptFacts: 0 })
        .get(r.kind);
      for (const field of ['lines', 'keptLines', 'facts', 'keptFacts']) k[field] += r[field];
    }
  }
  for (const k of kinds.values()) {
    if (!k.lines) continue;
    rows.push([`retention over all files: ${k.label}`, share(k.keptLines, k.lines) +
      (k.facts ? ` lines · level-1 facts ${share(k.keptFacts, k.facts)}` : ''), '']);
  }
  return rows;
}
