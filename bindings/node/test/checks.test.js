'use strict';
// A person's mistakes are refused before the library is called, with one
// line naming the member or the file and the reason; nothing is written.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { inspect } = require('node:util');
const tessel = require('..');
const { argumentDocument } = require('../lib/arguments');
const { scratch } = require('./helpers');

test('members: unknown names and values that are no 64-bit integer are refused, named', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  const cases = [
    [{ VideoWidht: 1920 }, { code: 'ERR_INVALID_ARG_VALUE', message: /unknown argument member: VideoWidht / }],
    [{ Foo: 1, audiobitrate: 2 }, { code: 'ERR_INVALID_ARG_VALUE', message: /members: Foo, audiobitrate / }],
    [{ VideoWidth: '1920' }, { name: 'TypeError', message: /member VideoWidth .* got string "1920"/ }],
    [{ VideoFrameRate: 29.97 }, { name: 'TypeError', message: /member VideoFrameRate .* got number 29\.97/ }],
    [{ AcceleratorActivated: true }, { name: 'TypeError', message: /member AcceleratorActivated/ }],
    [{ AudioId: null }, { name: 'TypeError', message: /member AudioId .* got null/ }],
    [{ VideoBitrate: 2 ** 53 }, { name: 'RangeError', message: /member VideoBitrate .* bigint/ }],
    [{ AudioBitrate: 2n ** 63n }, { name: 'RangeError', message: /member AudioBitrate must fit in signed 64 bits/ }],
    [[1, 2], { name: 'TypeError', message: /members must be an object/ }],
  ];
  for (const [members, expected] of cases) {
    await assert.rejects(tessel.convert(source, files.path('out.bin'), members), expected, inspect(members));
  }
  assert.equal(fs.existsSync(files.path('out.bin')), false);
});

test('members: defaults filled in, the 64-bit extremes kept exactly', () => {
  const document = argumentDocument({ VideoBitrate: 2n ** 63n - 1n, AudioBitrate: -(2n ** 63n), VideoWidth: -1 });
  const members = JSON.parse(document.replace(/:(-?\d{16,})/g, ':"$1"'));
  assert.deepEqual(Object.keys(members), Object.keys(tessel.DEFAULT_MEMBERS));
  assert.equal(members.VideoBitrate, '9223372036854775807');
  assert.equal(members.AudioBitrate, '-9223372036854775808');
  assert.equal(members.VideoWidth, -1);
  assert.equal(members.VideoHeight, tessel.DEFAULT_MEMBERS.VideoHeight);
});

test('paths: missing, folders, the input as output and an existing output are refused, named', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  const existing = files.write('old.bin', 7);
  const cases = [
    [files.path('nope.bin'), files.path('out.bin'), { code: 'ENOENT', role: 'source', message: /^source ".*nope\.bin": no such file$/ }],
    [files.dir, files.path('out.bin'), { code: 'EISDIR', role: 'source' }],
    [source, files.path('no-folder/out.bin'), { code: 'ENOENT', role: 'destination', message: /its folder .*no-folder" does not exist/ }],
    [source, files.dir, { code: 'EISDIR', role: 'destination' }],
    [source, source, { code: 'EINVAL', role: 'destination', message: /is the source itself/ }],
    [source, existing, { code: 'EEXIST', role: 'destination', path: existing, message: /overwrite: true/ }],
    ['', files.path('out.bin'), { code: 'ENOENT', role: 'source', message: /empty/ }],
    [42, files.path('out.bin'), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' }],
  ];
  for (const [from, to, expected] of cases) {
    await assert.rejects(tessel.convert(from, to), expected, `${from} -> ${to}`);
  }
  assert.equal(fs.readFileSync(existing).length, 7, 'the existing output is untouched');
  await assert.rejects(tessel.unite(source, files.path('nope.bin'), files.path('both.bin')),
    { name: 'TesselPathError', role: 'second input', code: 'ENOENT' });
  await assert.rejects(tessel.unite(source, existing, existing, { overwrite: true }),
    { code: 'EINVAL', role: 'output', message: /is the second input itself/ });
  await tessel.convert(source, existing, {}, { overwrite: true });
  assert.deepEqual(fs.readFileSync(existing), fs.readFileSync(source));
});

test('options and pass-through values of the wrong kind are refused, named', async (t) => {
  const source = scratch(t).write('in.bin', 100);
  const out = `${source}.out`;
  await assert.rejects(tessel.convert(source, out, {}, { pollMs: 0 }), { name: 'RangeError', message: /pollMs/ });
  await assert.rejects(tessel.convert(source, out, {}, { onProgress: 'yes' }), { message: /onProgress/ });
  await assert.rejects(tessel.convert(source, out, {}, { signal: {} }), { message: /signal must be an AbortSignal/ });
  await assert.rejects(tessel.convert(source, out, {}, { overwrite: 'yes' }), { message: /overwrite must be a boolean/ });
  assert.throws(() => tessel.saveFrameRaw(0, 2 ** 31, 0), { name: 'RangeError', message: /frameNumber/ });
  assert.throws(() => tessel.saveFrameRaw(0.5, 0, 0), { name: 'TypeError', message: /streamIndex/ });
  assert.throws(() => tessel.audioConvRaw(source, out, 48000, '2'), { name: 'TypeError', message: /channels/ });
  assert.equal(fs.existsSync(out), false);
});

test('a path with an unpaired surrogate is checked as the file the library opens', async (t) => {
  const files = scratch(t);
  if (process.platform === 'win32') {
    // Windows opens the UTF-16 name with U+DC00 as it is, a file Node's own
    // functions cannot name: refused before anything is written.
    const source = files.write('in.bin', 100, 1);
    const calls = [
      () => tessel.convert(source, `${files.dir}/new-\udc00.bin`),
      () => tessel.unite(`${files.dir}/src-\udc00.bin`, source, files.path('both.bin')),
      async () => tessel.startConversion(source, `${files.dir}/\udfff.bin`),
    ];
    for (const call of calls) {
      await assert.rejects(call(), { name: 'TesselPathError', code: 'EINVAL', message: /unpaired surrogate \(U\+D(C00|FFF)\); on Windows Node cannot look at/ });
    }
    assert.deepEqual(fs.readdirSync(files.dir), ['in.bin'], 'nothing was written');
    return;
  }
  // The library writes U+DC00 as ED B0 80; Node's own file functions would
  // take it as U+FFFD (EF BF BD), another file.
  const libraryName = (before, after) => Buffer.concat([
    Buffer.from(`${files.dir}/${before}`), Buffer.from([0xed, 0xb0, 0x80]), Buffer.from(after)]);
  const source = files.write('in.bin', 100, 1);
  const content = fs.readFileSync(source);
  const existing = `${files.dir}/old-\udc00.bin`;
  fs.writeFileSync(libraryName('old-', '.bin'), 'old');
  const refused = { name: 'TesselPathError', code: 'EEXIST', path: existing };
  await assert.rejects(tessel.convert(source, existing), { ...refused, role: 'destination' });
  await assert.rejects(tessel.unite(source, source, existing), { ...refused, role: 'output' });
  assert.throws(() => tessel.startConversion(source, existing), refused);
  assert.equal(fs.readFileSync(libraryName('old-', '.bin'), 'utf8'), 'old', 'the existing output is untouched');
  await tessel.convert(source, existing, {}, { overwrite: true });
  assert.deepEqual(fs.readFileSync(libraryName('old-', '.bin')), content);

  // A file of the name Node makes of it is another file: no reason to refuse.
  fs.writeFileSync(`${files.dir}/new-\ufffd.bin`, 'other');
  await tessel.convert(source, `${files.dir}/new-\udc00.bin`);
  assert.deepEqual(fs.readFileSync(libraryName('new-', '.bin')), content);
  assert.equal(fs.readFileSync(`${files.dir}/new-\ufffd.bin`, 'utf8'), 'other');

  // Inputs are found, and known as the output, by the same name.
  const input = `${files.dir}/src-\udc00.bin`;
  fs.writeFileSync(libraryName('src-', '.bin'), content);
  await tessel.unite(input, source, files.path('both.bin'));
  assert.deepEqual(fs.readFileSync(files.path('both.bin')), Buffer.concat([content, content]));
  await assert.rejects(tessel.convert(input, input, {}, { overwrite: true }),
    { code: 'EINVAL', role: 'destination', message: /is the source itself/ });
  assert.deepEqual(fs.readFileSync(libraryName('src-', '.bin')), content);
});

test('paths whose file cannot be checked are refused, named', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100, 1);
  const cases = [
    // The library refuses an unpaired high surrogate; none names a file.
    [() => tessel.convert(source, files.path('out-\ud800.bin')), 'destination', /unpaired high surrogate \(U\+D800\)/],
    [() => tessel.convert(`${source}\udbff`, files.path('out.bin')), 'source', /unpaired high surrogate \(U\+DBFF\)/],
    [() => tessel.unite(source, source, files.path('\ud83d.bin')), 'output', /unpaired high surrogate/],
    // audioConvRaw's paths are the converter's to decode.
    [async () => tessel.audioConvRaw(source, files.path('out-\udc00.wav'), 48000, 2), 'destination', /converter decodes/],
    [async () => tessel.audioConvRaw(files.path('\udfff.wav'), files.path('out.wav'), 48000, 2), 'source', /U\+DFFF/],
  ];
  for (const [call, role, message] of cases) {
    await assert.rejects(call(), { name: 'TesselPathError', code: 'EINVAL', role, message }, String(message));
  }
  assert.deepEqual(fs.readdirSync(files.dir), ['in.bin'], 'nothing was written');
});

test('the pass-through refuses a FIFO or a dangling link at its destination without overwrite', { skip: process.platform === 'win32' && 'links and FIFOs are made only on POSIX here' }, async (t) => {
  const files = scratch(t);
  const source = files.write('in.wav', 100);
  require('node:child_process').execFileSync('mkfifo', [files.path('out.fifo')]);
  fs.symlinkSync(files.path('nowhere.wav'), files.path('dangling.wav'));
  for (const destination of [files.path('out.fifo'), files.path('dangling.wav')]) {
    assert.throws(() => tessel.audioConvRaw(source, destination, 48000, 2), { name: 'TesselPathError', code: 'EEXIST' });
  }
  assert.equal(fs.existsSync(files.path('nowhere.wav')), false);
});

test('relative paths are made absolute once, before the checks', async (t) => {
  // Back in the first folder before the scratch folder goes (Windows
  // removes no working folder).
  const folder = process.cwd();
  t.after(() => process.chdir(folder));
  const files = scratch(t);
  files.write('in.bin', 1000);
  process.chdir(files.dir);
  const task = tessel.startConversion('in.bin', 'out.bin');
  t.after(() => task.close());
  assert.equal(task.source, files.path('in.bin'));
  assert.equal(task.destination, files.path('out.bin'));
  await task.wait({ pollMs: 5 });
  assert.equal(fs.statSync(files.path('out.bin')).size, 1000);
});

test('DOS device names are told apart from file names', () => {
  const { isDosDeviceName } = require('../lib/paths');
  for (const name of ['NUL', 'nul', 'COM1', 'aux.txt', 'C:\\x\\con.tar.gz', 'lpt9.', 'NUL ', 'a/b/prn', 'CONOUT$', 'COM\u00b2']) {
    assert.equal(isDosDeviceName(name), true, name);
  }
  for (const name of ['nullx', 'com10', 'aux_', 'my.nul', 'out.bin', 'C:\\nul\\x.bin']) {
    assert.equal(isDosDeviceName(name), false, name);
  }
});

test('on Windows a DOS device name is refused as no regular file', { skip: process.platform !== 'win32' && 'DOS device names are Windows names' }, async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  for (const name of ['NUL', 'COM1', 'aux.txt', files.path('nul')]) {
    await assert.rejects(tessel.convert(source, name, {}, { overwrite: true }),
      { name: 'TesselPathError', code: 'EINVAL', message: /names a device or a pipe, not a regular file/ }, name);
    await assert.rejects(tessel.convert(name, files.path('out.bin')),
      { name: 'TesselPathError', code: 'EINVAL' }, name);
    assert.throws(() => tessel.audioConvRaw(source, name, 48000, 2, { overwrite: true }), { name: 'TesselPathError', code: 'EINVAL' }, name);
  }
});
