// One Chromium for all the test files of a `node --test` run. The runner starts every file as a process
// of its own, so the first file that needs a browser starts tests/browser-server.mjs (detached; it ends
// with the runner) and every file connects to it and works in contexts of its own. Outside the runner, or
// with KINLOOM_SHARED_BROWSER=0, a process launches a browser for itself; so it does when the shared one
// cannot be started or reached.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const SERVER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'browser-server.mjs');
const START_TIMEOUT = 20000;

let held = null;   // {browser: promise of the Browser, users: number}

// The browser of this process, connected or launched on first use; `args` are Chromium's flags.
export async function acquireBrowser(args) {
  if (held && held.users === 0) {
    const browser = await held.browser.catch(() => null);
    if (!browser || !browser.isConnected()) held = null;
  }
  if (!held) held = { browser: openBrowser(args), users: 0 };
  held.users++;
  try {
    return await held.browser;
  } catch (e) {
    held = null;
    throw e;
  }
}

// Gives the browser back; the last user disconnects from the shared one (or closes its own).
export async function releaseBrowser() {
  if (!held || --held.users > 0) return;
  const pending = held.browser;
  held = null;
  const browser = await pending.catch(() => null);
  if (browser) await browser.close().catch(() => {});
}

export const sharingBrowser = () =>
  !!process.env.NODE_TEST_CONTEXT && process.env.KINLOOM_SHARED_BROWSER !== '0';

async function openBrowser(args) {
  if (sharingBrowser()) {
    try {
      return await connectShared();
    } catch (e) {
      process.emitWarning(`shared browser unavailable, launching one for this file: ${e.message}`);
    }
  }
  return chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
}

// The runner is this process's parent: its pid names the server of this run.
function endpointFile() {
  return path.join(os.tmpdir(), `kinloom-browser-${os.userInfo().uid}-${process.ppid}.json`);
}

function readEndpoint(file) {
  try {
    return JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch {
    return null;
  }
}

async function connectShared() {
  const file = endpointFile();
  let server = null;
  let ended = false;
  const deadline = Date.now() + START_TIMEOUT;
  for (;;) {
    const endpoint = readEndpoint(file);
    if (endpoint) return chromium.connect(endpoint.ws, { timeout: START_TIMEOUT });
    if (!server) server = startServer(file, () => { ended = true; });
    if (ended) throw new Error('the browser server ended before it was ready');
    if (Date.now() > deadline) throw new Error(`no browser server address in ${file}`);
    await new Promise(done => setTimeout(done, 40));
  }
}

// Starts the server unless another file of the run has (the lock file says so); returns a truthy value.
function startServer(file, onEnd) {
  try {
    fs.closeSync(fs.openSync(file + '.lock', 'wx'));
  } catch {
    return 'started by another file';
  }
  const child = spawn(process.execPath, [SERVER, String(process.ppid), file], { detached: true, stdio: 'ignore' });
  child.on('exit', onEnd);
  child.on('error', onEnd);
  child.unref();
  return child;
}
