'use strict';
// The Node.js binding while tasks wait, against the raw library: CPU per
// second above the process's own idle, resident memory per open task, and
// how long after the library's worker saw a task's end the binding's wait
// resolves. The method is waiting_python.py's: fresh processes, one per
// side and round in rotating order (idle: the binding loaded and one
// conversion done; raw: N tasks started through raw koffi calls and left
// open; binding: N tasks started by startConversion and awaited with
// wait()), converters that never end (one byte of two, then a day's
// pause), CPU as the process's CPU time over the wall time with the ratio
// (binding - idle) / (raw - idle), memory as the growth of the resident set
// per task, 0.5 s after the starts and again after STEADY seconds (the
// second is what the target speaks of). For the end latency, tasks of an empty input are started at
// random moments while N wait; a raw koffi watcher on a 1 ms timer notes
// when each first reads ended.
//
// Environment: TESSEL_DUVU_LIBRARY (the library), NODE_PATH (koffi),
// TESSEL_BENCH_BRIEF=1 (a few tasks and one short round, to show that the
// program runs), TESSEL_BENCH_ROUNDS (rounds, default 5).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const BRIEF = process.env.TESSEL_BENCH_BRIEF === '1';
const ROUNDS = BRIEF ? 1 : Number(process.env.TESSEL_BENCH_ROUNDS || 5);
const COUNTS = BRIEF ? [20] : [1000, 100];
const SECONDS = BRIEF ? 0.3 : 3;
// When the resident set is taken a second time, from the starts on: after
// V8's memory reducer has shrunk the young generation that the burst of
// starts made grow (it runs once the program has been quiet for some seconds).
const STEADY = BRIEF ? 1 : 15;
const ENDS = BRIEF ? 4 : 40;
// A process that takes longer is stuck: the run fails rather than waits.
const CHILD_TIMEOUT_MS = 180 * 1000;
const NEVER_ENDING = { TESSEL_STANDIN_CHUNK_BYTES: '1', TESSEL_STANDIN_DELAY_MS: '86400000' };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function cpuMs() {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

function collect() {
  if (global.gc) global.gc();
}

async function endLatencies(library, query, folder, ends) {
  const pending = new Set();
  const seen = new Map();
  const returned = new Map();
  const percent = new Float64Array(1);
  const errorCode = new Int32Array(1);
  const ended = [];
  const watcher = setInterval(() => {
    for (const id of pending) {
      if (query(id, percent, errorCode) === 0 && percent[0] >= 100) {
        seen.set(id, performance.now());
        pending.delete(id);
      }
    }
  }, 1);
  try {
    await Promise.all(Array.from({ length: ends }, async (_, index) => {
      await sleep(Math.random() * 300);
      const source = path.join(folder, `empty${index}.bin`);
      fs.writeFileSync(source, '');
      const task = library.startConversion(source, path.join(folder, `ended${index}.bin`));
      ended.push(task);
      pending.add(task.id);
      await task.wait();
      returned.set(task.id, performance.now());
    }));
    while (pending.size > 0) await sleep(10);
  } finally {
    clearInterval(watcher);
    // Closed once the watcher has seen every end: a closed task reads as unknown.
    for (const task of ended) task.close();
  }
  return [...returned].map(([id, at]) => at - seen.get(id));
}

async function child(side, count, seconds) {
  const koffi = require('koffi');
  const tesselDuvu = require('../../bindings/node/lib/index.js');
  const libraryPath = process.env[tesselDuvu.LIBRARY_ENV];
  const library = tesselDuvu.load(libraryPath);
  const raw = koffi.load(libraryPath);
  const start = raw.func('int tessel_conv_raw(const char16_t *sourcePath, const char16_t *destinationPath, ' +
    'const char *argumentsJson, uint64_t *taskID)');
  const query = raw.func('int tessel_conv_getProgress_raw(uint64_t taskID, double *progress, int *errorCode)');
  const close = raw.func('int tessel_conv_close_raw(uint64_t taskID)');
  const document = JSON.stringify(tesselDuvu.DEFAULT_MEMBERS);
  const taskId = new BigUint64Array(1);
  const rawConvert = (source, destination) => {
    const result = start(source, destination, document, taskId);
    if (result !== 0) throw new Error(`the raw start failed (${result})`);
    return taskId[0];
  };
  const figures = {};
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-duvu-bench-'));
  try {
    const source = path.join(folder, 'in.bin');
    fs.writeFileSync(source, 'xy');
    const empty = path.join(folder, 'empty.bin');
    fs.writeFileSync(empty, '');
    // The first start's costs (the factory, the code paths) before the count.
    const warm = library.startConversion(empty, path.join(folder, 'warm.bin'));
    await warm.wait();
    warm.close();
    close(rawConvert(empty, path.join(folder, 'warm-raw.bin')));
    collect();
    const before = process.memoryUsage.rss();
    const ids = [];
    const tasks = [];
    let waits = [];
    if (side === 'raw') {
      for (let i = 0; i < count; ++i) ids.push(rawConvert(source, path.join(folder, `out${i}.bin`)));
    } else if (side === 'binding') {
      for (let i = 0; i < count; ++i) tasks.push(library.startConversion(source, path.join(folder, `out${i}.bin`)));
      // Each wait ends when its task is closed, below.
      waits = tasks.map((task) => task.wait().catch(() => {}));
    }
    const started = performance.now();
    await sleep(500);
    collect();
    figures.bytes_per_task = (process.memoryUsage.rss() - before) / count;
    const cpu = cpuMs();
    const wall = performance.now();
    await sleep(seconds * 1000);
    figures.cpu_ms_per_s = (cpuMs() - cpu) / (performance.now() - wall) * 1000;
    await sleep(Math.max(0, STEADY * 1000 - (performance.now() - started)));
    collect();
    figures.steady_bytes_per_task = (process.memoryUsage.rss() - before) / count;
    if (side === 'binding') figures.latencies_ms = await endLatencies(library, query, folder, ENDS);
    for (const id of ids) close(id);
    for (const task of tasks) task.close();
    await Promise.all(waits);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  console.log(JSON.stringify(figures));
}

function runChild(side, count) {
  const output = execFileSync(process.execPath, ['--expose-gc', __filename, 'child', side, String(count), String(SECONDS)],
    { env: { ...process.env, ...NEVER_ENDING }, encoding: 'utf8', timeout: CHILD_TIMEOUT_MS, killSignal: 'SIGKILL' });
  return JSON.parse(output.trim().split('\n').pop());
}

function spread(values, digits = 2, unit = 'x') {
  return `${median(values).toFixed(digits)}${unit} (rounds ${Math.min(...values).toFixed(digits)}-` +
    `${Math.max(...values).toFixed(digits)}${unit})`;
}

function main() {
  const sides = ['idle', 'raw', 'binding'];
  for (const count of COUNTS) {
    const cpuRatios = [];
    const memoryRatios = [];
    const latencies = [];
    const above = [];
    const own = [];
    const bindingBytes = [];
    const rawBytes = [];
    const steadyRatios = [];
    const bindingSteady = [];
    const rawSteady = [];
    for (let round = 0; round < ROUNDS; ++round) {
      const order = [...sides.slice(round % 3), ...sides.slice(0, round % 3)];
      const figures = {};
      for (const side of order) figures[side] = runChild(side, count);
      const idle = figures.idle.cpu_ms_per_s;
      above.push(figures.binding.cpu_ms_per_s - idle);
      own.push(figures.raw.cpu_ms_per_s - idle);
      cpuRatios.push(above[above.length - 1] / own[own.length - 1]);
      bindingBytes.push(figures.binding.bytes_per_task);
      rawBytes.push(figures.raw.bytes_per_task);
      memoryRatios.push(figures.binding.bytes_per_task / figures.raw.bytes_per_task);
      bindingSteady.push(figures.binding.steady_bytes_per_task);
      rawSteady.push(figures.raw.steady_bytes_per_task);
      steadyRatios.push(figures.binding.steady_bytes_per_task / figures.raw.steady_bytes_per_task);
      latencies.push(...figures.binding.latencies_ms);
    }
    console.log(`node waiting, ${count} tasks: CPU above idle ${median(above).toFixed(1)} ms/s, ` +
      `the library's own ${median(own).toFixed(1)} ms/s, ratio ${spread(cpuRatios)}; target <= 1.5x`);
    console.log(`node memory per open task, ${count} tasks, ${STEADY} s after the starts: ` +
      `${(median(bindingSteady) / 1024).toFixed(1)} KiB, the library's own ${(median(rawSteady) / 1024).toFixed(1)} KiB, ` +
      `ratio ${spread(steadyRatios)}; target <= 1.25x (0.5 s after: ${(median(bindingBytes) / 1024).toFixed(1)} KiB ` +
      `against ${(median(rawBytes) / 1024).toFixed(1)} KiB, ${spread(memoryRatios)})`);
    latencies.sort((a, b) => a - b);
    const p99 = latencies[Math.min(latencies.length - 1, Math.floor(latencies.length * 0.99))];
    console.log(`node end seen after the library's worker, ${count} tasks waiting: ` +
      `median ${median(latencies).toFixed(1)} ms, p99 ${p99.toFixed(1)} ms, max ${latencies[latencies.length - 1].toFixed(1)} ms ` +
      `(${latencies.length} ends, ${ROUNDS} rounds); target p99 <= 25 ms`);
  }
}

if (process.argv[2] === 'child') {
  child(process.argv[3], Number(process.argv[4]), Number(process.argv[5])).catch((error) => {
    console.error(error);
    process.exit(1);
  });
} else {
  main();
}
