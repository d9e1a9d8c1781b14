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
