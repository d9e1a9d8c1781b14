'use strict';
// Finding and loading the library (libtessel-duvu.so; tessel-duvu.dll on
// Windows) and declaring its six functions.
//
// Where it is looked for, in this order: the path given to load(), the
// environment variable TESSEL_DUVU_LIBRARY, the platform package that npm
// installs through optionalDependencies (@tessel-duvu/linux-x64 or
// linux-arm64; on Windows @tessel-duvu/win32-x64 or win32-ia32, the DLL with
// the GCC runtime DLLs it needs beside it), the library of the install tree
// this package is part of (<prefix>/share/tessel-duvu/node, installed by npm
// as a link: <prefix>/lib), a library
// beside this package (its root folder), and the names for the system's
// loader (the runtime name libtessel-duvu.so.0 first; on Windows the DLL's
// one name, tessel-duvu.dll). A path given or set is the only place looked
// at, so that a mistake in it is reported rather than covered by another
// copy of the library.
//
// When the package tessel-duvu-standins is installed (for tests: it copies
// bytes and converts nothing), its libtessel.so and libplinth.so are loaded
// first, so that the library takes them (see standins.js).
const fs = require('node:fs');
const path = require('node:path');
const koffi = require('koffi');
const { preloadStandins } = require('./standins');
const { environmentHooks } = require('./environment');
const { uniteOnItsOwnThread } = require('./unite-thread');

// The file name on this platform. On Windows the DLL finds tessel.dll and
// plinth.dll in its own folder, where they are shipped beside it, and has
// no versioned name.
const WINDOWS = process.platform === 'win32';
const LIBRARY_NAME = WINDOWS ? 'tessel-duvu.dll' : 'libtessel-duvu.so';
const { version: VERSION } = require('../package.json');
/** The runtime name of this ABI: libtessel-duvu.so.MAJOR (the DLL's name on Windows). */
const LIBRARY_SONAME = WINDOWS ? LIBRARY_NAME : `${LIBRARY_NAME}.${VERSION.split('.')[0]}`;
const LIBRARY_ENV = 'TESSEL_DUVU_LIBRARY';
const PACKAGE_DIR = path.resolve(__dirname, '..');
/** npm's platform-cpu pair of this process, and its package of the native library. */
const PLATFORM = `${process.platform}-${process.arch}`;
const PLATFORM_PACKAGE = `@tessel-duvu/${PLATFORM}`;
/** The platforms tessel-duvu has a platform package for. */
const PLATFORMS = ['linux-x64', 'linux-arm64', 'win32-x64', 'win32-ia32'];
/** <prefix>/lib where this package is an install tree's <prefix>/share/tessel-duvu/node, or null. */
function installTreeLibDir(packageDir = PACKAGE_DIR) {
  const share = path.dirname(path.dirname(packageDir));
  if (path.basename(packageDir) !== 'node' || path.basename(path.dirname(packageDir)) !== 'tessel-duvu' ||
      path.basename(share) !== 'share') return null;
  return path.join(path.dirname(share), 'lib');
}

// On Windows: the GCC runtime DLLs a 32-bit tessel-duvu.dll is shipped with
// (in the order they need each other), and the DLLs it needs by name. A DLL
// loaded by path finds its own imports on the loader's search path, not in
// its folder: the runtime DLLs beside it are loaded first, by path, and
// what is still missing is named when it cannot be loaded.
const WINDOWS_RUNTIME = ['libwinpthread-1.dll', 'libgcc_s_dw2-1.dll', 'libstdc++-6.dll'];
const WINDOWS_NEEDED = ['tessel.dll', 'plinth.dll'];
const runtimeLoaded = new Map();

function loadRuntimeBeside(file) {
  for (const name of WINDOWS_RUNTIME) {
    const beside = path.join(path.dirname(path.resolve(file)), name);
    if (!runtimeLoaded.has(name) && fs.existsSync(beside)) runtimeLoaded.set(name, koffi.load(beside));
  }
}

/**
 * The DLLs that `file` (tessel-duvu.dll) needs and Windows would not find:
 * neither beside it, nor in the working folder, nor in a folder of PATH.
 * The runtime DLLs count only where one of them is shipped beside it, and
 * those already `loaded` (by name) not at all.
 */
function missingWindowsDlls(file, env = process.env, cwd = process.cwd(), loaded = runtimeLoaded) {
  const folder = path.dirname(path.resolve(file));
  const dirs = [folder, cwd, ...String(env.PATH || env.Path || '').split(';').filter(Boolean)];
  const runtimeBeside = WINDOWS_RUNTIME.some((name) => fs.existsSync(path.join(folder, name)));
  const needed = [...(runtimeBeside ? WINDOWS_RUNTIME : []), ...WINDOWS_NEEDED];
  return needed.filter((name) => !loaded.has(name) && !dirs.some((dir) => fs.existsSync(path.join(dir, name))));
}

/** The folder of the installed platform package, or null. */
function platformPackageDir() {
  try {
    return path.dirname(require.resolve(`${PLATFORM_PACKAGE}/package.json`, { paths: [PACKAGE_DIR] }));
  } catch {
    return null;
  }
}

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
  const places = [];
  const platformDir = platformPackageDir();
  if (platformDir !== null) {
    places.push({ where: PLATFORM_PACKAGE, file: path.join(platformDir, LIBRARY_NAME), isPath: true });
  }
  const names = [...new Set([LIBRARY_SONAME, LIBRARY_NAME])];
  const treeLib = installTreeLibDir();
  if (treeLib !== null) {
    for (const name of names) {
      places.push({ where: 'the install tree', file: path.join(treeLib, name), isPath: true });
    }
  }
  for (const name of names) {
    places.push({ where: 'beside the package', file: path.join(PACKAGE_DIR, name), isPath: true });
  }
  for (const name of names) {
    places.push({ where: 'the system\'s loader', file: name, isPath: false });
  }
  return places;
}

function firstLine(error) {
  return String(error && error.message ? error.message : error).split('\n')[0];
}

/** What to install when the platform package is missing, or why there is none. */
function platformPackageHint() {
  if (PLATFORMS.includes(PLATFORM)) {
    return `the platform package ${PLATFORM_PACKAGE} (the library for ${PLATFORM}) is not installed: ` +
      `npm install ${PLATFORM_PACKAGE}, or install tessel-duvu without --omit=optional`;
  }
  return `there is no platform package for ${PLATFORM} (tessel-duvu has ${PLATFORMS.join(', ')}): ` +
    `set ${LIBRARY_ENV} to a ${LIBRARY_NAME} built for it`;
}

/**
 * Loads the library and returns { path, fn } with fn holding the six
 * declared functions and, as fn.environment, the hooks that close a
 * worker's tasks when it ends (environment.js). Throws one Error naming
 * every place looked at.
 */
function loadLibrary(explicitPath, env = process.env) {
  if (!WINDOWS) preloadStandins();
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
      if (WINDOWS && isPath) loadRuntimeBeside(file);
      preloadStandins();
      const handle = koffi.load(isPath ? path.resolve(file) : file);
      const fn = {};
      for (const [name, declaration] of Object.entries(DECLARATIONS)) {
        fn[name] = handle.func(declaration);
      }
      fn.environment = environmentHooks(handle);
      // Uniting, on a thread of its own that loads the same library.
      const libraryPath = isPath ? path.resolve(file) : file;
      fn.uniteOnItsOwnThread = (first, second, output) => uniteOnItsOwnThread(libraryPath, first, second, output);
      return { path: file, fn };
    } catch (error) {
      const missing = WINDOWS && isPath ? missingWindowsDlls(file, env) : [];
      const needs = missing.length === 0 ? '' :
        ` (it needs ${missing.join(', ')}: not beside it, in the working folder or on PATH)`;
      tried.push(`${where}: ${file}: ${firstLine(error)}${needs}`);
    }
  }
  const given = explicitPath !== undefined && explicitPath !== null || env[LIBRARY_ENV];
  if (given) {
    tried.push(`not looked at: beside the package and the system's loader (a path given or set is the only place used)`);
  }
  const hint = !given && platformPackageDir() === null && installTreeLibDir() === null ? `: ${platformPackageHint()}` : '';
  const error = new Error(`cannot load ${LIBRARY_NAME}${hint}; looked at: ${tried.join('; ')}`);
  error.code = 'ERR_DLOPEN_FAILED';
  throw error;
}

module.exports = { loadLibrary, missingWindowsDlls, installTreeLibDir, LIBRARY_NAME, LIBRARY_SONAME, LIBRARY_ENV, PLATFORM_PACKAGE };
