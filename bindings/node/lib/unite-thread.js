'use strict';
// Uniting blocks for the whole job, so it runs on a thread of the
// binding's own, a worker thread per uniting, never on libuv's shared
// pool, where it would hold up fs, dns, zlib and crypto meanwhile.
//
// In the worker this file loads the library by the path the main thread
// loaded it from (the loader hands back the same one), makes the one call
// and posts its result.
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

// The key of this file's own workers' data: a program's worker threads load
// this file too (through the binding), with data of their own.
const UNITING = 'tessel-duvu uniting';

/**
 * Resolves with tessel_uniteStreams(first, second, output) of the library
 * at `libraryPath`, run on a thread of its own.
 */
function uniteOnItsOwnThread(libraryPath, first, second, output) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { [UNITING]: { libraryPath, paths: [first, second, output] } } });
    let settled = false;
    worker.once('message', (result) => {
      settled = true;
      resolve(result);
    });
    worker.once('error', (error) => {
      settled = true;
      reject(error);
    });
    worker.once('exit', (code) => {
      if (!settled) reject(new Error(`the uniting's thread ended (exit code ${code}) without a result`));
    });
  });
}

// Exported before the worker's part below loads the library, which loads
// this file again: the library finds the function, not a half-made module.
module.exports = { uniteOnItsOwnThread };

if (!isMainThread && parentPort !== null && workerData !== null && typeof workerData === 'object' &&
    Object.prototype.hasOwnProperty.call(workerData, UNITING)) {
  const path = require('node:path');
  const { loadLibrary } = require('./library');
  const job = workerData[UNITING];
  // A library the system's loader found by its name is found so again.
  const { fn } = loadLibrary(path.isAbsolute(job.libraryPath) ? job.libraryPath : undefined);
  parentPort.postMessage(fn.uniteStreams(...job.paths));
}
