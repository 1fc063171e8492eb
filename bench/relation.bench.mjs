// "How are these two related?" on a synthetic GEDCOM family of 100,000 people (bench/gedcom-synth.mjs,
// imported with importGedcom: many generations, cousin marriages, second marriages). Pairs are drawn from
// the youngest generations, whose ancestor walks are the longest, and from across the whole tree, where
// most pairs are unrelated and both walks run to the top before the marriages are tried. Each pair is
// timed inside the page, from the two ids to the relation in words; the quickest of three runs per pair
// keeps a busy machine out of the figures. Last, the worst shape there is: a full pedigree of 100,000
// ancestors (every person has two recorded parents, 16 generations up), asked for two full siblings at its
// foot, so that both walks visit every ancestor.
import { syntheticGedcom } from './gedcom-synth.mjs';

export const name = 'relation';

const PEOPLE = Number(process.env.KLN_RELATION_PEOPLE || 100000);
const PAIRS = 200;

function measure(pairs) {
  const ids = [...persons.keys()];
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = from => ids[from + Math.floor(random() * (ids.length - from))];
  const ask = (a, b) => {
    const rel = kinRelation(a, b);
    return rel.lines.map(line => kinSentence(rel, line).sentence);
  };
  const timeOf = (a, b) => {
    let best = Infinity;
    for (let r = 0; r < 3; r++) {
      const start = performance.now();
      ask(a, b);
      best = Math.min(best, performance.now() - start);
    }
    return best;
  };
  const run = from => {
    const times = [];
    let related = 0;
    for (let i = 0; i < pairs; i++) {
      const a = pick(from), b = pick(from);
      times.push(timeOf(a, b));
      if (ask(a, b).length) related++;
    }
    times.sort((x, y) => x - y);
    return { median: times[times.length >> 1], worst: times[times.length - 1], related };
  };
  const start = performance.now();
  rebuildEdgeIndex();
  const index = performance.now() - start;
  return { people: persons.size, young: run(Math.floor(ids.length * 0.9)), any: run(0), index };
}

// Two siblings at the foot of a full pedigree of about `count` people, built in the page.
function pedigree(count) {
  replaceFamily(new Map(), []);
  setViewState({ focus: null, selected: null, rootPersonId: null, expanded: [] });
  bulkImport = true;
  let a, b;
  try {
    a = addPerson({ name: 'Foot A', sex: 'F' });
    b = addPerson({ name: 'Foot B', sex: 'M' });
    let row = [a];
    let made = 2;
    while (made < count) {
      const next = [];
      for (const child of row) {
        if (made >= count) break;
        const father = addPerson({ name: 'Father of ' + made, sex: 'M' }), mother = addPerson({ name: 'Mother of ' + made, sex: 'F' });
        made += 2;
        addEdge(father, child, 'parent');
        addEdge(mother, child, 'parent');
        if (child === a) { addEdge(father, b, 'parent'); addEdge(mother, b, 'parent'); }
        next.push(father, mother);
      }
      row = next;
    }
  } finally {
    bulkImport = false;
  }
  currentEdgeIndex();
  let best = Infinity, said = '';
  for (let r = 0; r < 3; r++) {
    const start = performance.now();
    const rel = kinRelation(a, b);
    said = rel.lines.map(line => kinSentence(rel, line).sentence).join('; ');
    best = Math.min(best, performance.now() - start);
  }
  return { people: persons.size, ms: best, said };
}

export async function run(app) {
  const text = syntheticGedcom(PEOPLE);
  await app.run(text => { importGedcom(text); }, text);
  const t = await app.run(`(${measure})(${PAIRS})`);
  const people = t.people.toLocaleString('en-US') + ' people';
  const full = await app.run(`(${pedigree})(${PEOPLE})`);
  return [
    [`relation of two of the youngest tenth, median of ${PAIRS} pairs (${people}, ${t.young.related} related)`, t.young.median],
    [`relation of two of the youngest tenth, slowest pair (${people})`, t.young.worst],
    [`relation of any two, median of ${PAIRS} pairs (${people}, ${t.any.related} related)`, t.any.median],
    [`relation of any two, slowest pair (${people})`, t.any.worst],
    [`link index rebuilt once after an edit (${people})`, t.index],
    [`relation of two siblings under a full pedigree, both walks over every ancestor (${full.people.toLocaleString('en-US')} people: "${full.said}")`, full.ms],
  ];
}
