// The version resource of each program, read back twice: from the file's bytes (every node, so that no
// string is missing or extra) and under wine through version.dll, as Properties > Details, Task Manager
// and Installed apps read it. The installed files carry it too, with the version the entry registers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { versionResource, resources } from './lib/pe.mjs';
import { built, place, registryValues, removeInstallation, run, user, versionInfo, winPath } from './lib/wine.mjs';

const VERSION = '0.9.0-preview.2';
const NUMBERS = '0.9.0.2';
const VS_FF_PRERELEASE = 0x2, VOS_NT_WINDOWS32 = 0x40004, VFT_APP = 0x1;
const US_ENGLISH_UTF16 = '040904b0';

const PROGRAMS = [
  { file: built.launcher, name: 'Kinloom', description: 'Kinloom launcher' },
  { file: built.uninstaller, name: 'Uninstall_Kinloom', description: 'Kinloom uninstaller' },
  { file: built.setup, name: 'KinloomSetup', description: 'Kinloom setup' },
];

const strings = ({ name, description }) => ({
  CompanyName: 'Pellinwood',
  FileDescription: description,
  FileVersion: VERSION,
  InternalName: name,
  LegalCopyright: 'Copyright \u00a9 2026 Pellinwood',
  OriginalFilename: `${name}.exe`,
  ProductName: 'Kinloom',
  ProductVersion: VERSION,
});

// As version.dll reports it: numbers, the flags that the mask lets through, and the strings.
const expectedRead = (program) => ({
  file: NUMBERS, product: NUMBERS, flags: VS_FF_PRERELEASE, os: VOS_NT_WINDOWS32, type: VFT_APP,
  translations: [US_ENGLISH_UTF16], strings: { [US_ENGLISH_UTF16]: strings(program) },
});

const read = versionInfo(PROGRAMS.map((p) => winPath(p.file)));

PROGRAMS.forEach((program, i) => {
  test(`${program.name}.exe carries its version resource, read from its bytes`, () => {
    assert.equal(path.basename(program.file), `${program.name}.exe`, 'the original file name is the built one');
    const found = versionResource(resources(fs.readFileSync(program.file)));
    assert.deepEqual(found, {
      fixed: { file: NUMBERS, product: NUMBERS, flagsMask: 0x3f, flags: VS_FF_PRERELEASE, os: VOS_NT_WINDOWS32, type: VFT_APP, subtype: 0 },
      translations: [US_ENGLISH_UTF16],
      strings: { [US_ENGLISH_UTF16]: strings(program) },
    });
  });

  test(`${program.name}.exe: version.dll reads every string and the numeric version`, () => {
    assert.deepEqual(read[i], expectedRead(program));
  });
});

test('the installed programs show the version that the uninstall entry registers', () => {
  removeInstallation();
  const setup = place(built.setup, path.join(user.localAppData, '../../Downloads/KinloomSetup.exe'));
  assert.equal(run(setup, { commandLine: `"${setup}" /quiet` }).code, 0);
  const installed = PROGRAMS.slice(0, 2).map((p) => winPath(path.join(user.installDir, `${p.name}.exe`)));
  const [launcher, uninstaller] = versionInfo(installed);
  assert.deepEqual([launcher, uninstaller], [expectedRead(PROGRAMS[0]), expectedRead(PROGRAMS[1])]);
  const registered = registryValues().find((v) => v.name === 'DisplayVersion').data;
  assert.equal(registered, launcher.strings[US_ENGLISH_UTF16].ProductVersion);
  removeInstallation();
});
