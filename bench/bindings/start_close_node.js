'use strict';
// The Node.js binding's start and close of a conversion (startConversion,
// then Task#close) against raw koffi calls of tessel_conv_raw and
// tessel_conv_close_raw of the same loaded library.
//
// Each start converts the same one-byte input into an output that is not
// there yet; both sides remove the output after the close, and the removal
// is timed on both. Rounds alternate between the two; each figure is the
// median over the rounds, the ratio the median of the rounds' ratios. The
// raw side is what a careful koffi caller writes: the functions declared
// once, the argument document made once, the task id's typed array made
// once; before each start the same checks of the files as the binding's
// (the system calls it makes: a stat and a readability test of the input,
// then the output's exclusive creation and a stat of it); koffi turns the
// path strings into UTF-16 at each call.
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
const CALLS = BRIEF ? 20 : 200;
const ROUNDS = BRIEF ? 1 : 41;

function main() {
  const libraryPath = process.env[tesselDuvu.LIBRARY_ENV];
  const library = tesselDuvu.load(libraryPath);
  const raw = koffi.load(libraryPath);
  const start = raw.func('int tessel_conv_raw(const char16_t *sourcePath, const char16_t *destinationPath, ' +
    'const char *argumentsJson, uint64_t *taskID)');
  const close = raw.func('int tessel_conv_close_raw(uint64_t taskID)');
  const document = JSON.stringify(tesselDuvu.DEFAULT_MEMBERS);
  const taskId = new BigUint64Array(1);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-duvu-bench-'));
  try {
    const source = path.join(folder, 'in.bin');
    const destination = path.join(folder, 'out.bin');
    fs.writeFileSync(source, 'x');
    const throughBinding = (calls) => {
      for (let i = 0; i < calls; ++i) {
        library.startConversion(source, destination).close();
        // A conversion that ended before the close is kept; one that had
        // not leaves nothing.
        fs.rmSync(destination, { force: true });
      }
    };
    const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW, O_NONBLOCK } = fs.constants;
    const create = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;
    const checked = (input, output) => {
      if (!fs.statSync(input, { bigint: true }).isFile()) throw new Error(`${input} is no file`);
      fs.accessSync(input, fs.constants.R_OK);
      const fd = fs.openSync(output, create, 0o666);
      try {
        fs.fstatSync(fd, { bigint: true });
      } finally {
        fs.closeSync(fd);
      }
    };
    const throughKoffi = (calls) => {
      for (let i = 0; i < calls; ++i) {
        checked(source, destination);
        const result = start(source, destination, document, taskId);
        if (result !== 0 || close(taskId[0]) !== 0) throw new Error(`the raw start or close failed (${result})`);
        fs.unlinkSync(destination);
      }
    };
    compare({ name: 'node start+close', rawName: 'raw koffi', throughBinding, throughRaw: throughKoffi,
      rounds: ROUNDS, calls: CALLS, target: 1.25, unit: 'us' });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main();
