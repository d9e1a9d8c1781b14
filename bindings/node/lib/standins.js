'use strict';
// The stand-in converter and logging service, when the package
// tessel-duvu-standins is installed beside this one (for tests: it copies
// bytes and converts nothing). Installing it is the choice: its
// libtessel.so and libplinth.so are then loaded before libtessel-duvu.so,
// which takes them in place of any other copy on the loader path. Without
// it, nothing happens here. Its files are in a folder per platform, npm's
// platform-cpu pair (linux-x64/libtessel.so, linux-arm64/libplinth.so,
// win32-x64/tessel.dll, win32-ia32/plinth.dll): on Windows, loaded first,
// tessel-duvu.dll takes them by name.
const WINDOWS = process.platform === 'win32';
const PLATFORM_DIR = `${process.platform}-${process.arch}`;
const STANDIN_FILES = (WINDOWS ? ['tessel.dll', 'plinth.dll'] : ['libtessel.so', 'libplinth.so'])
  .map((name) => `${PLATFORM_DIR}/${name}`);
const path = require('node:path');
const koffi = require('koffi');

const STANDINS_PACKAGE = 'tessel-duvu-standins';
let loaded = null;

/** The folder of the installed stand-ins, or null. */
function standinsDir() {
  try {
    return path.dirname(require.resolve(`${STANDINS_PACKAGE}/package.json`, { paths: [path.resolve(__dirname, '..')] }));
  } catch {
    return null;
  }
}

function preloadStandins() {
  if (loaded !== null) return;
  const dir = standinsDir();
  const libraries = [];
  if (dir !== null) {
    for (const name of STANDIN_FILES) {
      const file = path.join(dir, name);
      try {
        libraries.push(koffi.load(file));
      } catch (error) {
        throw new Error(`the installed ${STANDINS_PACKAGE} has no loadable ${file}: ${error.message.split('\n')[0]}`);
      }
    }
  }
  loaded = libraries;
}

module.exports = { preloadStandins, STANDINS_PACKAGE };
