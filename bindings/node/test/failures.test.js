'use strict';
// Failures the library or the converter reports reach the caller as a
// TesselError with the code, the entry point and the files.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const tessel = require('..');
const { scratch, pipe } = require('./helpers');

// Runs first: the library keeps the first factory it gets for good.
test('without a converter factory, starting and uniting are refused', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  process.env.TESSEL_STANDIN_NO_FACTORY = '1';
  t.after(() => delete process.env.TESSEL_STANDIN_NO_FACTORY);
  await assert.rejects(tessel.convert(source, files.path('out.bin')), {
    name: 'TesselError', code: 100006, entryPoint: 'tessel_conv_raw', source, destination: files.path('out.bin'),
  });
  await assert.rejects(tessel.unite(source, source, files.path('both.bin')), {
    name: 'TesselError', code: -7, entryPoint: 'tessel_uniteStreams',
    source, secondSource: source, destination: files.path('both.bin'),
  });
});

test('a failed conversion or uniting names the job, its code and what it left at the output', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100000);
  const fifo = await pipe(t, files, 'fifo');
  // The stand-in's writes fail with its code 5, as on a full device; it
  // refuses a FIFO with its code 3 and leaves it alone.
  const full = () => {
    process.env.TESSEL_STANDIN_FULL_AFTER_BYTES = '0';
    t.after(() => delete process.env.TESSEL_STANDIN_FULL_AFTER_BYTES);
  };
  const cases = [
    ['full device', full, files.path('full.bin'), 5, -9, /no output was left behind at ".*full\.bin"$/],
    // Windows: a named pipe is refused by the binding, below.
    ...(process.platform === 'win32' ? [] : [['a FIFO', () => {}, fifo.path, 3, -8, /the output ".*fifo" is as it was$/]]),
  ];
  for (const [name, setUp, output, taskCode, uniteCode, left] of cases) {
    setUp();
    await assert.rejects(tessel.convert(source, output, {}, { overwrite: true }), (error) => {
      assert.equal(error.name, 'TesselError', name);
      assert.equal(error.code, taskCode, name);
      assert.equal(error.entryPoint, 'tessel_conv_getProgress_raw', name);
      assert.deepEqual([error.source, error.destination], [source, output], name);
      assert.match(error.message, /^converting ".*in\.bin" into ".*" failed: the conversion task of tessel_conv_raw ended with error code \d+ /, name);
      assert.match(error.message, left, name);
      return true;
    });
    await assert.rejects(tessel.unite(source, source, output, { overwrite: true }), (error) => {
      assert.equal(error.code, uniteCode, name);
      assert.equal(error.entryPoint, 'tessel_uniteStreams', name);
      assert.match(error.message, left, name);
      return true;
    });
    delete process.env.TESSEL_STANDIN_FULL_AFTER_BYTES;
  }
  if (process.platform === 'win32') {
    // Looking at a named pipe would connect to it: refused by its name.
    const refused = { name: 'TesselPathError', code: 'EINVAL', path: fifo.path, message: /names a device or a pipe/ };
    await assert.rejects(tessel.convert(source, fifo.path, {}, { overwrite: true }), { ...refused, role: 'destination' });
    await assert.rejects(tessel.unite(fifo.path, source, files.path('both.bin')), { ...refused, role: 'first input' });
    assert.equal(fifo.connections(), 0, 'nothing opened the pipe');
  }
});

test('the pass-through calls throw the converter\'s result other than 0', async (t) => {
  const files = scratch(t);
  const source = files.write('in.wav', 1000);
  assert.equal(tessel.saveFrameRaw(0, 10, 0.5), undefined);
  assert.throws(() => tessel.saveFrameRaw(0, -1, 0.5),
    { name: 'TesselError', code: 8, entryPoint: 'tessel_saveFrameRaw' });
  tessel.audioConvRaw(source, files.path('out-😀.wav'), 48000, 2);
  assert.deepEqual(fs.readFileSync(files.path('out-😀.wav')), fs.readFileSync(source));
  assert.throws(() => tessel.audioConvRaw(source, files.path('zero.wav'), 0, 2),
    { name: 'TesselError', code: 8, entryPoint: 'tessel_audioConvRaw', source });
});

test('a library that cannot be found names every place looked at', (t) => {
  const missing = path.join(scratch(t).dir, tessel.LIBRARY_NAME);
  assert.throws(() => new tessel.Library(missing),
    (error) => error.code === 'ERR_DLOPEN_FAILED' && error.message.includes(`${missing}: no such file`));

  const set = process.env.TESSEL_DUVU_LIBRARY;
  t.after(() => { process.env.TESSEL_DUVU_LIBRARY = set; });
  process.env.TESSEL_DUVU_LIBRARY = missing;
  assert.throws(() => new tessel.Library(),
    (error) => error.message.includes(`TESSEL_DUVU_LIBRARY: ${missing}: no such file`));
  // In a process of its own: one that has the library loaded finds it by name.
  const env = { ...process.env };
  delete env.TESSEL_DUVU_LIBRARY;
  const child = spawnSync(process.execPath, ['-e', 'require(process.argv[1]).load()', path.resolve(__dirname, '..')],
    { env, encoding: 'utf8' });
  assert.notEqual(child.status, 0);
  for (const place of ['no path given', 'TESSEL_DUVU_LIBRARY not set', 'beside the package', 'the system\'s loader']) {
    assert.ok(child.stderr.includes(place), `${place} not named in: ${child.stderr}`);
  }
  // No platform package here (as with npm install --omit=optional): named first, with the platform.
  const platform = `${process.platform}-${process.arch}`;
  assert.match(child.stderr, new RegExp(`Error: cannot load ${tessel.LIBRARY_NAME}: (the platform package ` +
    `@tessel-duvu/${platform} \\(the library for ${platform}\\) is not installed|there is no platform package ` +
    `for ${platform})[^;]*; looked at: no path given`));
});

test('in an install tree, the binding looks at the tree\'s lib/ and asks for no platform package', (t) => {
  const { installTreeLibDir } = require('../lib/library');
  const cases = [
    // [the package's folder, the tree's lib/ or null]
    [path.join('/opt', 'td', 'share', 'tessel-duvu', 'node'), path.join('/opt', 'td', 'lib')],
    [path.join('/opt', 'td', 'share', 'other', 'node'), null],
    [path.join('/opt', 'td', 'lib', 'tessel-duvu', 'node'), null],
    [path.join('/app', 'node_modules', 'tessel-duvu'), null],
  ];
  for (const [packageDir, lib] of cases) assert.equal(installTreeLibDir(packageDir), lib, packageDir);

  // A copy of the package in a tree whose lib/ has no library: that place
  // is named, and no platform package is asked for.
  const files = scratch(t);
  const node = files.path(path.join('share', 'tessel-duvu', 'node'));
  fs.mkdirSync(node, { recursive: true });
  fs.cpSync(path.resolve(__dirname, '..', 'lib'), path.join(node, 'lib'), { recursive: true });
  fs.copyFileSync(path.resolve(__dirname, '..', 'package.json'), path.join(node, 'package.json'));
  const env = { ...process.env };
  delete env.TESSEL_DUVU_LIBRARY;
  const child = spawnSync(process.execPath, ['-e', 'require(process.argv[1]).load()', node], { env, encoding: 'utf8' });
  assert.notEqual(child.status, 0);
  assert.ok(child.stderr.includes(`the install tree: ${path.join(files.path('lib'), tessel.LIBRARY_SONAME)}: no such file`),
    child.stderr);
  assert.doesNotMatch(child.stderr, /platform package/);
});

test('a Node.js older than the engines floor is named in one line before anything else fails', (t) => {
  // The check of lib/index.js, run with the version this process reports lowered.
  const floor = Number(/[0-9]+/.exec(require('../package.json').engines.node)[0]);
  const code = `Object.defineProperty(process.versions, 'node', { value: '${floor - 6}.22.12' });
    require(process.argv[1]);`;
  const child = spawnSync(process.execPath, ['-e', code, path.resolve(__dirname, '..')], { encoding: 'utf8' });
  assert.notEqual(child.status, 0);
  assert.match(child.stderr, new RegExp(`Error: tessel-duvu needs Node.js ${floor} or later; this is Node.js ${floor - 6}\\.22\\.12\r?\n`));
  const now = spawnSync(process.execPath, ['-e', 'require(process.argv[1])', path.resolve(__dirname, '..')], { encoding: 'utf8' });
  assert.equal(now.status, 0, now.stderr);
});

test('on Windows, the DLLs that tessel-duvu.dll needs and that are nowhere to be found are named', (t) => {
  const { missingWindowsDlls } = require('../lib/library');
  const files = scratch(t);
  const [folder, onPath, working] = ['dll', 'on-path', 'working'].map((name) => {
    fs.mkdirSync(files.path(name));
    return files.path(name);
  });
  const put = (dir, name) => fs.writeFileSync(path.join(dir, name), '');
  put(folder, 'tessel-duvu.dll');
  const library = path.join(folder, 'tessel-duvu.dll');
  const cases = [
    // [what is where, the DLLs missing]
    [[], ['tessel.dll', 'plinth.dll']],
    [[[onPath, 'tessel.dll'], [working, 'plinth.dll']], []],
    // One runtime DLL shipped beside it: the others are needed too.
    [[[folder, 'libstdc++-6.dll'], [folder, 'tessel.dll'], [onPath, 'plinth.dll']],
      ['libwinpthread-1.dll', 'libgcc_s_dw2-1.dll']],
  ];
  // What the process has loaded already is not needed again.
  assert.deepEqual(missingWindowsDlls(library, { PATH: onPath }, working, new Map([['plinth.dll', {}]])), ['tessel.dll']);
  for (const [present, missing] of cases) {
    for (const dir of [folder, onPath, working]) {
      for (const name of fs.readdirSync(dir)) if (name !== 'tessel-duvu.dll') fs.rmSync(path.join(dir, name));
    }
    for (const [dir, name] of present) put(dir, name);
    assert.deepEqual(missingWindowsDlls(library, { PATH: `${files.path('none')};${onPath}` }, working, new Map()),
      missing, JSON.stringify(present));
  }
});

test('the library\'s negative task codes are failures', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  const { fn } = require('../lib/library').loadLibrary();
  const { startConversion } = require('../lib/conversion');
  for (const code of [tessel.codes.E_TASK_NO_TRANSCODER, tessel.codes.E_TASK_FAILED]) {
    // A query that reports the end (100 %) with the code.
    const ended = {
      ...fn,
      getProgress(id, percent, errorCode) {
        [percent[0], errorCode[0]] = [100, code];
        return tessel.codes.OK;
      },
    };
    const task = startConversion(ended, source, files.path(`out${code}.bin`));
    try {
      await assert.rejects(task.wait({ pollMs: 5 }), { name: 'TesselError', code, message: new RegExp(`error code ${code} \\(`) });
    } finally {
      task.close();
    }
  }
  // The library's own -9: the converter's progress query throws.
  process.env.TESSEL_STANDIN_THROW_IN = 'getProgress';
  t.after(() => delete process.env.TESSEL_STANDIN_THROW_IN);
  await assert.rejects(tessel.convert(source, files.path('thrown.bin')), { name: 'TesselError', code: tessel.codes.E_TASK_FAILED });
});
