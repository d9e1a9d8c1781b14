'use strict';
// The binding says which converter and logging service it runs with.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const tessel = require('..');

test('the converter and logging service are named by path, the stand-ins as such', () => {
  const info = tessel.converter();
  assert.equal(info.isStandin, true);
  const windows = process.platform === 'win32';
  assert.match(info.tessel.path, windows ? /\\tessel\.dll$/i : /\/libtessel\.so$/);
  assert.match(info.tessel.standin, /^tessel-duvu \S+ stand-in converter: copies bytes, converts nothing$/);
  assert.match(info.plinth.path, windows ? /\\plinth\.dll$/i : /\/libplinth\.so$/);
  assert.match(info.plinth.standin, /stand-in logging service/);
  for (const file of [info.tessel.path, info.plinth.path]) assert.ok(fs.statSync(file).isFile(), file);
  assert.deepEqual(new tessel.Library(process.env.TESSEL_DUVU_LIBRARY).converter, info);
});

test('the runtime name alone, libtessel-duvu.so.0 on the loader path, serves', {
  skip: process.platform === 'win32' && 'the runtime name is Linux\'s; on Windows the DLL has one name, tessel-duvu.dll, which every other test loads',
}, (t) => {
  const { spawnSync } = require('node:child_process');
  const path = require('node:path');
  const { scratch } = require('./helpers');
  const files = scratch(t);
  fs.symlinkSync(process.env.TESSEL_DUVU_LIBRARY, files.path(tessel.LIBRARY_SONAME));
  // The link's folder is the library's $ORIGIN: the stand-ins come from the loader path too.
  const standins = path.join(path.dirname(process.env.TESSEL_DUVU_LIBRARY), 'standins');
  const env = { ...process.env, LD_LIBRARY_PATH: `${files.dir}:${standins}` };
  delete env.TESSEL_DUVU_LIBRARY;
  const child = spawnSync(process.execPath, ['-e', 'const t = require(process.argv[1]); t.saveFrameRaw(0, 0, 0); console.log(t.load().path)',
    path.resolve(__dirname, '..')], { env, encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  assert.equal(child.stdout.trim(), tessel.LIBRARY_SONAME);
  assert.match(tessel.LIBRARY_SONAME, /^libtessel-duvu\.so\.\d+$/);
});

test('koffi\'s range stops below 3.5, whose ia32 calls with a double after two int32 arrive mangled', () => {
  const path = require('node:path');
  const packageJson = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
  const lock = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package-lock.json'), 'utf8'));
  const range = packageJson.dependencies.koffi;
  assert.match(range, /^~3\.3\.\d+$/, 'the range admits the 3.3 line only (the versions the suites run: the lock\'s and the newest in range)');
  assert.equal(lock.packages[''].dependencies.koffi, range, 'the lock file records the same range');
  assert.ok(lock.packages['node_modules/koffi'].version.startsWith('3.3.'), 'the locked koffi is in the range');
});
