'use strict';
// Uniting runs on a worker thread: the event loop goes on meanwhile.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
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
