'use strict';
// Uniting runs on a worker thread: the event loop goes on meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { once } = require('node:events');
const { spawnSync } = require('node:child_process');
const tessel = require('..');
const { scratch, pace } = require('./helpers');

test('uniting two inputs does not block the event loop', async (t) => {
  const files = scratch(t);
  pace(t, 4096, 20); // 20 chunks: the library polls at least once (500 ms)
  const first = files.write('first-😀.bin', 10 * 4096, 1);
  const second = files.write('second.bin', 10 * 4096, 2);
  let ticks = 0;
  const timer = setInterval(() => { ticks += 1; }, 10);
  t.after(() => clearInterval(timer));
  const uniting = tessel.unite(first, second, files.path('both.bin'));
  // A call that blocked would have returned before any tick could run.
  await uniting;
  assert.ok(ticks > 0, 'the timer fired while uniting ran');
  assert.deepEqual(fs.readFileSync(files.path('both.bin')),
    Buffer.concat([fs.readFileSync(first), fs.readFileSync(second)]));
});

test('unitings run on threads of their own: libuv\'s pool serves fs meanwhile', async (t) => {
  const files = scratch(t);
  // Four unitings, each a few seconds long, as many as libuv's pool has threads.
  process.env.TESSEL_STANDIN_CHUNK_BYTES = '65536';
  process.env.TESSEL_STANDIN_DELAY_MS = '200';
  t.after(() => {
    delete process.env.TESSEL_STANDIN_CHUNK_BYTES;
    delete process.env.TESSEL_STANDIN_DELAY_MS;
  });
  const source = files.write('in.bin', 1024 * 1024);
  let ended = 0;
  const unitings = [0, 1, 2, 3].map((i) =>
    tessel.unite(source, source, files.path(`out${i}.bin`)).finally(() => { ended += 1; }));
  await fs.promises.stat(source);
  assert.equal(ended, 0, 'a stat waited for a uniting to end');
  await Promise.all(unitings);
  assert.equal(fs.statSync(files.path('out3.bin')).size, 2 * 1024 * 1024);
});

test('a uniting\'s thread loads the binding without a warning, and a program\'s own worker with data of its own unites nothing', async (t) => {
  const files = scratch(t);
  const first = files.write('first.bin', 4096, 1);
  const second = files.write('second.bin', 4096, 2);
  const binding = require.resolve('..');
  // A uniting in a process of its own: anything the uniting's thread warns reaches its standard error.
  const uniting = spawnSync(process.execPath, ['-e',
    `require(${JSON.stringify(binding)}).unite(...process.argv.slice(1)).catch((e) => { console.error(e); process.exitCode = 1; })`,
    first, second, files.path('both.bin')], { encoding: 'utf8' });
  assert.equal(uniting.status, 0, uniting.stderr);
  assert.equal(uniting.stderr, '', 'nothing on standard error');
  // A program's worker whose data happens to hold `paths` loads the binding: no uniting starts.
  const { Worker } = require('node:worker_threads');
  const worker = new Worker(`require(${JSON.stringify(binding)}); require('node:worker_threads').parentPort.postMessage('loaded');`,
    { eval: true, workerData: { libraryPath: process.env.TESSEL_DUVU_LIBRARY, paths: [first, second, files.path('mine.bin')] } });
  const [message] = await once(worker, 'message');
  await once(worker, 'exit');
  assert.equal(message, 'loaded');
  assert.equal(fs.existsSync(files.path('mine.bin')), false, 'the program\'s worker united nothing');
});
