// GEDCOM import: choosing a file, decoding and checking it, adding its people and families to the open tree
// as people and links (keeping the lines the file holds beyond them), and reporting what was added. The
// work is one job of steps: `importGedcom` runs them all at once; a chosen file runs them a slice at a time,
// so that a long import shows its progress and the page stays painted. While a job runs, nothing is saved,
// no edit-history step is taken, the graph is not painted and the keyboard is held, so the import is still
// one step and never stored halfway; a job that fails takes back what it added.
// Owns: bulkImport, importRunning, importShown.

let bulkImport = false;
let importRunning = false;
let importShown = false;

// A level-0 individual record: "0", white space, @id@, white space, INDI as a whole word.
const GEDCOM_INDI_RECORD = /\b0\s+@[^@]+@\s+INDI\b/;

// How long a slice of the job runs before the page gets to paint, and how long an import runs before its
// progress shows.
const IMPORT_SLICE_MS = 40;
const IMPORT_PROGRESS_AFTER_MS = 400;

const IMPORT_PHASES = { reading: 'Reading the file', people: 'Adding people', families: 'Linking families',
  arranging: 'Arranging the tree', saving: 'Saving' };

function gedcomImportSource() {
  return { title: 'Imported GEDCOM file', url: '', detail: 'GEDCOM-provided claim; verify original sources.' };
}

function triggerImport() {
  $('importFile').click();
}

async function importFile(file) {
  if (!file) return;
  let job = null;
  try {
    const raw = decodeGedcomBytes(await file.arrayBuffer());
    if (!GEDCOM_INDI_RECORD.test(raw)) throw new Error('This file does not contain GEDCOM individual records.');
    job = gedcomImportJob(raw);
    const { count, linked } = await runImportInSlices(job);
    if (!count) throw new Error('No people were found.');
    const groups = getConnectivity().components.length;
    // A long import is told once it is stored, as the progress card goes.
    if (importShown) await saveImport();
    // The report names only what the user can press: the People list and Tree health.
    toast('Imported ' + count + ' people, ' + linked + ' family links, ' + groups + ' parent-linked ' +
      (groups === 1 ? 'group' : 'groups') + '. Open People to list everyone, or Tree health for what to check.');
  } catch (e) {
    console.warn('GEDCOM import failed:', e);
    toast('GEDCOM import failed: ' + (e && e.message ? e.message : String(e)));
  } finally {
    endImportProgress();
  }
}

// A long import is stored at once, with its progress showing, rather than after the usual pause.
async function saveImport() {
  showImportProgress('saving', null);
  clearTimeout(saveTimer);
  await save();
}

// Adds one family's links: a parent link from every parent to every child (with the role its sex gives),
// and a spouse link when the family has exactly two parents. Returns the number of links added, the
// family's parents as people and, for a couple, its spouse link (the one it already had, when the file
// holds the couple twice).
function importFamilyLinks(family, idOf) {
  const parents = [];
  for (const ref of family.parents) {
    const id = idOf.get(ref);
    if (id && !parents.includes(id)) parents.push(id);
  }
  let linked = 0;
  for (const ref of family.children) {
    const child = idOf.get(ref);
    if (!child) continue;
    for (const parent of parents) {
      if (!addEdge(parent, child, 'parent', 'GEDCOM')) continue;
      linked++;
      const sex = String(persons.get(parent).sex || '').toUpperCase();
      if (sex === 'M') setParentRole(parent, child, 'father');
      else if (sex === 'F') setParentRole(parent, child, 'mother');
    }
  }
  let link = null;
  if (parents.length === 2) {
    if (addEdge(parents[0], parents[1], 'spouse', 'GEDCOM')) {
      linked++;
      link = edges[edges.length - 1];
    } else {
      link = spouseLinkOf(parents[0], parents[1]);
    }
  }
  return { linked, parents, link };
}

function spouseLinkOf(a, b) {
  for (let i = edges.length - 1; i >= 0; i--) {
    const e = edges[i];
    if (e && e.type === 'spouse' && ((e.a === a && e.b === b) || (e.a === b && e.b === a))) return e;
  }
  return null;
}

// Adds the people and links of GEDCOM text to the open tree at once and returns {count, linked}: the whole
// job of gedcomImportJob in one go.
function importGedcom(raw) {
  const job = gedcomImportJob(raw);
  while (!importStep(job, Infinity));
  return { count: job.count, linked: job.linked };
}

// The import of GEDCOM text as a job: every draft through addPerson, every family through addEdge, every
// custom sibling reference as a sibling link, all with bulkImport set so nothing refreshes or saves
// halfway; then the lines the file holds beyond them are kept with the people, couples and tree (kept.js),
// and the new people become the focus (and the home person of a tree that had none), are arranged as one
// block and the whole connected family is shown, refreshed once and saved.
function gedcomImportJob(raw) {
  return { phase: 'reading', reading: gedcomFileReading(raw), parsed: null, refs: null, families: null, at: 0,
    idOf: new Map(), added: [], familyParents: new Map(), coupleLinks: new Map(), count: 0, linked: 0,
    before: persons.size, edgesBefore: edges.length, hadRoot: !!rootPersonId && persons.has(rootPersonId),
    view: { focus, selected, rootPersonId, expanded: [...expanded] } };
}

// Runs the job until `deadline` (a performance.now() time) or its end; returns true at the end. A failure
// takes back what the job added and is thrown again.
function importStep(job, deadline) {
  try {
    bulkImport = true;
    if (job.phase === 'reading') readImportFile(job, deadline);
    else if (job.phase === 'people') addImportedPeople(job, deadline);
    else if (job.phase === 'families') linkImportedFamilies(job, deadline);
    else if (job.phase === 'arranging') {
      bulkImport = false;
      if (job.added.length) showImportedFamily(job.added, !job.hadRoot || job.before === 0);
      job.phase = 'done';
    }
  } catch (e) {
    bulkImport = false;
    undoImportJob(job);
    throw e;
  } finally {
    bulkImport = false;
  }
  return job.phase === 'done';
}

// How far the job has come in its phase, from 0 to 1 (null when it cannot tell).
function importFraction(job) {
  if (job.phase === 'reading') return job.reading.pos / Math.max(1, job.reading.text.length);
  if (job.phase === 'people') return job.at / Math.max(1, job.refs.length);
  if (job.phase === 'families') return job.at / Math.max(1, job.families.length);
  return null;
}

function readImportFile(job, deadline) {
  if (!gedcomReadLines(job.reading, deadline)) return;
  job.parsed = gedcomCompleted(job.reading);
  job.reading = { pos: 1, text: ' ' };
  job.refs = Object.keys(job.parsed.nodes);
  job.count = job.refs.length;
  job.phase = 'people';
}

function addImportedPeople(job, deadline) {
  const { refs, parsed, idOf, added } = job;
  for (; job.at < refs.length; job.at++) {
    if ((job.at & 255) === 255 && performance.now() > deadline) return;
    const ref = refs[job.at];
    // The drafts are the import's own, so each is completed in place rather than copied.
    const d = parsed.nodes[ref];
    d.name = d.name || 'Unknown ancestor';
    d.sources = [gedcomImportSource()];
    const id = addPerson(d);
    idOf.set(ref, id);
    added.push(id);
  }
  job.families = Object.keys(parsed.families);
  job.at = 0;
  job.phase = 'families';
}

function linkImportedFamilies(job, deadline) {
  const { families, parsed, idOf } = job;
  for (; job.at < families.length; job.at++) {
    if ((job.at & 255) === 255 && performance.now() > deadline) return;
    const ref = families[job.at];
    const result = importFamilyLinks(parsed.families[ref], idOf);
    job.linked += result.linked;
    job.familyParents.set(ref, result.parents);
    if (result.link) job.coupleLinks.set(ref, result.link);
  }
  for (const [a, b] of parsed.siblingRefs) {
    const ia = idOf.get(a), ib = idOf.get(b);
    if (ia && ib && addEdge(ia, ib, 'sibling', 'GEDCOM custom sibling')) job.linked++;
  }
  if (job.added.length) keepImportedGedcom(parsed, idOf, job.familyParents, job.coupleLinks, job.added[0]);
  job.phase = 'arranging';
}

// A failed job leaves the tree as it found it: its people and links go, the view comes back.
function undoImportJob(job) {
  if (job.phase === 'done') return;
  for (const id of job.added) persons.delete(id);
  edges.length = Math.min(edges.length, job.edgesBefore);
  rebuildEdgeIndex();
  markFamilyLayoutStale();
  setViewState(job.view);
  renderNeeded = true;
}

// Runs the job a slice at a time, letting the page paint its progress in between. The page is held (an
// empty layer over it, the keyboard caught) from the first slice; the progress shows once the import has
// taken a moment.
async function runImportInSlices(job) {
  const started = performance.now();
  importRunning = true;
  holdPageDuringImport(true);
  try {
    for (;;) {
      if (importStep(job, performance.now() + IMPORT_SLICE_MS)) return { count: job.count, linked: job.linked };
      if (performance.now() - started > IMPORT_PROGRESS_AFTER_MS) showImportProgress(job.phase, importFraction(job));
      await nextImportSlice();
    }
  } finally {
    importRunning = false;
  }
}

// The next slice runs after the page has painted.
function nextImportSlice() {
  return new Promise(done => requestAnimationFrame(() => setTimeout(done, 0)));
}

function holdPageDuringImport(on) {
  const box = $('importProgress');
  if (box) box.hidden = !on;
  if (on) window.addEventListener('keydown', holdKeysDuringImport, true);
  else window.removeEventListener('keydown', holdKeysDuringImport, true);
}

function showImportProgress(phase, fraction) {
  const box = $('importProgress');
  if (!box) return;
  importShown = true;
  box.classList.add('shown');
  $('importPhase').textContent = (IMPORT_PHASES[phase] || IMPORT_PHASES.arranging) + '…';
  const bar = $('importBar');
  if (fraction === null) bar.removeAttribute('value');
  else bar.value = Math.max(0, Math.min(1, fraction));
}

function endImportProgress() {
  importShown = false;
  const box = $('importProgress');
  if (box) box.classList.remove('shown');
  holdPageDuringImport(false);
}

// Keys would edit a tree that is still being built (Delete, undo): they wait until the import is done.
function holdKeysDuringImport(e) {
  e.preventDefault();
  e.stopImmediatePropagation();
}

function showImportedFamily(added, newRoot) {
  connectivityCache.key = '';
  tidyCache.key = '';
  const first = added[0];
  setViewState(newRoot ? { rootPersonId: first, focus: first, selected: first } : { focus: first, selected: first });
  autoArrangeTree(added, false);
  forceConnectedView();
  restoreGenerationSettings(999, true);
  singleLayoutCache.key = '';
  applyFamilyScope('connected', false);
  update();
  canvasSize();
  refreshGenerationControls(true);
  // Into a tree that had a home person, the imported family is a group of its own: framed whole if it fits.
  // A new tree opens on its home person with their parents, spouses and children in sight (the layout of a
  // large file may stand them far apart).
  if (newRoot) {
    exploreTallTree();
    keepPeopleClear(nearFamily(first));
  } else {
    frameFamilyGroup(first);
  }
}
