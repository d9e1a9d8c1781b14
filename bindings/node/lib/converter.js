'use strict';
// Which converter (libtessel.so) and logging service (libplinth.so) the
// loaded libtessel-duvu.so runs with: the files the loader took, found with
// dlopen(RTLD_NOLOAD) by the names the library needs them by, dlsym of an
// exported function and dladdr (on Windows tessel.dll and plinth.dll by
// GetModuleHandleW, GetProcAddress and GetModuleFileNameW), and whether each
// is our stand-in (it exports the C string tessel_duvu_standin_tessel or
// _plinth).
const fs = require('node:fs');
const koffi = require('koffi');

const RTLD_LAZY = 0x1;
const RTLD_NOLOAD = 0x4;
let dl = null;

function loader() {
  if (dl === null) {
    // The loader's functions live in libdl.so.2 up to glibc 2.33 and in
    // libc.so.6 since; every glibc has libdl.so.2, whose lookups reach
    // libc.so.6 (its dependency) there.
    const libdl = koffi.load('libdl.so.2');
    const DlInfo = koffi.struct('tessel_duvu_Dl_info', {
      dli_fname: 'const char *', dli_fbase: 'void *', dli_sname: 'const char *', dli_saddr: 'void *',
    });
    dl = {
      open: libdl.func('void *dlopen(const char *file, int mode)'),
      sym: libdl.func('void *dlsym(void *handle, const char *name)'),
      close: libdl.func('int dlclose(void *handle)'),
      addr: libdl.func('int dladdr(void *address, _Out_ tessel_duvu_Dl_info *info)'),
    };
  }
  return dl;
}

function fileOf(address) {
  if (address === null) return null;
  const info = {};
  if (loader().addr(address, info) === 0 || !info.dli_fname) return null;
  try {
    return fs.realpathSync(info.dli_fname);
  } catch {
    return info.dli_fname;
  }
}

/** { path, standin } of the loaded library known as `soname`; null fields when not loaded. */
function loaded(soname, entryPoint, markName) {
  const { open, sym, close } = loader();
  const handle = open(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle === null) return { path: null, standin: null };
  try {
    const file = fileOf(sym(handle, entryPoint));
    const mark = sym(handle, markName);
    const standin = file !== null && mark !== null && fileOf(mark) === file ? koffi.decode(mark, 'char', -1) : null;
    return { path: file, standin };
  } finally {
    close(handle);
  }
}

let kernel32 = null;

function windowsLoader() {
  if (kernel32 === null) {
    const lib = koffi.load('kernel32.dll');
    kernel32 = {
      moduleHandle: lib.func('void *__stdcall GetModuleHandleW(const char16_t *name)'),
      procAddress: lib.func('void *__stdcall GetProcAddress(void *module, const char *name)'),
      fileName: lib.func('uint32_t __stdcall GetModuleFileNameW(void *module, char16_t *name, uint32_t size)'),
    };
  }
  return kernel32;
}

/**
 * Windows: { path, standin } of the module loaded as `dll` (by the name
 * tessel-duvu.dll imports it; GetModuleHandleW loads nothing), its file by
 * GetModuleFileNameW and its exported mark.
 */
function windowsLoaded(dll, entryPoint, markName) {
  const { moduleHandle, procAddress, fileName } = windowsLoader();
  const module = moduleHandle(dll);
  if (module === null || procAddress(module, entryPoint) === null) return { path: null, standin: null };
  const units = 32768;
  const name = Buffer.alloc(units * 2);
  const length = fileName(module, name, units);
  const file = length > 0 && length < units ? name.toString('utf16le', 0, length * 2) : null;
  const mark = procAddress(module, markName);
  return { path: file, standin: file !== null && mark !== null ? koffi.decode(mark, 'char', -1) : null };
}

/** The converter and logging service in use; `isStandin` when the converter is our stand-in. */
function converter() {
  const windows = process.platform === 'win32';
  const tessel = windows ? windowsLoaded('tessel.dll', 'createFactoryConv', 'tessel_duvu_standin_tessel')
    : loaded('libtessel.so', 'createFactoryConv', 'tessel_duvu_standin_tessel');
  const plinth = windows ? windowsLoaded('plinth.dll', 'createLogger', 'tessel_duvu_standin_plinth')
    : loaded('libplinth.so', 'createLogger', 'tessel_duvu_standin_plinth');
  return { tessel, plinth, isStandin: tessel.standin !== null };
}

module.exports = { converter };
