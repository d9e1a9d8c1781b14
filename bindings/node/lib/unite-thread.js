'use strict';
// Uniting blocks for the whole job, so it runs on a thread of the
// binding's own, a worker thread per uniting, never on libuv's shared
// pool, where it would hold up fs, dns, zlib and crypto meanwhile.
//
// In the worker this file loads the library by the path the main thread
// loaded it from (the loader hands back the same one), makes the one call
// and posts its result.
const { Worker, isMainThread, parentPort, workerData } = require('node:worker_threads');

/**
 * Resolves with tessel_uniteStreams(first, second, output) of the library
 * at `libraryPath`, run on a thread of its own.
 */
function uniteOnItsOwnThread(libraryPath, first, second, output) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { libraryPath, paths: [first, second, output] } });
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

if (!isMainThread && workerData !== null && typeof workerData === 'object' && workerData.paths !== undefined &&
    parentPort !== null) {
  const path = require('node:path');
  const { loadLibrary } = require('./library');
  // A library the system's loader found by its name is found so again.
  const { fn } = loadLibrary(path.isAbsolute(workerData.libraryPath) ? workerData.libraryPath : undefined);
  parentPort.postMessage(fn.uniteStreams(...workerData.paths));
}

module.exports = { uniteOnItsOwnThread };
