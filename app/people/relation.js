// "How are these two related?": the dialog that picks the second person (from the person panel and the
// family wheel), the result card over the graph, and the path it draws on the graph (pathmark.js paints
// it). Showing a result makes sure the people of the path are on screen, widening the shown family or
// switching to the first person's family when they are not; closing the card, or asking again, clears it.
// Owns: relationView, relationWired, relationOpener.

// The relation on show: {a, b, rel, people, links, key}, or null. `people` and `links` are those of every
// line of the relation; `key` tells when the tree has changed under it.
let relationView = null;
let relationWired = false;
// The element that had the focus before the card took it, given it back on closing.
let relationOpener = null;

const RELATION_PICKER = 'klnRelationPick';

function relationCardOpen() {
  return !$('relationCard').classList.contains('hidden');
}

// The dialog that asks for the second person; `id` is the first.
function openRelationFinder(id) {
  if (!persons.has(id)) return;
  if (persons.size < 2) {
    toast('Add another person first.');
    return;
  }
  closeFamilyWheel();
  const opener = document.activeElement;
  modal('How are these two related?',
    '<p>Choose a second person to see how ' + html(kinName(id)) + ' is related to them, with their nearest ' +
    'common ancestors and the path between them on the graph.</p>' +
    klnSearchHTML(RELATION_PICKER, 'Find the second person'),
    'Show relationship', () => {
      const other = reader();
      if (!other) {
        toast('Choose a matching existing profile first.');
        return;
      }
      closeModal();
      showRelation(id, other, opener);
    });
  const reader = klnSetupSearch(RELATION_PICKER, [id]);
  // Enter on a result chooses it and shows the relationship at once, so the keyboard needs no extra step.
  $(RELATION_PICKER + 'Choices').addEventListener('keydown', e => {
    if (e.key !== 'Enter' || !e.target.closest('.kln-profile-result')) return;
    e.preventDefault();
    e.target.click();
    $('modalSave').click();
  });
}

// The tree as the relation was found in: people and links replaced or added or removed.
function relationTreeKey() {
  return [persons, persons.size, edges, edges.length];
}

function sameRelationKey(a, b) {
  return !!a && !!b && a.length === b.length && a.every((v, i) => v === b[i]);
}

// Finds and shows how a is related to b: the card, the highlighted path, the path's people on screen.
function showRelation(a, b, opener) {
  if (!persons.has(a) || !persons.has(b) || a === b) return false;
  wireRelationCard();
  const active = document.activeElement;
  relationOpener = opener && opener !== document.body ? opener
    : active && active !== document.body && !$('relationCard').contains(active) ? active : relationOpener;
  setRelationView(a, b);
  renderRelationCard();
  $('relationCard').classList.remove('hidden');
  if (relationView.people.length) {
    revealRelationPeople(a, relationView.people);
    fitRelationPath(relationView.people);
  }
  renderNeeded = true;
  $('relationCard').focus({ preventScroll: true });
  return true;
}

function setRelationView(a, b) {
  const rel = kinRelation(a, b);
  const people = new Set(), links = [];
  for (const line of rel.lines) {
    for (const id of line.path.people) people.add(id);
    links.push(...line.path.links);
  }
  relationView = { a, b, rel, people: [...people], links, key: relationTreeKey() };
}

function closeRelation() {
  const hadFocus = $('relationCard').contains(document.activeElement);
  relationView = null;
  $('relationCard').classList.add('hidden');
  $('relationBody').innerHTML = '';
  renderNeeded = true;
  const back = relationOpener && relationOpener.isConnected && !relationOpener.closest('.hidden') ? relationOpener : $('tree');
  relationOpener = null;
  if (hadFocus && back) back.focus({ preventScroll: true });
}

// Called by the painter: after an edit the relation is found again for the same two people, or the card
// closes when one of them is gone. The card is redrawn after the frame, not during it.
function relationCurrent() {
  if (!relationView || sameRelationKey(relationView.key, relationTreeKey())) return relationView;
  const { a, b } = relationView;
  if (!persons.has(a) || !persons.has(b)) {
    relationView = null;
    queueMicrotask(() => { if (!relationView && relationCardOpen()) closeRelation(); });
    return null;
  }
  setRelationView(a, b);
  queueMicrotask(() => { if (relationView) renderRelationCard(); });
  return relationView;
}

function relationLineMarkup(rel, line) {
  const said = kinSentence(rel, line);
  const ancestors = line.ancestors.length
    ? (line.ancestors.length === 1 ? 'Nearest common ancestor: ' : 'Nearest common ancestors: ') + kinAncestorNames(line)
    : line.kind === 'blood' ? 'Linked as siblings; no parents recorded' : '';
  return '<p class="relation-answer">' + html(said.sentence) + '</p>' +
    (ancestors ? '<p class="relation-ancestors">' + html(ancestors) + '</p>' : '') +
    '<p class="relation-path" aria-label="Path">' + line.path.people.map(id =>
      '<button type="button" class="relation-step" data-person="' + html(id) + '">' + html(kinName(id)) + '</button>')
      .join('<span class="relation-arrow" aria-hidden="true">→</span>') + '</p>';
}

function renderRelationCard() {
  const view = relationView;
  if (!view) return;
  const { rel } = view;
  const blood = rel.lines.filter(line => line.kind === 'blood');
  const more = rel.bloodLines - blood.length;
  const collapse = rel.bloodLines > 1
    ? '<p class="relation-note">Related through ' + countText(rel.bloodLines) + ' lines of descent (pedigree collapse): ' +
      blood.map(line => html(kinTerm(line.up, line.down, line.half, kinSex(rel.a)))).join(', ') +
      (more > 0 ? ' and ' + countText(more) + ' more distant' : '') + '.</p>' : '';
  $('relationBody').innerHTML = (rel.lines.length
    ? collapse + rel.lines.map((line, i) => '<section class="relation-line' + (i ? ' relation-also' : '') + '">' +
      relationLineMarkup(rel, line) + '</section>').join('')
    : '<p class="relation-answer">No relation found</p><p class="relation-ancestors">' +
      html(kinName(rel.a) + ' and ' + kinName(rel.b)) + ' share no ancestor on record and are not linked through ' +
      'one marriage.</p>') +
    '<div class="relation-actions"><button type="button" data-relation="again">Choose another person</button>' +
    '<button type="button" data-relation="swap">Ask the other way round</button></div>';
}

// Makes sure the people of the path are shown: the whole connected family when the generation slider or
// the descendants switch hides some of them, else the first person's family when it is another one.
function revealRelationPeople(a, people) {
  const hidden = () => {
    const shown = new Set(displayed());
    return people.some(id => !shown.has(id));
  };
  if (!hidden()) return;
  if (!includeDescendants || generationDepth < generationMax) {
    includeDescendants = true;
    generationDepth = 999;
    applyFamilyScope('connected', true);
    if (!hidden()) return;
  }
  setViewState({ rootPersonId: a, focus: a });
  refreshGenerationControls(true);
  applyFamilyScope('connected', true);
  toast('Showing the family of ' + kinName(a) + ' to draw the path.');
}

// Brings the whole path into the part of the graph the card leaves free, never closer than full size.
function fitRelationPath(people) {
  const ids = displayed();
  const layout = buildLayout(ids);
  const points = [];
  for (const id of people) {
    const point = layout.get(id);
    if (point) points.push(placedPoint(id, point));
  }
  if (!points.length) return;
  const card = $('relationCard').getBoundingClientRect(), graph = $('tree').getBoundingClientRect();
  const bar = $('commandBar') && $('commandBar').offsetParent ? $('commandBar').getBoundingClientRect() : null;
  const right = card.width && card.left - graph.left > w * 0.45 ? card.left - graph.left - 16 : w - 30;
  const left = 30, top = Math.min(150, 0.22 * h);
  const bottom = Math.max(top + 120, (bar && bar.height ? bar.top - graph.top : h) - 30);
  const availW = Math.max(120, right - left), availH = Math.max(120, bottom - top);
  setCameraFields({ shiftX: 0, shiftY: 0 });
  for (let i = 0; i < 9; i++) {
    const box = screenBox(points);
    const factor = Math.min(availW / Math.max(40, box.width + 90), availH / Math.max(40, box.height + 90));
    if (!Number.isFinite(factor)) break;
    const next = clamp(zoom * factor, 0.0007, 0.9);
    const settled = Math.abs(next - zoom) / Math.max(0.01, zoom) < 0.007;
    setCameraFields({ zoom: next });
    if (settled) break;
  }
  const box = screenBox(points);
  setCameraFields({ shiftX: (left + right) / 2 - box.cx, shiftY: (top + bottom) / 2 - box.cy });
  keepCamera();
  scheduleSave();
}

function wireRelationCard() {
  if (relationWired) return;
  relationWired = true;
  const card = $('relationCard');
  $('relationClose').addEventListener('click', closeRelation);
  card.addEventListener('keydown', e => {
    if (e.key !== 'Escape' || modalOpen()) return;
    e.preventDefault();
    e.stopPropagation();
    closeRelation();
  });
  card.addEventListener('click', e => {
    const target = e.target.closest ? e.target.closest('[data-relation], [data-person]') : null;
    if (!target || !relationView) return;
    const { a, b } = relationView;
    if (target.dataset.person !== undefined) selectPerson(target.dataset.person);
    else if (target.dataset.relation === 'swap') showRelation(b, a);
    else openRelationFinder(a);
  });
}
