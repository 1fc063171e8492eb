// The people list on a 100,000-person tree: opening it (the first time, when every row and name key is
// made, and again), a keystroke in its filter (the first, right after opening, and later ones), a scroll
// frame (small steps as a wheel makes and long jumps as the scroll bar makes, each from the scroll to the
// list laid out again; and the frames the browser paints during a smooth scroll), and sorting by a column.
import os from 'node:os';

export const name = 'peoplelist';

const PEOPLE = 100000;

// Families of couples and children over generations, each family its own group, with varied names
// (accents included), GEDCOM dates of several forms, deaths for most and places.
function buildTree(count) {
  const first = ['Maria', 'José', 'Anna', 'Jean-Luc', 'Ólafur', 'Zoë', 'Mohammed', 'Elżbieta', 'John', 'Mary',
    'Wilhelm', 'Sofía', 'Liam', 'Nora', 'Émile', 'Ingrid', 'Pedro', 'Chloé', 'Hiro', 'Aoife'];
  const last = ['Olsen', 'García', "O'Brien", 'Müller', 'Nowak', 'Dubois', 'Smith', 'Rossi', 'Kowalski', 'Jensen',
    'Byrne', 'Silva', 'Novák', 'Larsen', 'Ferreira', 'Schmidt', 'Moreau', 'Walsh', 'Lindqvist', 'Costa'];
  const months = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];
  replaceFamily(new Map(), []);
  setViewState({ focus: null, selected: null, rootPersonId: null, expanded: [] });
  let seed = 23;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const pick = list => list[Math.floor(random() * list.length)];
  const date = year => {
    const r = random();
    if (r < 0.4) return Math.ceil(random() * 28) + ' ' + pick(months) + ' ' + year;
    if (r < 0.7) return String(year);
    if (r < 0.85) return 'ABT ' + year;
    return r < 0.95 ? pick(months) + ' ' + year : '';
  };
  bulkImport = true;
  let made = 0;
  try {
    while (made < count) {
      const surname = pick(last);
      const person = gen => {
        made++;
        const born = 1600 + gen * 25 + Math.floor(random() * 20);
        return addPerson({ name: pick(first) + ' ' + pick(first) + ' ' + surname, birth: date(born),
          death: random() < 0.8 ? date(born + 20 + Math.floor(random() * 60)) : '', birthPlace: pick(last) + 'ville',
          deathPlace: random() < 0.5 ? pick(last) + 'berg' : '', sex: random() < 0.5 ? 'M' : 'F' });
      };
      // One family of up to about 5,000 people: a founding couple and their descendants with spouses.
      const end = Math.min(count, made + 1000 + Math.floor(random() * 4000));
      let couples = [[person(0), person(0)]];
      addEdge(couples[0][0], couples[0][1], 'spouse');
      for (let gen = 1; made < end && couples.length; gen++) {
        const next = [];
        for (const [a, b] of couples) {
          for (let k = 2 + Math.floor(random() * 3); k > 0 && made < end; k--) {
            const kid = person(gen);
            addEdge(a, kid, 'parent');
            addEdge(b, kid, 'parent');
            if (made < end) {
              const spouse = person(gen);
              addEdge(kid, spouse, 'spouse');
              next.push([kid, spouse]);
            }
          }
        }
        couples = next.slice(-600);
      }
    }
  } finally {
    bulkImport = false;
  }
  update();
  return persons.size;
}

// Times `action` from its start to the list laid out; handed to the page with the functions that use it.
function timed(action) {
  const start = performance.now();
  action();
  void $('plBody').offsetHeight;
  return performance.now() - start;
}

// Opens the list and closes it again; the first call makes every row. Also the time to the next frame.
async function openTimes() {
  const t0 = performance.now();
  openPeopleList();
  void $('plBody').offsetHeight;
  const open = performance.now() - t0;
  await new Promise(done => requestAnimationFrame(() => setTimeout(done, 0)));
  return { open, painted: performance.now() - t0 };
}

function typeTimes(text, timed) {
  const input = $('plFilter');
  const times = [];
  for (let n = 1; n <= text.length; n++) {
    times.push(timed(() => {
      input.value = text.slice(0, n);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    }));
  }
  return times;
}

// Scroll frames: `steps` wheel-sized moves of 120 pixels, then `jumps` long jumps anywhere in the list,
// each followed by the list's own scroll work (what its scroll listener does; drawing nothing while the
// rows drawn beyond the view still cover it); and the drawing of the rows in view alone.
function scrollTimes(steps, jumps, timed) {
  const body = $('plBody');
  const small = [], large = [], draw = [];
  let seed = 5;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  for (let i = 0; i < steps; i++) small.push(timed(() => { body.scrollTop += 120; scrollPeopleRows(); }));
  for (let i = 0; i < jumps; i++) {
    large.push(timed(() => { body.scrollTop = Math.floor(random() * body.scrollHeight); scrollPeopleRows(); }));
  }
  for (let i = 0; i < steps; i++) draw.push(timed(() => renderPeopleRows()));
  return { small, large, draw };
}

// A smooth scroll as the browser animates it (a scroll bar drag or a fling): the intervals between the
// frames painted while it runs, each frame drawing the rows that came into view, and the list's own work
// in each scroll event (its listener timed, with the layout it causes).
async function smoothScrollFrames(distance) {
  const body = $('plBody');
  body.scrollTop = 0;
  await new Promise(done => requestAnimationFrame(done));
  const work = [];
  const timedScroll = () => {
    const start = performance.now();
    scrollPeopleRows();
    void body.offsetHeight;
    work.push(performance.now() - start);
  };
  body.removeEventListener('scroll', scrollPeopleRows);
  body.addEventListener('scroll', timedScroll);
  const frames = [];
  let last = performance.now(), running = true;
  const tick = now => {
    frames.push(now - last);
    last = now;
    if (running) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  body.scrollTo({ top: distance, behavior: 'smooth' });
  const start = performance.now();
  while (body.scrollTop < distance - 1 && performance.now() - start < 10000) await new Promise(done => setTimeout(done, 20));
  running = false;
  await new Promise(done => requestAnimationFrame(done));
  body.removeEventListener('scroll', timedScroll);
  body.addEventListener('scroll', scrollPeopleRows);
  return { frames: frames.slice(1), work, reached: body.scrollTop, drawn: $('plSpace').children.length };
}

function sortTimes(timed) {
  const button = column => $('plGrid').querySelector('[data-sort="' + column + '"]');
  return ['birth', 'birth', 'death', 'places', 'group', 'name'].map(column => timed(() => button(column).click()));
}

const median = list => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const max = list => Math.max(...list);

export async function run(app) {
  const size = await app.run(`(${buildTree})(${PEOPLE})`);
  const people = size.toLocaleString('en-US');
  await app.frames(2);
  const cold = await app.run(openTimes);
  const firstKeys = await app.run(`(${typeTimes})('m', ${timed})`);
  // The list keeps its filter between openings: cleared, the openings below list everyone.
  await app.run(() => {
    $('plFilter').value = '';
    $('plFilter').dispatchEvent(new Event('input', { bubbles: true }));
    closeModal();
  });
  const again = [];
  for (let i = 0; i < 5; i++) {
    again.push(await app.run(openTimes));
    await app.run(() => closeModal());
  }
  await app.run(openTimes);
  await app.page.waitForFunction(() => roster.rows.every(row => row.hay !== null), null, { timeout: 120000, polling: 250 });
  const keys = [];
  for (const q of ['maria', 'jose olsen', 'zoe o brien', '1750', 'ville', 'xq']) {
    keys.push(...await app.run(`(${typeTimes})(${JSON.stringify(q)}, ${timed})`));
  }
  // Cleared, the list holds everyone again for the scrolling.
  await app.run(() => {
    $('plFilter').value = '';
    $('plFilter').dispatchEvent(new Event('input', { bubbles: true }));
  });
  const listed = await app.run(() => peopleListView.rows.length);
  if (listed !== PEOPLE) throw new Error(`${listed} people listed after clearing the filter`);
  const { small, large, draw } = await app.run(`(${scrollTimes})(60, 30, ${timed})`);
  const smooth = await app.run(smoothScrollFrames, 40000);
  const sorts = await app.run(`(${sortTimes})(${timed})`);
  await app.run(() => closeModal());
  return [
    ['machine load average over the last minute (2 cores)', os.loadavg()[0], ''],
    [`people list, first opening to laid out (${people} people, every row made)`, cold.open],
    [`people list, first opening to the next frame painted (${people} people)`, cold.painted],
    [`people list, opening again to laid out (${people} people, median of 5)`, median(again.map(t => t.open))],
    [`people list, opening again to the next frame painted (${people} people, median of 5)`, median(again.map(t => t.painted))],
    [`people list, first filter keystroke right after the first opening (${people} people)`, firstKeys[0]],
    [`people list, filter keystroke to rows (${people} people, median of ${keys.length})`, median(keys)],
    [`people list, filter keystroke to rows (${people} people, slowest of ${keys.length})`, max(keys)],
    [`people list, scroll frame of 120 px (${people} people, median of ${small.length})`, median(small)],
    [`people list, scroll frame of 120 px (${people} people, slowest)`, max(small)],
    [`people list, scroll frame jumping anywhere (${people} people, median of ${large.length})`, median(large)],
    [`people list, scroll frame jumping anywhere (${people} people, slowest)`, max(large)],
    [`people list, drawing the rows in view (${people} people, median of ${draw.length})`, median(draw)],
    [`people list, smooth scroll over ${Math.round(smooth.reached).toLocaleString('en-US')} px: frames painted (${smooth.drawn} rows drawn at the end)`, smooth.frames.length, ''],
    ['people list, smooth scroll: frame interval (median)', median(smooth.frames)],
    ['people list, smooth scroll: frame interval (slowest)', max(smooth.frames)],
    [`people list, smooth scroll: the list's work in a scroll event (median of ${smooth.work.length})`, median(smooth.work)],
    ['people list, smooth scroll: the list\'s work in a scroll event (slowest)', max(smooth.work)],
    [`people list, sort by birth (first), birth reversed, death, places, group, name (${people} people)`,
      sorts.map(t => Math.round(t)).join(', '), 'ms'],
  ];
}
