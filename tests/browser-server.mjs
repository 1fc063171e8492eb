// The Chromium that the test files of one `node --test` run share (started by shared-browser.mjs, never
// by hand): launches a browser server, writes its address to ENDPOINT_FILE, and closes the browser and
// removes its files once the test runner (RUNNER_PID) has ended or on SIGTERM.
//   node tests/browser-server.mjs RUNNER_PID ENDPOINT_FILE
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { CHROMIUM_ARGS } from './harness.mjs';

const [runner, endpointFile] = [Number(process.argv[2]), process.argv[3]];
const lockFile = endpointFile + '.lock';

// Chromium writes to ~/.config and ~/.cache even without a profile: keep that in a scratch folder.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'kinloom-browser-'));
process.env.XDG_CONFIG_HOME = path.join(scratch, 'xdg-config');
process.env.XDG_CACHE_HOME = path.join(scratch, 'xdg-cache');

let server = null;
let closing = false;

async function shutdown(code = 0) {
  if (closing) return;
  closing = true;
  if (server) await server.close().catch(() => {});
  for (const f of [endpointFile, lockFile]) fs.rmSync(f, { force: true });
  fs.rmSync(scratch, { recursive: true, force: true });
  process.exit(code);
}

const alive = pid => {
  try { process.kill(pid, 0); return true; } catch (e) { return e.code === 'EPERM'; }
};

process.on('SIGTERM', () => shutdown());
process.on('SIGINT', () => shutdown());
setInterval(() => { if (!alive(runner)) shutdown(); }, 250);

try {
  server = await chromium.launchServer({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  server.process().on('exit', () => shutdown(1));
  // Written whole and then renamed, so that a reader never sees half an address.
  fs.writeFileSync(endpointFile + '.tmp', JSON.stringify({ ws: server.wsEndpoint(), pid: process.pid }));
  fs.renameSync(endpointFile + '.tmp', endpointFile);
} catch (e) {
  console.error(`browser server: ${e.message}`);
  await shutdown(1);
}
