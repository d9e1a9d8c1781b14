'use strict';
// Node.js binding of libtessel-duvu.so.
//
//   const tessel = require('tessel-duvu');
//   await tessel.convert('in.bin', 'out.bin', { VideoWidth: 1920 },
//                        { onProgress: (percent) => console.log(`${percent}%`) });
//
// The module functions use a library loaded on first use (see library.js
// for where it is looked for); load(path) loads one explicitly.

// A Node.js older than the package's floor (package.json's engines) would
// fail further on with messages that name nothing useful: said here, in one
// line, before anything newer than that Node.js is reached.
(function checkNodeVersion() {
  var floor = /[0-9]+/.exec(require('../package.json').engines.node)[0];
  var major = Number(process.versions.node.split('.')[0]);
  if (major < Number(floor)) {
    throw new Error('tessel-duvu needs Node.js ' + floor + ' or later; this is Node.js ' + process.versions.node);
  }
})();

const { loadLibrary, LIBRARY_NAME, LIBRARY_SONAME, LIBRARY_ENV } = require('./library');
const { converter: converterInUse } = require('./converter');
const { codes, TesselError, TesselPathError } = require('./errors');
const { DEFAULT_MEMBERS } = require('./arguments');
const { Task } = require('./task');
const conversion = require('./conversion');
const uniting = require('./unite');
const passthrough = require('./passthrough');

/** One loaded libtessel-duvu.so and the calls made through it. */
class Library {
  #fn;

  /** Loads the library from `path`, or looks for it (see load()). */
  constructor(path) {
    const { path: found, fn } = loadLibrary(path);
    this.#fn = fn;
    /** Where the library was loaded from. */
    this.path = found;
  }

  startConversion(source, destination, members, options) {
    return conversion.startConversion(this.#fn, source, destination, members, options);
  }

  convert(source, destination, members, options) {
    return conversion.convert(this.#fn, source, destination, members, options);
  }

  unite(first, second, output, options) {
    return uniting.unite(this.#fn, first, second, output, options);
  }

  saveFrameRaw(streamIndex, frameNumber, timeSeconds) {
    passthrough.saveFrameRaw(this.#fn, streamIndex, frameNumber, timeSeconds);
  }

  audioConvRaw(source, destination, sampleRate, channels, options) {
    passthrough.audioConvRaw(this.#fn, source, destination, sampleRate, channels, options);
  }

  /**
   * The converter (libtessel.so) and logging service (libplinth.so) this
   * library runs with: { tessel: { path, standin }, plinth: { path, standin },
   * isStandin }, `standin` being the stand-in's mark or null.
   */
  get converter() {
    return converterInUse();
  }
}

let defaultLibrary;

/** Loads the library and makes it the one the module functions use. */
function load(path) {
  defaultLibrary = new Library(path);
  return defaultLibrary;
}

function library() {
  if (defaultLibrary === undefined) defaultLibrary = new Library();
  return defaultLibrary;
}

module.exports = {
  Library,
  Task,
  TesselError,
  TesselPathError,
  DEFAULT_MEMBERS,
  LIBRARY_NAME,
  LIBRARY_SONAME,
  LIBRARY_ENV,
  codes,
  load,
  startConversion: (...args) => library().startConversion(...args),
  // Promise-returning functions reject, never throw, also when loading fails.
  convert: async (...args) => library().convert(...args),
  unite: async (...args) => library().unite(...args),
  saveFrameRaw: (...args) => library().saveFrameRaw(...args),
  audioConvRaw: (...args) => library().audioConvRaw(...args),
  /** The converter and logging service the default library runs with (see Library#converter). */
  converter: () => library().converter,
};
