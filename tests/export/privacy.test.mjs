// Privacy of the living in exports: who counts as living, the GEDCOM file with their details left out (and
// with them kept when the user says so), the pictures and the PDF drawing them as "Living", and the JSON
// backup keeping everything.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { useApp } from '../harness.mjs';

const app = useApp({ timeout: 60000 });
const THIS_YEAR = new Date().getFullYear();

test('who counts as living', async () => {
  const cases = [
    [{ birth: String(THIS_YEAR - 30) }, true, 'born thirty years ago'],
    [{ birth: 'ABT ' + (THIS_YEAR - 99) }, true, 'born about 99 years ago'],
    [{ birth: String(THIS_YEAR - 101) }, false, 'born over a hundred years ago'],
    [{ birth: String(THIS_YEAR - 30), death: String(THIS_YEAR - 2) }, false, 'a recorded death'],
    [{ birth: String(THIS_YEAR - 30), deathPlace: 'Oslo' }, false, 'a recorded place of death'],
    [{ birth: String(THIS_YEAR - 30), gedcom: '1 DEAT Y' }, false, 'a death the file records without detail'],
    [{ birth: '1850', privacy: 'living' }, true, 'marked living'],
    [{}, false, 'no dates at all'],
    [{ birth: 'not a date' }, false, 'a birth that is no date'],
  ];
  const got = await app.run(cases => cases.map(([p]) => personLiving(p)), cases);
  assert.deepEqual(got, cases.map(c => c[1]), cases.map(c => c[2]).join(' | '));
});

// A family: a grandfather long dead, his living daughter with her husband (dead) and living child.
async function family() {
  return app.build([
    { name: 'Old Grandpa', birth: '1880', death: '1950', birthPlace: 'Bergen', sex: 'M' },
    { name: 'Living Daughter', birth: String(THIS_YEAR - 60), birthPlace: 'Oslo', notes: 'Private note', sex: 'F',
      occupation: 'Nurse', key: 'Daughter' },
    { name: 'Late Husband', birth: '1940', death: '2010', sex: 'M', key: 'Husband' },
    { name: 'Young Grandchild', birth: String(THIS_YEAR - 20), key: 'Child' },
  ], [['Old Grandpa', 'Daughter', 'parent'], ['Daughter', 'Husband', 'spouse'], ['Daughter', 'Child', 'parent'],
    ['Husband', 'Child', 'parent']]);
}

const records = text => text.split('\r\n0 ').map(r => r.split('\r\n'));

test('"Save as GEDCOM" leaves out the details of the living unless the user keeps them', async () => {
  await family();
  await app.click('#backupBtn');
  const file = await app.download(() => app.click('#modalSave'));
  const text = file.bytes.toString('utf8');
  for (const hidden of ['Living Daughter', 'Young Grandchild', 'Oslo', 'Private note', 'Nurse', String(THIS_YEAR - 60)]) {
    assert.ok(!text.includes(hidden), hidden);
  }
  const people = records(text).filter(r => r[0].endsWith(' INDI'));
  assert.deepEqual(people.map(r => r.filter(l => l.startsWith('1 NAME'))[0]),
    ['1 NAME Old /Grandpa/', '1 NAME Living', '1 NAME Late /Husband/', '1 NAME Living']);
  // The family links all stay, on both sides.
  assert.equal(people[1].filter(l => /^1 FAM[CS] /.test(l)).length, 2);
  assert.equal(people[3].filter(l => /^1 FAMC /.test(l)).length, 1);
  assert.ok(text.includes('Bergen') && text.includes('1950'), 'the dead keep their details');

  await app.click('#backupBtn');
  await app.page.uncheck('#exportPrivacy');
  const full = (await app.download(() => app.click('#modalSave'))).bytes.toString('utf8');
  for (const kept of ['Living /Daughter/', 'Oslo', 'Private note', 'Nurse']) assert.ok(full.includes(kept), kept);
});

test('the family record of a living person keeps its links and loses its events', async () => {
  const ids = await family();
  await app.run(id => {
    const e = edges.find(e => e.type === 'spouse' && (e.a === id || e.b === id));
    e.gedcom = '1 MARR\n2 DATE 1985\n2 PLAC Oslo\n1 NOTE Their wedding';
  }, ids.Daughter);
  const text = await app.call('gedcomText', { hideLiving: true });
  const couple = records(text).find(r => r[0].endsWith(' FAM') && r.some(l => l.startsWith('1 WIFE')) &&
    r.some(l => l.startsWith('1 HUSB')) && r.some(l => l.startsWith('1 CHIL')));
  assert.deepEqual(couple.slice(1).map(l => l.split(' ').slice(0, 2).join(' ')), ['1 WIFE', '1 HUSB', '1 CHIL']);
  assert.ok((await app.call('gedcomText')).includes('2 DATE 1985'), 'the whole file keeps the marriage');
});

// The texts the painter draws while the work runs (only while the export paints its tiles, with `tiles`).
async function drawnTexts(work, tiles = false) {
  await app.run(tiles => {
    window.__drawn = [];
    window.__painting = !tiles;
    const fill = CanvasRenderingContext2D.prototype.fillText;
    window.__fill = fill;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      if (window.__painting) window.__drawn.push(String(text));
      return fill.call(this, text, ...rest);
    };
    if (tiles) {
      window.__tiles = klnExportTiles;
      klnExportTiles = async function (...args) {
        window.__painting = true;
        try {
          return await window.__tiles.apply(this, args);
        } finally {
          window.__painting = false;
        }
      };
    }
  }, tiles);
  try {
    await work();
  } finally {
    await app.run(() => {
      CanvasRenderingContext2D.prototype.fillText = window.__fill;
      if (window.__tiles) klnExportTiles = window.__tiles;
      window.__tiles = null;
    });
  }
  return app.eval('window.__drawn');
}

test('pictures and the PDF draw the living as "Living", and the graph keeps their names', async () => {
  const ids = await family();
  // The selected person's name always shows: here a living one.
  await app.run(id => selectPerson(id), ids.Daughter);
  for (const format of ['png', 'pdf']) {
    await app.click('#klnExportBtn');
    await app.page.selectOption('#klnExportFormat', format);
    await app.page.selectOption('#klnExportScope', 'all');
    const texts = await drawnTexts(() => app.download(() => app.click('#modalSave')), true);
    const joined = texts.join(' | ');
    assert.ok(texts.includes('Old Grandpa'), `${format}: ${joined}`);
    assert.ok(texts.includes('Living'), `${format}: ${joined}`);
    for (const hidden of ['Living Daughter', 'Daughter', 'Young Grandchild', 'Grandchild', String(THIS_YEAR - 60)]) {
      assert.ok(!texts.some(t => t.includes(hidden)), `${format}: ${hidden} in ${joined}`);
    }
  }
  // Unticked, the export draws them, and the page's own graph always does.
  await app.click('#klnExportBtn');
  await app.page.uncheck('#exportPrivacy');
  const full = await drawnTexts(() => app.download(() => app.click('#modalSave')), true);
  assert.ok(full.some(t => t.includes('Daughter')), full.join(' | '));
  const shown = await drawnTexts(async () => { await app.run(() => { renderNeeded = true; }); await app.frames(2); });
  // The graph on the page draws her own initials again, nobody as "Living".
  assert.ok(shown.includes('LD') && !shown.includes('Living') && !shown.includes('L'), shown.join(' | '));
});

test('the JSON backup keeps the living whole', async () => {
  await family();
  const file = await app.download(() => app.call('exportJSON'));
  const backup = JSON.parse(file.bytes.toString('utf8'));
  const daughter = Object.values(backup.persons).find(p => p.name === 'Living Daughter');
  assert.deepEqual([daughter.birthPlace, daughter.notes, daughter.occupation], ['Oslo', 'Private note', 'Nurse']);
});
