// GEDCOM fact counting for the round-trip checks: a small GEDCOM reader of its own (no application code) and
// the count of an original file's facts that come back in an exported file, by kind of fact.
//
//   import { readGedcom, countRetention, retentionTable } from './facts.mjs';
//   const result = countRetention(originalText, exportedText);
//   console.log(retentionTable(result));
//   node tests/gedcom/facts.mjs original.ged exported.ged      the same table from the command line
//
// A fact is a line of the original, apart from the header, the trailer, CONC and CONT (folded into the value
// they continue) and the link lines (FAMC and FAMS of a person, HUSB, WIFE and CHIL of a family), which are
// compared apart as parent-child pairs and couples. A fact is keyed by the identity of its record and the
// path of (tag, value) from level 1 down to its line, a pointer standing for the identity of the record it
// points to, so a fact comes back only with the same value under the same event with the same value.
// Kept facts are the multiset intersection of the two files' keys. Alongside, the level-1 lines of each
// record are compared whole: the tag, the value and the values of their DATE and PLAC lines.
//
// Records keep their identity across the renumbering of cross-references:
// - people by order: the n-th individual record of the original is the n-th of the export (an import into
//   an empty tree writes people in the order the file introduced them);
// - families by their members: the set of parents, or for a family with fewer than two parents, the parent
//   with the set of children; members come from both sides (HUSB, WIFE, CHIL and the people's FAMS, FAMC);
// - every other record (sources, notes, repositories, media, submitters, custom records) by its content:
//   an exported record is the original record with the same lines, else the one sharing most lines;
// - a pointer to a record that is not in the file stands for "missing".
//
// Text is compared as read: "@@" is one "@", every line of a value is trimmed at both ends (readers trim),
// CONC joins raw pieces and CONT starts a new line. A person's NAME is compared by its parts (given names,
// surname, suffix), so the blanks around the slashes do not count.

const LINE = /^\s*(\d+)[ \t]+(?:(@[^@]+@)[ \t]+)?([A-Za-z0-9_]+)(?:[ \t](.*))?$/;
const POINTER = /^@[^@#][^@]*@$/;

const INDI_EVENTS = ['BIRT', 'CHR', 'DEAT', 'BURI', 'CREM', 'ADOP', 'BAPM', 'BARM', 'BASM', 'BLES', 'CHRA', 'CONF',
  'FCOM', 'ORDN', 'NATU', 'EMIG', 'IMMI', 'CENS', 'PROB', 'WILL', 'GRAD', 'RETI', 'EVEN'];
const FAM_EVENTS = ['ANUL', 'CENS', 'DIV', 'DIVF', 'ENGA', 'MARB', 'MARC', 'MARR', 'MARL', 'MARS', 'EVEN'];
const EVENTS = new Set([...INDI_EVENTS, ...FAM_EVENTS]);
const LINKS = { INDI: new Set(['FAMC', 'FAMS']), FAM: new Set(['HUSB', 'WIFE', 'CHIL']) };

// The kinds of fact, in the order of the table.
export const KINDS = [
  ['all', 'all facts'],
  ['records', 'people and family records'],
  ['name', 'NAME (the /surname/ split)'],
  ['nameParts', 'name parts (GIVN, SURN, NICK, ...)'],
  ['sex', 'SEX'],
  ['birth', 'BIRT (with date and place)'],
  ['death', 'DEAT (with date and place)'],
  ['marriage', 'MARR'],
  ['divorce', 'DIV'],
  ['events', 'other events (CHR, BAPM, BURI, EVEN, CENS, ...)'],
  ['residence', 'RESI (with dates)'],
  ['occupation', 'OCCU (with dates)'],
  ['sources', 'source records'],
  ['citations', 'citations (SOUR in people and families)'],
  ['notes', 'notes (records and NOTE lines)'],
  ['otherRecords', 'other records (REPO, OBJE, SUBM, custom)'],
  ['other', 'custom and other tags (TITL, _UID, RIN, OBJE, ...)'],
];
const BY_TAG = { SEX: 'sex', BIRT: 'birth', DEAT: 'death', MARR: 'marriage', DIV: 'divorce', RESI: 'residence',
  OCCU: 'occupation' };

// Bytes to text without the application: UTF-16 and UTF-8 by their byte-order marks, UTF-8 when the bytes
// are valid UTF-8, else Latin-1. ANSEL files read as Latin-1 only roughly (the page's decodeGedcomBytes
// reads them exactly): good enough for a count of lines, not for comparing their accented text.
export function decodeBytes(bytes) {
  const b = Buffer.from(bytes);
  if (b[0] === 0xFF && b[1] === 0xFE) return b.subarray(2).toString('utf16le');
  if (b[0] === 0xFE && b[1] === 0xFF) return Buffer.from(b.subarray(2)).swap16().toString('utf16le');
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(b).replace(/^\uFEFF/, '');
  } catch {
    return b.toString('latin1');
  }
}

// A value as read: pointers as written, other text with "@@" as "@" and every line trimmed.
function finishValue(raw) {
  const text = raw.trim();
  if (POINTER.test(text)) return text;
  return text.replace(/@@/g, '@').split('\n').map(s => s.trim()).join('\n').trim();
}

// The file's records: {tag, xref, value, children, line} with nodes {tag, value, children, line} below,
// CONC and CONT folded into the value they continue. `unreadable` counts the lines that are not GEDCOM
// lines (blank lines aside) or that stand before the first record.
export function readGedcom(text) {
  const records = [];
  const stack = [];
  let unreadable = 0;
  const lines = String(text || '').replace(/^\uFEFF/, '').split(/\r\n|\r|\n/);
  for (let i = 0; i < lines.length; i++) {
    const m = LINE.exec(lines[i]);
    if (!m) {
      if (lines[i].trim()) unreadable++;
      continue;
    }
    const level = Number(m[1]);
    const tag = m[3].toUpperCase();
    const raw = m[4] === undefined ? '' : m[4];
    while (stack.length && stack[stack.length - 1].level >= level) stack.pop();
    if (level === 0) {
      const record = { level, tag, xref: m[2] || null, raw, children: [], line: i + 1 };
      records.push(record);
      stack.push(record);
      continue;
    }
    const parent = stack[stack.length - 1];
    if (!parent) {
      unreadable++;
      continue;
    }
    if (tag === 'CONC' || tag === 'CONT') {
      parent.raw += (tag === 'CONT' ? '\n' : '') + raw;
      continue;
    }
    const node = { level, tag, raw, children: [], line: i + 1 };
    parent.children.push(node);
    stack.push(node);
  }
  const finish = node => {
    node.value = finishValue(node.raw);
    delete node.raw;
    node.children.forEach(finish);
  };
  records.forEach(finish);
  return { records, unreadable };
}

// Every node below a record, depth first, with the path of nodes from level 1 down to it.
function* walk(record) {
  const stack = record.children.map(n => [n, [n]]).reverse();
  while (stack.length) {
    const [node, path] = stack.pop();
    yield [node, path];
    for (let i = node.children.length - 1; i >= 0; i--) stack.push([node.children[i], [...path, node.children[i]]]);
  }
}

const isLink = (record, path) => path.length === 1 && LINKS[record.tag] && LINKS[record.tag].has(path[0].tag);
const pointerOf = value => (POINTER.test(value) ? value : null);

// Identities of people and families, and the parent-child pairs and couples between people.
function peopleAndFamilies(records) {
  const ids = new Map();
  const people = records.filter(r => r.tag === 'INDI');
  for (const r of people) if (r.xref && !ids.has(r.xref)) ids.set(r.xref, 'INDI ' + (ids.size + 1));
  const families = new Map();
  const familyOf = xref => {
    if (!families.has(xref)) families.set(xref, { parents: new Set(), children: new Set() });
    return families.get(xref);
  };
  for (const r of records.filter(r => r.tag === 'FAM' && r.xref)) {
    const f = familyOf(r.xref);
    for (const n of r.children) {
      const person = ids.get(pointerOf(n.value));
      if (!person) continue;
      if (n.tag === 'HUSB' || n.tag === 'WIFE') f.parents.add(person);
      else if (n.tag === 'CHIL') f.children.add(person);
    }
  }
  const familyXrefs = new Set(records.filter(r => r.tag === 'FAM' && r.xref).map(r => r.xref));
  for (const r of people) {
    const person = ids.get(r.xref);
    if (!person) continue;
    for (const n of r.children) {
      const fam = pointerOf(n.value);
      if (!fam || !familyXrefs.has(fam)) continue;
      if (n.tag === 'FAMS') familyOf(fam).parents.add(person);
      else if (n.tag === 'FAMC') familyOf(fam).children.add(person);
    }
  }
  const sorted = set => [...set].sort();
  const pairs = new Set(), couples = new Set();
  for (const [xref, f] of families) {
    const parents = sorted(f.parents);
    ids.set(xref, parents.length >= 2 ? `FAM of ${parents.join(' & ')}`
      : `FAM of ${parents.join('') || 'nobody'} with ${sorted(f.children).join(', ') || 'no children'}`);
    for (const p of parents) for (const c of f.children) pairs.add(`${p} > ${c}`);
    for (let i = 0; i < parents.length; i++)
      for (let j = i + 1; j < parents.length; j++) couples.add(`${parents[i]} & ${parents[j]}`);
  }
  return { ids, pairs, couples };
}

// A record's lines as text, pointers to people and families by identity and to other records by their tag:
// what two files can share before the other records are matched.
function contentLines(record, ids, tags) {
  const show = v => {
    const p = pointerOf(v);
    return p ? (ids.get(p) || (tags.has(p) ? '@' + tags.get(p) + '@' : 'missing')) : v;
  };
  const lines = [`0 ${record.tag} ${show(record.value)}`];
  for (const [node, path] of walk(record)) lines.push(`${path.length} ${node.tag} ${show(node.value)}`);
  return lines;
}

// Gives every record other than people and families an identity: in the original, its tag and its rank among
// the records of that tag (records with the same lines share one: nothing tells them apart); in the export,
// the identity of the original record it matches (the same lines, else the most lines in common), or a new
// one.
function otherRecords(original, exported) {
  const others = side => side.records.filter(r => !['HEAD', 'TRLR', 'INDI', 'FAM'].includes(r.tag));
  for (const side of [original, exported]) {
    const tags = new Map(side.records.filter(r => r.xref).map(r => [r.xref, r.tag]));
    for (const r of others(side)) r.content = contentLines(r, side.ids, tags);
  }
  const rank = {};
  const byContent = new Map();
  for (const r of others(original)) {
    const key = r.content.join('\n');
    const same = byContent.get(key);
    if (same) {
      r.identity = same.identity;
      continue;
    }
    rank[r.tag] = (rank[r.tag] || 0) + 1;
    r.identity = `${r.tag} ${rank[r.tag]}`;
    byContent.set(key, r);
  }
  const unmatched = [];
  for (const r of others(exported)) {
    const same = byContent.get(r.content.join('\n'));
    if (same) {
      r.identity = same.identity;
      same.matched = true;
    } else unmatched.push(r);
  }
  // Records changed on the way: each takes the unmatched original record of its tag with most lines in
  // common (more than half of the smaller one's), found through an index of the original's lines.
  const byLine = new Map();
  for (const o of byContent.values()) {
    if (o.matched) continue;
    o.distinct = new Set(o.content).size;
    for (const line of new Set(o.content)) {
      const key = o.tag + '\n' + line;
      if (!byLine.has(key)) byLine.set(key, []);
      byLine.get(key).push(o);
    }
  }
  let fresh = 0;
  for (const r of unmatched) {
    const score = new Map();
    const lines = new Set(r.content);
    for (const line of lines) {
      for (const o of byLine.get(r.tag + '\n' + line) || []) if (!o.matched) score.set(o, (score.get(o) || 0) + 1);
    }
    let best = null;
    for (const [o, n] of score) {
      if (2 * n > Math.min(lines.size, o.distinct) && (!best || n > score.get(best))) best = o;
    }
    if (best) {
      best.matched = true;
      r.identity = best.identity;
    } else r.identity = `new ${r.tag} ${++fresh}`;
  }
  for (const side of [original, exported]) {
    for (const r of others(side)) if (r.xref && !side.ids.has(r.xref)) side.ids.set(r.xref, r.identity);
  }
}

function identify(text) {
  const { records, unreadable } = readGedcom(text);
  const { ids, pairs, couples } = peopleAndFamilies(records);
  let loose = 0;
  for (const r of records) {
    if (r.tag === 'INDI' || r.tag === 'FAM') r.identity = ids.get(r.xref) || `${r.tag} without an id ${++loose}`;
  }
  return { records, unreadable, ids, pairs, couples };
}

// The kind of a fact: by its record and the tags of its path (empty for the record's level-0 line).
function kindOf(record, tags) {
  if (!tags.length) {
    if (record.tag === 'INDI' || record.tag === 'FAM') return 'records';
    return record.tag === 'SOUR' ? 'sources' : record.tag === 'NOTE' ? 'notes' : 'otherRecords';
  }
  if (record.tag === 'SOUR') return 'sources';
  if (record.tag === 'NOTE') return 'notes';
  if (record.tag !== 'INDI' && record.tag !== 'FAM') return 'otherRecords';
  const cited = tags.findIndex(t => t === 'SOUR' || t === 'NOTE');
  if (cited >= 0) return tags[cited] === 'SOUR' ? 'citations' : 'notes';
  if (tags[0] === 'NAME') return tags.length === 1 ? 'name' : 'nameParts';
  return BY_TAG[tags[0]] || (EVENTS.has(tags[0]) ? 'events' : 'other');
}

const SEP = '\u241F';

// The facts of a file as {lines, facts}: Maps from key to {count, kind, record, node} (the first occurrence,
// which `describe` turns into text for a reader).
function factsOf(side) {
  const lines = new Map(), facts = new Map();
  const show = v => {
    const p = pointerOf(v);
    return p ? side.ids.get(p) || 'missing' : v;
  };
  const add = (map, key, kind, record, node) => {
    const entry = map.get(key);
    if (entry) entry.count++;
    else map.set(key, { count: 1, kind, record, node, show });
  };
  const value = (record, path, i) => (i === 0 && path[0].tag === 'NAME' && record.tag === 'INDI'
    ? nameKey(path[0].value) : show(path[i].value));
  for (const record of side.records) {
    if (record.tag === 'HEAD' || record.tag === 'TRLR') continue;
    const id = record.identity;
    add(lines, id + SEP + record.tag + '=' + record.value, kindOf(record, []), record, record);
    for (const [node, path] of walk(record)) {
      if (isLink(record, path)) continue;
      const tags = path.map(n => n.tag);
      add(lines, id + SEP + path.map((n, i) => n.tag + '=' + value(record, path, i)).join(SEP), kindOf(record, tags),
        record, node);
      if (path.length !== 1) continue;
      const whole = [id, node.tag, value(record, path, 0), firstValue(node, 'DATE'), firstValue(node, 'PLAC')].join(SEP);
      add(facts, whole, kindOf(record, tags), record, node);
    }
  }
  return { lines, facts };
}

// A personal name by its parts: the given names, the surname between slashes, the suffix, each with its
// blanks collapsed. "Anna", "Anna //" and "Anna//" are all the given name Anna with no surname.
function nameKey(value) {
  const m = /^([^/]*)\/([^/]*)\/?(.*)$/s.exec(value);
  const squeeze = s => s.replace(/\s+/g, ' ').trim();
  return m ? `${squeeze(m[1])} /${squeeze(m[2])}/ ${squeeze(m[3])}` : `${squeeze(value)} // `;
}

const firstValue = (node, tag) => (node.children.find(c => c.tag === tag) || { value: '' }).value;

// A fact for a reader: its record (identity and cross-reference id), the original's line number and text.
function describe({ record, node, show }) {
  const value = node.value ? ' ' + show(node.value).split('\n')[0].slice(0, 60) : '';
  const where = record.xref ? `${record.identity} (${record.xref})` : record.identity;
  return `${where}, line ${node.line}: ${node.level} ${node.tag}${value}`;
}

// Counts the original's facts and those that come back in the export, by kind; the links as sets.
// Returns {rows: [{kind, label, lines, keptLines, facts, keptFacts, lost: [where, ...]}], links: [{label,
// count, kept, lost}], unreadable: {original, exported}, people: {original, exported}}.
export function countRetention(originalText, exportedText) {
  const original = identify(originalText);
  const exported = identify(exportedText);
  otherRecords(original, exported);
  const mine = factsOf(original), theirs = factsOf(exported);
  const rows = new Map(KINDS.map(([kind, label]) => [kind, { kind, label, lines: 0, keptLines: 0, facts: 0,
    keptFacts: 0, lost: [] }]));
  const tally = (map, other, count, kept) => {
    for (const [key, entry] of map) {
      const { count: n, kind } = entry;
      const back = Math.min(n, other.has(key) ? other.get(key).count : 0);
      for (const row of [rows.get(kind), rows.get('all')]) {
        row[count] += n;
        row[kept] += back;
      }
      if (count === 'lines' && back < n && rows.get(kind).lost.length < 3) rows.get(kind).lost.push(describe(entry));
    }
  };
  tally(mine.lines, theirs.lines, 'lines', 'keptLines');
  tally(mine.facts, theirs.facts, 'facts', 'keptFacts');
  const links = [['parent-child pairs', 'pairs'], ['couples', 'couples']].map(([label, key]) => {
    const lost = [...original[key]].filter(k => !exported[key].has(k));
    return { label, count: original[key].size, kept: original[key].size - lost.length, lost: lost.slice(0, 3) };
  });
  const people = side => side.records.filter(r => r.tag === 'INDI').length;
  return {
    rows: [...rows.values()],
    links,
    unreadable: { original: original.unreadable, exported: exported.unreadable },
    people: { original: people(original), exported: people(exported) },
  };
}

export const percent = (kept, count) => (count ? (100 * kept) / count : 100);
const pct = (kept, count) => (count ? `${percent(kept, count).toFixed(1)} %` : '-');

// The result as a text table, one kind per row, with up to three lost facts of each kind below it.
export function retentionTable(result) {
  const { people, unreadable } = result;
  const head = [`people: ${people.original} in the original, ${people.exported} in the export` +
    (unreadable.original || unreadable.exported ? `; lines that are not GEDCOM: ${unreadable.original} in the ` +
      `original, ${unreadable.exported} in the export` : '')];
  const out = [['kind of fact', 'lines', 'kept', 'level-1 facts', 'kept whole']];
  const notes = [];
  for (const r of result.rows) {
    if (!r.lines) continue;
    out.push([r.label, String(r.lines), pct(r.keptLines, r.lines), r.facts ? String(r.facts) : '-',
      pct(r.keptFacts, r.facts)]);
    for (const w of r.lost) notes.push(`  lost ${r.kind}: ${w}`);
  }
  for (const l of result.links) {
    out.push([`links: ${l.label}`, String(l.count), pct(l.kept, l.count), '', '']);
    for (const w of l.lost) notes.push(`  lost ${l.label}: ${w}`);
  }
  const widths = out[0].map((_, i) => Math.max(...out.map(row => row[i].length)));
  const text = out.map(row => row.map((cell, i) => (i ? cell.padStart(widths[i]) : cell.padEnd(widths[i])))
    .join('  ').trimEnd());
  return [...head, ...text, ...notes].join('\n');
}

// The share of the original's facts kept, over all lines and over the level-1 facts.
export function overall(result) {
  const all = result.rows[0];
  return { lines: percent(all.keptLines, all.lines), facts: percent(all.keptFacts, all.facts) };
}

// The same file as another writer might give it back: the people first in their order, every other record
// after them in reverse order, every record renumbered (@R1@, @R2@, ... in the new order), lines and line
// ends otherwise untouched, a byte-order mark kept in front. Works on text or on the bytes of an 8-bit or
// UTF-8 file read as Latin-1, so the encoding survives.
export function reshuffled(file) {
  const bom = /^(\uFEFF|\xEF\xBB\xBF)/.exec(file);
  const text = bom ? file.slice(bom[0].length) : file;
  const lines = text.split(/(?<=\r\n|\r(?!\n)|\n)/);
  const records = [];
  for (const line of lines) {
    if (/^\s*0[ \t]/.test(line) || !records.length) records.push([]);
    records[records.length - 1].push(line);
  }
  const tag = r => (LINE.exec(r[0].replace(/[\r\n]+$/, '')) || [])[3];
  const head = records.filter(r => tag(r) === 'HEAD'), trailer = records.filter(r => tag(r) === 'TRLR');
  const people = records.filter(r => tag(r) === 'INDI');
  const rest = records.filter(r => !['HEAD', 'TRLR', 'INDI'].includes(tag(r))).reverse();
  const order = [...head, ...people, ...rest, ...trailer];
  const names = new Map();
  for (const r of order) {
    const m = /^\s*0[ \t]+(@[^@]+@)/.exec(r[0]);
    if (m && !names.has(m[1])) names.set(m[1], `@R${names.size + 1}@`);
  }
  return (bom ? bom[0] : '') + order.flat().map(line => line
    .replace(/^(\s*0[ \t]+)(@[^@]+@)/, (all, lead, x) => lead + (names.get(x) || x))
    .replace(/^(\s*[1-9]\d*[ \t]+[A-Za-z0-9_]+[ \t]+)(@[^@#][^@]*@)(?=[ \t]*[\r\n]*$)/,
      (all, lead, x) => lead + (names.get(x) || x))).join('');
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  const fs = await import('node:fs');
  const [a, b] = process.argv.slice(2);
  if (!a || !b) {
    console.error('usage: node tests/gedcom/facts.mjs original.ged exported.ged');
    process.exit(2);
  }
  console.log(retentionTable(countRetention(decodeBytes(fs.readFileSync(a)), decodeBytes(fs.readFileSync(b)))));
}
