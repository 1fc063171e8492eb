// The date reader over 100,000 varied date texts, as a tree-health check reads the dates of a 100,000-person
// tree: the first pass (the reader not yet optimised by the engine) and the median of later passes; the
// GEDCOM form of the same texts, as an export makes it; and sorting them all by date.
export const name = 'dates';

const COUNT = 100000;
const RUNS = 7;

// COUNT texts in the page, from a fixed seed: GEDCOM dates of every form, typed dates in words and numbers,
// phrases, remarks and texts that are not dates, in about the proportions a large imported tree holds.
function makeDates(count) {
  const months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
  const names = ['January', 'Feb.', 'march', 'April', 'May', 'June', 'july', 'Aug', 'Sept.', 'October', 'nov', 'Dec'];
  let seed = 11;
  const random = n => Math.floor(((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * n);
  const two = n => String(n).padStart(2, '0');
  const forms = [
    (d, m, y) => `${d} ${months[m - 1]} ${y}`,
    (d, m, y) => `${d} ${months[m - 1]} ${y}`,
    (d, m, y) => `${d} ${months[m - 1]} ${y}`,
    (d, m, y) => `${y}`,
    (d, m, y) => `${y}`,
    (d, m, y) => `${months[m - 1]} ${y}`,
    (d, m, y) => `ABT ${y}`,
    (d, m, y) => `BEF ${d} ${months[m - 1]} ${y}`,
    (d, m, y) => `AFT ${y}`,
    (d, m, y) => `BET ${y} AND ${y + 1 + (d % 9)}`,
    (d, m, y) => `FROM ${months[m - 1]} ${y} TO ${y + 3}`,
    (d, m, y) => `@#DJULIAN@ ${d} ${months[m - 1]} ${y}/${two((y + 1) % 100)}`,
    (d, m, y) => `INT ${y} (about the year of the flood)`,
    (d, m, y) => `${names[m - 1]} ${d}, ${y}`,
    (d, m, y) => `${d}th of ${names[m - 1]} ${y}`,
    (d, m, y) => `${y}-${two(m)}-${two(d)}`,
    (d, m, y) => `${d}/${m}/${y}`,
    (d, m, y) => `abt. ${y}`,
    (d, m, y) => `between ${y} and ${y + 5}`,
    (d, m, y) => `${y}-${y + 10}`,
    () => '(unknown)',
    () => 'died young',
    (d, m, y) => `${d + 3} FEB ${y}`,
    (d, m, y) => `${d} XYZ ${y}`,
  ];
  const texts = [];
  for (let i = 0; i < count; i++) {
    const form = forms[random(forms.length)];
    texts.push(form(1 + random(28), 1 + random(12), 1500 + random(520)));
  }
  return texts;
}

// Times the reader, the GEDCOM form and the sort over the texts, in the page.
function timeDates(list, runs) {
  const time = fn => { const start = performance.now(); fn(); return performance.now() - start; };
  const read = () => { for (let i = 0; i < list.length; i++) readDate(list[i]); };
  const first = time(read);
  const later = [];
  for (let r = 0; r < runs; r++) later.push(time(read));
  const gedcom = [];
  for (let r = 0; r < runs; r++) gedcom.push(time(() => { for (let i = 0; i < list.length; i++) gedcomDate(list[i]); }));
  const sorted = [];
  for (let r = 0; r < 3; r++) sorted.push(time(() => sortByDate(list)));
  const median = values => values.sort((a, b) => a - b)[values.length >> 1];
  return { first, read: median(later), gedcom: median(gedcom), sort: median(sorted) };
}

export async function run(app) {
  const r = await app.run(`(${timeDates})((${makeDates})(${COUNT}), ${RUNS})`);
  const count = COUNT.toLocaleString('en-US');
  return [
    [`readDate x${count} varied texts, first pass`, r.first],
    [`readDate x${count} varied texts, median of ${RUNS}`, r.read],
    [`gedcomDate x${count} varied texts, median of ${RUNS}`, r.gedcom],
    [`sortByDate of ${count} texts, median of 3`, r.sort],
  ];
}
