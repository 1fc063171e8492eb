// `make run` opens the document in a Chromium window: on a virtual display (Xvfb), as the user this runs
// as (root on build machines and in containers, where the sandbox has to be off), with a profile folder of
// its own; without a display it says where the files are instead of failing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// A virtual display: {display, stop}.
async function virtualDisplay() {
  const xvfb = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'pipe', 'ignore'] });
  const number = await new Promise((done, fail) => {
    let out = '';
    xvfb.stdout.on('data', d => { out += d; if (out.includes('\n')) done(out.trim()); });
    xvfb.on('exit', code => fail(new Error('Xvfb ended: ' + code)));
  });
  return { display: ':' + number, stop: () => xvfb.kill() };
}

// The names of the windows on a display whose title holds `name`.
function windowsNamed(display, name) {
  try {
    const ids = execFileSync('xdotool', ['search', '--name', name], { env: { ...process.env, DISPLAY: display } })
      .toString().trim().split('\n').filter(Boolean);
    return ids.map(id => execFileSync('xdotool', ['getwindowname', id], { env: { ...process.env, DISPLAY: display } })
      .toString().trim());
  } catch {
    return [];
  }
}

test('make run opens Kinloom in a window on the display, as root too', async () => {
  const screen = await virtualDisplay();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kinloom-run-'));
  const run = spawn('make', ['-s', 'run'], { cwd: ROOT, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: screen.display, KINLOOM_PROFILE: profile } });
  let out = '';
  run.stdout.on('data', d => { out += d; });
  run.stderr.on('data', d => { out += d; });
  let ended = null;
  run.on('exit', code => { ended = code; });
  try {
    let names = [];
    for (let i = 0; i < 240 && !names.length && ended === null; i++) {
      await new Promise(done => setTimeout(done, 500));
      names = windowsNamed(screen.display, 'Kinloom');
    }
    assert.equal(ended, null, 'the browser is still open: ' + out);
    assert.ok(names.some(n => /Kinloom/.test(n)), 'a Kinloom window: ' + out);
    assert.doesNotMatch(out, /Running as root without --no-sandbox/);
    if (process.getuid() === 0) assert.match(out, /Running as root: Chromium's sandbox is turned off for this window/);
    else assert.doesNotMatch(out, /sandbox is turned off/);
    assert.ok(fs.readdirSync(profile).length > 0, 'the profile folder is used');
  } finally {
    try { process.kill(-run.pid, 'SIGTERM'); } catch {}
    await new Promise(done => (ended === null ? run.on('exit', done) : done()));
    screen.stop();
    fs.rmSync(profile, { recursive: true, force: true });
  }
});

test('without a display, run says where the document is and succeeds', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const out = execFileSync(path.join(ROOT, 'tools/run.sh'), { env }).toString();
  assert.match(out, /^No display to open a window on\./);
  assert.match(out, new RegExp('document: +' + path.join(ROOT, 'dist/Kinloom.html').replace(/[.]/g, '\\.')));
});
