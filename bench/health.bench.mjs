// Tree health on a synthetic GEDCOM family of 100,000 people (bench/gedcom-synth.mjs, imported with
// importGedcom): the whole check (every date read, every parent link and marriage checked, duplicates
// searched, groups and spouse links walked) and the panel opened on it, each timed inside the page. The
// check after the import is timed on its own (it reads every date for the first time); the others are the
// quickest of a few runs, which keeps a busy machine out of them.
import { syntheticGedcom } from './gedcom-synth.mjs';

export const name = 'health';

const PEOPLE = Number(process.env.KLN_HEALTH_PEOPLE || 100000);

function measure() {
  const time = f => {
    const start = performance.now();
    const result = f();
    return { ms: performance.now() - start, result };
  };
  const quickest = (n, f) => {
    let best = Infinity;
    for (let i = 0; i < n; i++) best = Math.min(best, time(f).ms);
    return best;
  };
  const first = time(treeHealthFindings);
  const check = quickest(3, treeHealthFindings);
  const open = quickest(3, () => {
    closeTreeHealth();
    openTreeHealth();
    void $('healthBody').offsetHeight;
  });
  const counts = {};
  for (const f of first.result.findings) counts[f.kind] = (counts[f.kind] || 0) + 1;
  closeTreeHealth();
  return { people: persons.size, edges: edges.length, first: first.ms, check, open, counts };
}

export async function run(app) {
  const text = syntheticGedcom(PEOPLE);
  await app.run(text => { importGedcom(text); }, text);
  const t = await app.run(`(${measure})()`);
  const people = t.people.toLocaleString('en-US') + ' people';
  const counts = Object.entries(t.counts).map(([kind, n]) => `${kind} ${n}`).join(', ') || 'none';
  return [
    [`tree health check, first after the import (${people}, ${t.edges.toLocaleString('en-US')} links)`, t.first],
    [`tree health check (${people})`, t.check],
    [`tree health panel opened: check and list (${people})`, t.open],
    [`tree health findings (${people})`, counts, ''],
  ];
}
