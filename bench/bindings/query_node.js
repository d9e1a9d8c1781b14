'use strict';
// The Node.js binding's progress query (Task#progress) against a raw koffi
// call of the same function of the same loaded library, on one open task.
//
// Rounds alternate between the two; each figure is the median over the
// rounds, the ratio the median of the rounds' ratios. The raw call is what
// a koffi caller writes at the least: the function declared once, typed
// arrays of one element made once, both values read.
//
// Environment: TESSEL_DUVU_LIBRARY (the library), NODE_PATH (koffi),
// TESSEL_BENCH_BRIEF=1 (a few calls only, to show that the program runs).
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const koffi = require('koffi');
const tesselDuvu = require('../../bindings/node/lib/index.js');
const { compare } = require('./rounds.js');

const BRIEF = process.env.TESSEL_BENCH_BRIEF === '1';
const CALLS = BRIEF ? 1000 : 1_000_000;
const ROUNDS = BRIEF ? 1 : 9;

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-duvu-bench-'));
  try {
    const source = path.join(folder, 'in.bin');
    fs.writeFileSync(source, 'x');
    const task = tesselDuvu.startConversion(source, path.join(folder, 'out.bin'));
    try {
      await task.wait({ pollMs: 1 });
      const raw = koffi.load(process.env[tesselDuvu.LIBRARY_ENV])
        .func('int tessel_conv_getProgress_raw(uint64_t taskID, double *progress, int *errorCode)');
      const percent = new Float64Array(1);
      const errorCode = new Int32Array(1);
      const id = task.id;
      let sink = 0;
      const throughBinding = (calls) => {
        for (let i = 0; i < calls; ++i) sink += task.progress().percent;
      };
      const throughKoffi = (calls) => {
        for (let i = 0; i < calls; ++i) {
          raw(id, percent, errorCode);
          sink += percent[0] + errorCode[0];
        }
      };
      if (task.progress().percent !== 100 || raw(id, percent, errorCode) !== 0) throw new Error('the task does not read as ended');
      compare({ name: 'node query', rawName: 'raw koffi', throughBinding, throughRaw: throughKoffi,
        rounds: ROUNDS, calls: CALLS, target: 1.1 });
      if (Number.isNaN(sink)) throw new Error('the reads gave no number');  // keeps the reads
    } finally {
      task.close();
    }
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
