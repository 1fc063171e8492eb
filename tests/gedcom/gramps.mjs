// Gramps as the reference reader of the round-trip checks: runs its command line on a GEDCOM file (import
// into a new family tree of a throwaway home folder, then Gramps' own GEDCOM export), reads the messages of
// its import report, and reads its export back into multisets of what Gramps understood of the family,
// keyed by names, since Gramps renumbers every record.
//
//   const run = await gramps(bytes);            {messages, exported, output}
//   newMessages(original.messages, export.messages)   messages only the second file caused
//   compareReadings(reading(a.exported), reading(b.exported))   differences by kind
import { execFileSync, spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { decodeBytes, readGedcom } from './facts.mjs';

export const GRAMPS = process.env.GRAMPS || 'gramps';

// Gramps' results for files that never change (the originals), by the file's hash and Gramps' version.
// `make clean` empties it with the rest of build/.
const CACHE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'build', 'gramps-cache');

let version;

// The installed Gramps package's version, or null when it cannot be told (nothing is cached then).
function grampsVersion() {
  if (version === undefined) {
    try {
      version = execFileSync('dpkg-query', ['-W', '-f=${Version}', 'gramps'], { encoding: 'utf8' }).trim() || null;
    } catch {
      version = null;
    }
  }
  return version;
}

// Runs async tasks with at most `n` at a time: Gramps is slow, and the machine is shared.
export function limit(n) {
  let running = 0;
  const waiting = [];
  const next = () => {
    if (running >= n || !waiting.length) return;
    running++;
    const { task, done, fail } = waiting.shift();
    task().then(done, fail).finally(() => {
      running--;
      next();
    });
  };
  return task => new Promise((done, fail) => {
    waiting.push({ task, done, fail });
    next();
  });
}

// Imports the file's bytes into a new Gramps family tree and exports that tree as GEDCOM, in one call of
// the command line with a home folder of its own (removed afterwards). English messages, whatever the
// machine's locale. Returns {messages, exported (text, null when Gramps wrote none), output, code}. With
// `cache`, a successful run is kept in build/gramps-cache and given back for the same bytes.
export async function gramps(bytes, { cache = false } = {}) {
  const key = cache && grampsVersion() &&
    crypto.createHash('sha256').update(grampsVersion()).update('\0').update(bytes).digest('hex');
  const file = key && path.join(CACHE, key + '.json');
  const xrefs = recordIds(bytes);
  if (file && fs.existsSync(file)) {
    const { code, output, exported } = JSON.parse(fs.readFileSync(file, 'utf8'));
    return { code, output, messages: reportMessages(output, xrefs), exported };
  }
  const run = await runGramps(bytes, xrefs);
  if (file && run.code === 0 && run.messages && run.exported !== null) {
    fs.mkdirSync(CACHE, { recursive: true });
    fs.writeFileSync(file, JSON.stringify({ code: run.code, output: run.output, exported: run.exported }));
  }
  return run;
}

// The cross-reference ids of a file's records, without their @ signs.
function recordIds(bytes) {
  return new Set(readGedcom(decodeBytes(bytes)).records.filter(r => r.xref).map(r => r.xref.slice(1, -1)));
}

async function runGramps(bytes, xrefs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kinloom-gramps-'));
  try {
    const input = path.join(dir, 'input.ged');
    const output = path.join(dir, 'output.ged');
    fs.writeFileSync(input, bytes);
    const env = { ...process.env, HOME: dir, GRAMPSHOME: dir, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', LANGUAGE: 'en' };
    const { code, text } = await new Promise((done, fail) => {
      const child = spawn(GRAMPS, ['-y', '-C', 'roundtrip', '-i', input, '-e', output],
        { env, cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] });
      const chunks = [];
      child.stdout.on('data', c => chunks.push(c));
      child.stderr.on('data', c => chunks.push(c));
      child.on('error', fail);
      child.on('close', code => done({ code, text: Buffer.concat(chunks).toString('utf8') }));
    });
    const exported = fs.existsSync(output) ? fs.readFileSync(output, 'utf8') : null;
    return { code, output: text, messages: reportMessages(text, xrefs), exported };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Gramps' report lists one message per problem: the problem padded to 65 characters, then "   Line N: " and
// the line (level, tag, value with CONC and CONT applied, continued on lines indented by 87 blanks), or the
// raw line after more blanks, or a message of its own ("Error: family ..."). Returns {kind, text, raw} with
// cross-reference ids (with their @ signs, or without them as Gramps shows some: those of `xrefs`), Gramps
// ids and numbers out of the way, so that the same problem in a renumbered file gives the same message.
// Null when the output holds no report (Gramps failed before it).
export function reportMessages(output, xrefs = new Set()) {
  const start = output.indexOf('GEDCOM import report: ');
  if (start < 0) return null;
  let body = output.slice(start + 'GEDCOM import report: '.length);
  const end = body.search(/\n(Exporting: file |Cleaning up\.)/);
  if (end >= 0) body = body.slice(0, end);
  body = body.replace(/^(No|\d+) errors detected ?/, '');
  const entries = [];
  for (const line of body.split('\n')) {
    if (!line.trim()) continue;
    if (/^ {20}/.test(line) && entries.length) entries[entries.length - 1] += '\n' + line.trim();
    else entries.push(line);
  }
  const pointers = s => s.replace(/@[^@\s]+@/g, '@…@').split(' ').map(w => (xrefs.has(w) ? '@…@' : w)).join(' ');
  return entries.map(entry => {
    const raw = entry.replace(/\n/g, ' ').replace(/\s+/g, ' ').trim();
    const numbered = /^(.{65})   Line +\d+: ([\s\S]*)$/.exec(entry);
    if (numbered) return { kind: numbered[1].trim(), text: pointers(numbered[2].trim()), raw };
    const line = /^(.{65}) {3,}(\S[\s\S]*)$/.exec(entry);
    if (line) return { kind: line[1].trim(), text: pointers(line[2].trim()), raw };
    return { kind: pointers(entry.trim()).replace(/'[^']*'/g, "'…'").replace(/\d+/g, '#'), text: '', raw };
  });
}

const messageKey = m => (m.text ? `${m.kind}: ${m.text}` : m.kind);

// The messages of `theirs` beyond those of `mine`, compared as multisets of their normalised text.
export function newMessages(mine, theirs) {
  const left = new Map();
  for (const m of mine) left.set(messageKey(m), (left.get(messageKey(m)) || 0) + 1);
  const extra = [];
  for (const m of theirs) {
    const key = messageKey(m);
    if (left.get(key)) left.set(key, left.get(key) - 1);
    else extra.push(m);
  }
  return extra;
}

// Messages as text: each normalised message with its count, the most frequent first, and an example of
// it as Gramps wrote it.
export function messagesText(messages, few = 8) {
  const groups = new Map();
  for (const m of messages) {
    const key = messageKey(m);
    if (!groups.has(key)) groups.set(key, { n: 0, example: m.raw });
    groups.get(key).n++;
  }
  const short = s => (s.length > 200 ? s.slice(0, 200) + '…' : s);
  return [...groups].sort((a, b) => b[1].n - a[1].n).slice(0, few)
    .map(([key, { n, example }]) => `  ${n} × ${short(key.replace(/\n/g, '⏎'))}\n      e.g. ${short(example)}`)
    .join('\n');
}

const EVENTS = new Set(['BIRT', 'CHR', 'DEAT', 'BURI', 'CREM', 'ADOP', 'BAPM', 'BARM', 'BASM', 'BLES', 'CHRA',
  'CONF', 'FCOM', 'ORDN', 'NATU', 'EMIG', 'IMMI', 'CENS', 'PROB', 'WILL', 'GRAD', 'RETI', 'EVEN', 'ANUL', 'DIV',
  'DIVF', 'ENGA', 'MARB', 'MARC', 'MARR', 'MARL', 'MARS', 'CAST', 'DSCR', 'EDUC', 'IDNO', 'NATI', 'NCHI', 'NMR',
  'OCCU', 'PROP', 'RELI', 'RESI', 'SSN', 'TITL', 'FACT']);

// Notes that Gramps writes of its own: the lines it skipped, and the missing records it made up.
const MADE_UP = /^Objects referenced by this note were missing in a file imported on /;
const GRAMPS_NOTE = /^Records not imported into /;

const child = (node, tag) => (node.children.find(c => c.tag === tag) || { value: '' }).value;

const squeeze = s => s.normalize('NFC').replace(/\s+/g, ' ').trim();

// "Given /Surname/ suffix" with blanks collapsed, from a NAME line's value: how the name is split.
function splitName(value) {
  const m = /^([^/]*)\/([^/]*)\/?(.*)$/s.exec(value);
  return (m ? `${squeeze(m[1])} /${squeeze(m[2])}/ ${squeeze(m[3])}` : `${squeeze(value)} //`).trim();
}

// The words of a NAME line's value, without the slashes and commas that split it into given names, surname
// and suffix: a person's name wherever the split does not matter.
const nameWords = value => squeeze(value.replace(/[/,]/g, ' ')) || '(empty name)';

// What Gramps understood of a family tree, from its own GEDCOM export: multisets (Maps from text to count)
// of people, families, parent-child pairs, couples, names, events (with date and place) and notes, every
// person named by the words of the first of their names (how it is split into given names and surname is
// compared in `names`) and every family by its father and mother. The change date
// (CHAN) is left out: Gramps stamps a record without one with the time of the import. So are the people
// and families Gramps made up for pointers to records missing from the file: a pointer to nothing is not
// part of the family.
export function reading(text) {
  const { records } = readGedcom(text);
  const byXref = new Map(records.filter(r => r.xref).map(r => [r.xref, r]));
  const noteText = node => {
    const target = byXref.get(node.value);
    return target && target.tag === 'NOTE' ? target.value : node.value;
  };
  // A record Gramps made up carries its note and nothing of a family's own; a real record that a pointer
  // reached before it (Gramps notes it the same way) keeps its names and members.
  const madeUp = r => r.children.some(c => c.tag === 'NOTE' && MADE_UP.test(noteText(c))) &&
    !r.children.some(c => ['NAME', 'HUSB', 'WIFE', 'CHIL'].includes(c.tag) && c.value.trim());
  const people = records.filter(r => r.tag === 'INDI' && !madeUp(r));
  const families = records.filter(r => r.tag === 'FAM' && !madeUp(r));
  const person = new Map(), family = new Map();
  for (const r of people) {
    const name = r.children.find(c => c.tag === 'NAME');
    person.set(r.xref, name ? nameWords(name.value) : '(no name)');
  }
  const member = (r, tag) => r.children.find(c => c.tag === tag && person.has(c.value));
  for (const r of families) {
    const role = tag => (member(r, tag) ? person.get(member(r, tag).value) : '-');
    family.set(r.xref, `${role('HUSB')} + ${role('WIFE')}`);
  }
  const sets = { people: new Map(), families: new Map(), pairs: new Map(), couples: new Map(), names: new Map(),
    events: new Map(), notes: new Map() };
  const add = (kind, key) => sets[kind].set(key.normalize('NFC'), (sets[kind].get(key.normalize('NFC')) || 0) + 1);
  const facts = (owner, r) => {
    const stack = r.children.map(n => [n, n.tag]);
    while (stack.length) {
      const [node, where] = stack.pop();
      if (node.tag === 'NOTE') {
        const text = noteText(node);
        if (!GRAMPS_NOTE.test(text) && !MADE_UP.test(text)) add('notes', `${owner}, ${where}: ${text}`);
        continue;
      }
      if (node.tag === 'CHAN') continue;
      for (const c of node.children) stack.push([c, `${where} ${c.tag}`]);
      const dated = node.children.some(c => c.tag === 'DATE' || c.tag === 'PLAC');
      if (where !== node.tag || !(EVENTS.has(node.tag) || dated)) continue;
      const type = child(node, 'TYPE');
      // A value that is a cross-reference (Gramps keeps those of tags it does not know as text) is
      // renumbered with the file.
      const value = /^@[^@]+@$/.test(node.value) ? '@…@' : node.value;
      add('events', `${owner}: ${node.tag}${type ? ` (${type})` : ''}${value ? ' ' + value : ''}` +
        `, date ${child(node, 'DATE') || '-'}, place ${child(node, 'PLAC') || '-'}`);
    }
  };
  for (const r of people) {
    const me = person.get(r.xref);
    add('people', me);
    for (const n of r.children.filter(c => c.tag === 'NAME')) {
      const type = child(n, 'TYPE');
      add('names', `${me}: ${splitName(n.value)}${type ? ` (${type})` : ''}`);
    }
    facts(me, r);
  }
  for (const r of families) {
    const us = family.get(r.xref);
    add('families', us);
    const husb = member(r, 'HUSB'), wife = member(r, 'WIFE');
    if (husb && wife) add('couples', us);
    for (const c of r.children.filter(c => c.tag === 'CHIL' && person.has(c.value))) {
      const kid = person.get(c.value);
      const kidRecord = byXref.get(c.value);
      const famc = kidRecord && kidRecord.children.find(f => f.tag === 'FAMC' && f.value === r.xref);
      const pedi = famc ? child(famc, 'PEDI') : '';
      const how = pedi && pedi.toLowerCase() !== 'birth' ? ` (${pedi})` : '';
      for (const [role, node] of [['father', husb], ['mother', wife]]) {
        if (node) add('pairs', `${person.get(node.value)} is the ${role} of ${kid}${how}`);
      }
    }
    facts(us, r);
  }
  return sets;
}

export const READING_KINDS = ['people', 'families', 'pairs', 'couples', 'names', 'events', 'notes'];

// The differences between two readings, by kind: {kind, missing: [...], extra: [...]} for each kind that
// differs (missing: in the first reading only; extra: in the second only), as text with counts.
export function compareReadings(mine, theirs) {
  const out = [];
  for (const kind of READING_KINDS) {
    const missing = [], extra = [];
    for (const [key, n] of mine[kind]) {
      const m = theirs[kind].get(key) || 0;
      if (m < n) missing.push(n - m > 1 ? `${key} (${n - m} times)` : key);
    }
    for (const [key, n] of theirs[kind]) {
      const m = mine[kind].get(key) || 0;
      if (n > m) extra.push(n - m > 1 ? `${key} (${n - m} times)` : key);
    }
    if (missing.length || extra.length) out.push({ kind, missing, extra });
  }
  return out;
}

// Differences as text: per kind, the counts and the first few of each side (long notes cut short).
export function differencesText(differences, few = 5) {
  const short = k => (k.length > 160 ? k.slice(0, 160) + '…' : k).replace(/\n/g, '⏎');
  return differences.map(({ kind, missing, extra }) => [
    `${kind}: ${missing.length} missing, ${extra.length} extra`,
    ...missing.slice(0, few).map(k => `  missing: ${short(k)}`),
    ...extra.slice(0, few).map(k => `  extra:   ${short(k)}`),
  ].join('\n')).join('\n');
}
