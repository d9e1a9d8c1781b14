'use strict';
// A real conversion through the built library and the stand-in converter.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const tessel = require('..');
const { scratch, pace } = require('./helpers');

test('converts a file with a name outside the BMP and reports rising progress', async (t) => {
  const files = scratch(t);
  pace(t, 16384, 20); // 50 chunks: about a second of copying, the worker polls every 200 ms
  const source = files.write('vidéo-😀.bin', 50 * 16384, 1);
  const destination = files.path('sortie-𝄞.bin');
  const seen = [];
  await tessel.convert(source, destination, { VideoWidth: 1920, AudioBitrate: 2n ** 40n },
    { onProgress: (percent) => seen.push(percent), pollMs: 20 });
  assert.deepEqual(fs.readFileSync(destination), fs.readFileSync(source));
  assert.equal(seen.at(-1), 100);
  assert.ok(seen.some((percent) => percent > 0 && percent < 100), `no progress between 0 and 100: ${seen}`);
  assert.deepEqual([...seen].sort((a, b) => a - b), seen, `progress went back: ${seen}`);
});

test('a started task is iterated to its end, stays queryable until closed, then is gone', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100000, 2);
  const task = tessel.startConversion(source, files.path('out.bin'));
  assert.equal(typeof task.id, 'bigint');
  const states = [];
  for await (const state of task) states.push(state);
  assert.deepEqual(states.at(-1), { percent: 100, errorCode: 0 });
  assert.deepEqual(task.progress(), { percent: 100, errorCode: 0 });
  const dispose = task[Symbol.asyncDispose] ?? (async () => task.close());
  await dispose.call(task);
  assert.equal(task.closed, true);
  assert.throws(() => task.progress(), { name: 'TesselError', code: tessel.codes.E_FAILED });
  task.close(); // a second close does nothing
  assert.deepEqual(fs.readFileSync(files.path('out.bin')), fs.readFileSync(source));
});

test('ids are bigints issued upwards, and file: URLs are paths', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 10, 3);
  const first = tessel.startConversion(pathToFileURL(source), files.path('a.bin'));
  const second = tessel.startConversion(source, pathToFileURL(files.path('b.bin')));
  try {
    assert.ok(second.id > first.id);
    await Promise.all([first.wait(), second.wait()]);
  } finally {
    first.close();
    second.close();
  }
  assert.deepEqual(fs.readFileSync(files.path('b.bin')), fs.readFileSync(source));
});

test('ids above 2^32 reach the library whole, by value (two words on x86)', (t) => {
  const files = scratch(t);
  const { fn } = require('../lib/library').loadLibrary();
  const task = tessel.startConversion(files.write('in.bin', 10, 5), files.path('out.bin'));
  try {
    const percent = new Float64Array(1);
    const errorCode = new Int32Array(1);
    // One that differs from the open task's id only in its high word names no task.
    for (const other of [task.id + 2n ** 32n, 2n ** 32n + 1n, task.id << 32n, 2n ** 64n - 1n]) {
      assert.equal(fn.getProgress(other, percent, errorCode), tessel.codes.E_FAILED, `progress of ${other}`);
      assert.equal(errorCode[0], tessel.codes.E_FAILED, `error code of ${other}`);
      assert.equal(fn.close(other), tessel.codes.E_FAILED, `closing ${other}`);
    }
    assert.equal(fn.getProgress(task.id, percent, errorCode), tessel.codes.OK, 'the open task');
  } finally {
    task.close();
  }
});
