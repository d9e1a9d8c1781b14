'use strict';
// Finding and loading the library (libtessel-duvu.so; tessel-duvu.dll on
// Windows) and declaring its six functions.
//
// Where it is looked for, in this order: the path given to load(), the
// environment variable TESSEL_DUVU_LIBRARY, the library's file beside this
// package (its root folder), and the plain name for the system's loader.
// A path given or set is the only place looked at, so that a mistake in it
// is reported rather than covered by another copy of the library.
const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');

// The file name on this platform. On Windows the DLL finds tessel.dll and
// plinth.dll in its own folder, where they are shipped beside it.
const LIBRARY_NAME = process.platform === 'win32' ? 'tessel-duvu.dll' : 'libtessel-duvu.so';
const LIBRARY_ENV = 'TESSEL_DUVU_LIBRARY';
const PACKAGE_DIR = path.resolve(__dirname, '..');

// Paths are UTF-16 (a JS string's own units, surrogate pairs included), the
// argument document UTF-8, task ids unsigned 64-bit. Out values are typed
// arrays of one element, written in place.
const DECLARATIONS = {
  conv: 'int tessel_conv_raw(const char16_t *sourcePath, const char16_t *destinationPath, const char *argumentsJson, uint64_t *taskID)',
  getProgress: 'int tessel_conv_getProgress_raw(uint64_t taskID, double *progress, int *errorCode)',
  close: 'int tessel_conv_close_raw(uint64_t taskID)',
  uniteStreams: 'int tessel_uniteStreams(const char16_t *firstInputPath, const char16_t *secondInputPath, const char16_t *outputPath)',
  saveFrameRaw: 'int tessel_saveFrameRaw(int32_t streamIndex, int32_t frameNumber, double timeSeconds)',
  audioConvRaw: 'int tessel_audioConvRaw(const char16_t *sourcePath, const char16_t *destinationPath, int32_t sampleRate, int32_t channels)',
};

/** The places to look at, each { where, file, isPath }, in order. */
function candidates(explicitPath, env) {
  if (explicitPath !== undefined && explicitPath !== null) {
    return [{ where: 'the path given', file: String(explicitPath), isPath: true }];
  }
  if (env[LIBRARY_ENV]) {
    return [{ where: LIBRARY_ENV, file: env[LIBRARY_ENV], isPath: true }];
  }
  return [
    { where: 'beside the package', file: path.join(PACKAGE_DIR, LIBRARY_NAME), isPath: true },
    { where: 'the system\'s loader', file: LIBRARY_NAME, isPath: false },
  ];
}

function firstLine(error) {
  return String(error && error.message ? error.message : error).split('\n')[0];
}

/**
 * Loads the library and returns { path, fn } with fn holding the six
 * declared functions. Throws one Error naming every place looked at.
 */
function loadLibrary(explicitPath, env = process.env) {
  const tried = [];
  if (explicitPath === undefined || explicitPath === null) {
    tried.push('no path given to load()');
    if (!env[LIBRARY_ENV]) tried.push(`${LIBRARY_ENV} not set`);
  }
  for (const { where, file, isPath } of candidates(explicitPath, env)) {
    if (isPath && !fs.existsSync(file)) {
      tried.push(`${where}: ${file}: no such file`);
      continue;
    }
    try {
      const handle = koffi.load(isPath ? path.resolve(file) : file);
      const fn = {};
      for (const [name, declaration] of Object.entries(DECLARATIONS)) {
        fn[name] = handle.func(declaration);
      }
      return { path: file, fn };
    } catch (error) {
      tried.push(`${where}: ${file}: ${firstLine(error)}`);
    }
  }
  if (explicitPath !== undefined && explicitPath !== null || env[LIBRARY_ENV]) {
    tried.push(`not looked at: beside the package and the system's loader (a path given or set is the only place used)`);
  }
  const error = new Error(`cannot load ${LIBRARY_NAME}; looked at: ${tried.join('; ')}`);
  error.code = 'ERR_DLOPEN_FAILED';
  throw error;
}

module.exports = { loadLibrary, LIBRARY_NAME, LIBRARY_ENV };
