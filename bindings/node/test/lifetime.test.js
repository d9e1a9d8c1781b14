'use strict';
// A task that the program drops while it is open is closed once it is
// collected, with a process warning. Run with --expose-gc.
const test = require('node:test');
const assert = require('node:assert/strict');
const tessel = require('..');
const { loadLibrary } = require('../lib/library');
const { scratch, pace } = require('./helpers');

const { fn } = loadLibrary();
const turn = () => new Promise((resolve) => setImmediate(resolve));

/** Whether the library still knows task `id`, asked past the binding. */
function known(id) {
  return fn.getProgress(id, new Float64Array(1), new Int32Array(1)) === tessel.codes.OK;
}

/** The process warnings emitted during the rest of test `t`. */
function warningsOf(t) {
  const seen = [];
  const record = (warning) => seen.push(warning);
  process.on('warning', record);
  t.after(() => process.off('warning', record));
  return seen;
}

/**
 * Collects garbage and lets finalization callbacks and warnings run, until
 * `done()` or 20 rounds. Each collection starts a turn of the event loop,
 * before anything in it holds a WeakRef's target.
 */
async function collect(done) {
  for (let round = 0; round < 20; round += 1) {
    await turn();
    global.gc();
    if (done()) break;
  }
  await turn();
}

test('a running task that the program drops is closed when collected, with a warning', async (t) => {
  assert.equal(typeof global.gc, 'function', 'the test runs with --expose-gc');
  const files = scratch(t);
  // The stand-in copies 1 KiB, then pauses for a minute unless closed.
  pace(t, 1024, 60000);
  const warnings = warningsOf(t);
  const source = files.write('in.bin', 8192);
  const id = (() => tessel.startConversion(source, files.path('out.bin')).id)();
  assert.equal(known(id), true);
  await collect(() => !known(id));
  assert.equal(known(id), false, 'the dropped task was closed');
  assert.equal(warnings.length, 1, `one warning, got ${warnings.map(String)}`);
  assert.equal(warnings[0].name, 'ResourceWarning');
  assert.equal(warnings[0].code, 'TESSEL_DUVU_TASK_NOT_CLOSED');
  assert.match(warnings[0].message, new RegExp(`^tessel-duvu task ${id} \\(".*in\\.bin" into ".*out\\.bin"\\) was never closed`));
});

test('a closed task that the program drops gives no warning', async (t) => {
  const files = scratch(t);
  const warnings = warningsOf(t);
  const source = files.write('in.bin', 100);
  const ref = new WeakRef(tessel.startConversion(source, files.path('out.bin')));
  ref.deref().close();
  let collected = false;
  await collect(() => (collected = ref.deref() === undefined));
  assert.equal(collected, true, 'the task was collected');
  assert.deepEqual(warnings, []);
});

test('tasks started in a worker thread are closed when the worker is terminated', async (t) => {
  if (require('koffi').sizeof('void *') !== 8) {
    t.skip('32-bit Node.js: a terminated worker\'s tasks stay open until the process exits');
    return;
  }
  const { Worker } = require('node:worker_threads');
  const files = scratch(t);
  // The stand-in copies 1 KiB, then pauses for a minute unless closed.
  pace(t, 1024, 60000);
  const source = files.write('in.bin', 8192);
  const worker = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const tessel = require(workerData.binding);
    const ids = [];
    for (let i = 0; i < 10; i += 1) ids.push(tessel.startConversion(workerData.source, workerData.output + i).id);
    parentPort.postMessage(ids);
    setInterval(() => {}, 60000);
  `, { eval: true, workerData: { binding: require.resolve('..'), source, output: files.path('out') } });
  const ids = await new Promise((resolve, reject) => worker.once('message', resolve).once('error', reject));
  assert.equal(ids.length, 10);
  assert.deepEqual(ids.filter(known), ids, 'the worker\'s tasks run');
  await worker.terminate();
  assert.deepEqual(ids.filter(known), [], 'each task was closed as the worker ended');
});

test('closing a task takes its environment hook off again, once', () => {
  // A task's hook closes its id when a worker's environment ends: a closed
  // task's hook would close it a second time there.
  const { Task } = require('../lib/task');
  const calls = [];
  const fn = {
    environment: { add: (id) => calls.push(['add', id]), remove: (id) => calls.push(['remove', id]) },
    getProgress: () => tessel.codes.OK,
    close: (id) => {
      calls.push(['close', id]);
      return tessel.codes.OK;
    },
  };
  const task = new Task(fn, 7n, 'in.bin', 'out.bin', { before: { exists: false }, created: false, settled: true });
  task.close();
  task.close();
  assert.deepEqual(calls, [['add', 7n], ['remove', 7n], ['close', 7n]]);
});
