'use strict';
// The environment's progress poller: driven pass by pass through its timer
// seam and a fake query, then as the binding's waits use it.
const test = require('node:test');
const assert = require('node:assert/strict');
const tessel = require('..');
const { Poller, Waiter, poller, passesFor, TICK_MS } = require('../lib/poller');
const { scratch, pace } = require('./helpers');

/** A progress query over a table of readings; counts the queries of each id. */
function fakeLibrary() {
  const readings = new Map();
  const queries = new Map();
  return {
    readings,
    queries,
    getProgress(id, percent, errorCode) {
      queries.set(id, (queries.get(id) || 0) + 1);
      const [result, now, code] = readings.get(id);
      percent[0] = now;
      errorCode[0] = code;
      return result;
    },
  };
}

/** The poller's timer seam: keeps the timers instead of running them. */
function manualTimers() {
  const started = [];
  const cleared = [];
  return {
    started,
    cleared,
    setInterval(fn, ms) {
      const timer = { fn, ms };
      started.push(timer);
      return timer;
    },
    clearInterval(timer) {
      cleared.push(timer);
    },
  };
}

function setUp() {
  const library = fakeLibrary();
  const timers = manualTimers();
  const woken = [];
  const subject = new Poller(timers);
  const add = (id, reading = [0, 10, 0], every = 1) => {
    library.readings.set(id, reading);
    const waiter = new Waiter(library.getProgress, id, undefined, undefined, every);
    waiter.notify = () => woken.push(id);
    subject.add(waiter);
    return waiter;
  };
  return { library, timers, woken, poller: subject, add };
}

test('the timer starts with the first waiter and stops with the last', () => {
  const { timers, poller: subject, add } = setUp();
  assert.equal(subject.running, false);
  const first = add(1);
  const second = add(2);
  assert.equal(timers.started.length, 1, 'the second waiter shares the first one\'s timer');
  assert.equal(timers.started[0].ms, TICK_MS);
  subject.remove(first);
  assert.equal(subject.running, true);
  assert.deepEqual(timers.cleared, []);
  subject.remove(second);
  assert.equal(subject.running, false);
  assert.deepEqual(timers.cleared, [timers.started[0]]);
  subject.remove(second);
  assert.equal(timers.cleared.length, 1, 'removing a waiter that is not there does nothing');
  add(3);
  assert.equal(timers.started.length, 2, 'a waiter after the last one left starts a new timer');
});

test('one pass queries every waiter once and wakes those with news', () => {
  const { library, timers, woken, add } = setUp();
  for (let id = 1; id <= 100; id += 1) add(id);
  timers.started[0].fn();
  assert.equal(library.queries.size, 100);
  assert.ok([...library.queries.values()].every((count) => count === 1));
  assert.equal(woken.length, 100, 'the first reading is news');
  woken.length = 0;
  library.readings.set(7, [0, 20, 0]);
  library.readings.set(9, [0, 10, -5]);
  timers.started[0].fn();
  assert.deepEqual(woken, [7, 9], 'only a changed percent or error code wakes');
});

test('a reading the waiter has seen already is no news', () => {
  const { library, woken, poller: subject } = setUp();
  library.readings.set(1, [0, 40, 0]);
  const waiter = new Waiter(library.getProgress, 1, 40, 0);
  waiter.notify = () => woken.push(1);
  subject.add(waiter);
  subject.runPass();
  assert.deepEqual(woken, []);
});

for (const [name, reading] of [
  ['finished', [0, 100, 0]],
  ['failed', [0, 100, -9]],
  ['closed meanwhile', [100006, 0, 0]],
]) {
  test(`a task ${name} between passes is reported once and left`, () => {
    const { library, timers, woken, poller: subject, add } = setUp();
    add(1);
    const other = add(2);
    subject.runPass();
    woken.length = 0;
    library.readings.set(1, reading);
    for (let i = 0; i < 3; i += 1) subject.runPass();
    assert.deepEqual(woken, [1]);
    assert.equal(library.queries.get(1), 2, 'an ended task is queried no more');
    assert.equal(subject.waiting, 1);
    subject.remove(other);
    assert.equal(subject.running, false);
    assert.equal(timers.cleared.length, 1);
  });
}

test('a query that throws ends the waiter\'s service with one wake', () => {
  const { woken, poller: subject } = setUp();
  const waiter = new Waiter(() => { throw new Error('gone'); }, 1);
  waiter.notify = () => woken.push(1);
  subject.add(waiter);
  subject.runPass();
  subject.runPass();
  assert.deepEqual(woken, [1]);
  assert.equal(subject.running, false);
});

test('a waiter asking for a longer interval is queried every few passes', () => {
  const { library, poller: subject, add } = setUp();
  add(1, [0, 10, 0], 3);
  add(2);
  for (let i = 0; i < 9; i += 1) subject.runPass();
  assert.deepEqual([library.queries.get(1), library.queries.get(2)], [3, 9]);
  assert.equal(passesFor(1), 1);
  assert.equal(passesFor(3 * TICK_MS), 3);
});

test('a wake before the owner awaits is kept; an abort rejects with the reason', async () => {
  const waiter = new Waiter(() => 0, 1);
  waiter.notify();
  await waiter.next();
  const controller = new AbortController();
  const waiting = waiter.next(controller.signal);
  const reason = new Error('stop');
  controller.abort(reason);
  await assert.rejects(waiting, (error) => error === reason);
  waiter.notify();
  await waiter.next();
});

/** Lets every promise job run: each wait is then parked on its poller's word. */
const settled = () => new Promise((resolve) => setImmediate(resolve));

test('waits on many tasks share one timer, which stops after them', async (t) => {
  const files = scratch(t);
  pace(t, 1024, 60000);
  const tasks = [0, 1, 2, 3].map((i) => tessel.startConversion(files.write(`in${i}.bin`, 4096), files.path(`out${i}.bin`)));
  t.after(() => tasks.forEach((task) => task.close()));
  const loops = poller.loopsStarted;
  const controller = new AbortController();
  const waits = tasks.map((task) => task.wait({ signal: controller.signal }));
  await settled();
  assert.equal(poller.waiting, 4);
  assert.equal(poller.loopsStarted, loops + 1);
  const reason = new Error('enough');
  controller.abort(reason);
  for (const waiting of waits) await assert.rejects(waiting, (error) => error === reason);
  assert.ok(tasks.every((task) => task.closed));
  assert.equal(poller.waiting, 0);
  assert.equal(poller.running, false);
});

test('a watch suspended at a yield holds no timer', async (t) => {
  const files = scratch(t);
  pace(t, 1024, 60000);
  const task = tessel.startConversion(files.write('in.bin', 4096), files.path('out.bin'));
  t.after(() => task.close());
  const watching = task.watch();
  const first = await watching.next();
  assert.ok(!first.done && first.value.percent < 100);
  await settled();
  assert.equal(poller.running, false);
  const second = watching.next();
  await settled();
  assert.equal(poller.waiting, 1, 'asking for the next reading hands the task to the poller');
  task.close();
  await assert.rejects(second, { name: 'TesselError' });
  assert.equal(poller.running, false);
});

test('an end is seen through the poller', async (t) => {
  const files = scratch(t);
  pace(t, 1024, 20);
  const seen = [];
  await tessel.convert(files.write('in.bin', 3000), files.path('out.bin'), {}, { onProgress: (p) => seen.push(p) });
  assert.equal(seen[seen.length - 1], 100);
  assert.equal(poller.running, false);
});
