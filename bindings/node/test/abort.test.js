'use strict';
// Cancelling through an AbortSignal: the task is closed at once, the
// promise rejects with the signal's reason, no thread is left behind.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const tessel = require('..');
const { scratch, pace, threadCount, threadsDownTo } = require('./helpers');

// 400 chunks with a 50 ms pause each: the copy would take 20 s.
const CHUNK = 4096;
const SIZE = 400 * CHUNK;

/** Resolves with the first percent above 0 that `onProgress` sees. */
function firstProgress() {
  let seen;
  const reached = new Promise((resolve) => { seen = resolve; });
  return { reached, onProgress: (percent) => { if (percent > 0) seen(percent); } };
}

test('aborting a conversion mid-way closes its task and rejects with the reason', async (t) => {
  const files = scratch(t);
  pace(t, CHUNK, 50);
  const source = files.write('in.bin', SIZE);
  await fs.promises.stat(source); // the event loop's thread pool is there before counting
  const before = threadCount();
  const controller = new AbortController();
  const progress = firstProgress();
  const converting = tessel.convert(source, files.path('out.bin'), {},
    { signal: controller.signal, onProgress: progress.onProgress, pollMs: 10 });
  await progress.reached;
  assert.ok(threadCount() > before, 'the conversion runs on threads of its own');
  controller.abort();
  await assert.rejects(converting, (error) => error === controller.signal.reason && error.name === 'AbortError');
  await threadsDownTo(before);
  // What was copied went with the hidden file, and the claim with it.
  assert.deepEqual(fs.readdirSync(files.dir), ['in.bin']);
});

test('aborting a wait closes the task; the reason given is the rejection', async (t) => {
  const files = scratch(t);
  pace(t, CHUNK, 50);
  const task = tessel.startConversion(files.write('in.bin', SIZE), files.path('out.bin'));
  t.after(() => task.close());
  const controller = new AbortController();
  const progress = firstProgress();
  const waiting = task.wait({ signal: controller.signal, onProgress: progress.onProgress, pollMs: 10 });
  await progress.reached;
  const reason = new Error('user cancelled');
  controller.abort(reason);
  assert.equal(task.closed, true, 'closed within abort()');
  await assert.rejects(waiting, (error) => error === reason);
  assert.throws(() => task.progress(), { name: 'TesselError' });
});

test('a signal aborted before the call starts nothing', async (t) => {
  const files = scratch(t);
  const source = files.write('in.bin', 100);
  const reason = new Error('too late');
  await assert.rejects(
    tessel.convert(source, files.path('out.bin'), {}, { signal: AbortSignal.abort(reason) }),
    (error) => error === reason);
  assert.equal(fs.existsSync(files.path('out.bin')), false);
});
