'use strict';
// Checks of the paths a person hands to the binding, so that a mistake is
// told as one line naming the file and the reason, and nothing is replaced
// or lost by surprise. The library itself would accept any path and report
// a failure only later, as the converter's code.
//
// The checks look at the very file the converter will open. The library
// hands the converter the UTF-8 form of each UTF-16 path, an unpaired low
// surrogate written as its own three bytes (U+DC00 as ED B0 80), and refuses
// a path with an unpaired high surrogate. Node's file functions make U+FFFD
// (EF BF BD) of any unpaired surrogate, and so would look at another file:
// a path holding one is checked by the library's bytes, as a Buffer.
const fs = require('node:fs');
const path = require('node:path');
const { fileURLToPath } = require('node:url');
const { TesselPathError, invalidType } = require('./errors');

// Windows: a name in the device namespace (\\.\pipe\x, \\.\COM1) is no file.
// It is refused by its name alone: looking at it would open it, and opening
// a named pipe connects to its server.
const WINDOWS_DEVICE = /^[\\/]{2}\.[\\/]/;

// Windows: a DOS device name (NUL, CON, COM1, aux.txt, ...) as a path's last
// part names a device in every folder, not a file: refused by its name, as
// the tool and .NET refuse it, before anything opens it.
const DOS_DEVICE = /^(con|prn|aux|nul|com[0-9\u00b9\u00b2\u00b3]|lpt[0-9\u00b9\u00b2\u00b3]|conin\$|conout\$)(\.[^.]*)*[. ]*$/i;

/** Whether the last part of `file` is a DOS device name (which Windows reads as a device). */
function isDosDeviceName(file) {
  const last = file.split(/[\\/]/).pop();
  return DOS_DEVICE.test(last.replace(/:.*$/, ''));
}

/** Returns `value` (a string or a file: URL) as an absolute path string. */
function pathText(role, value) {
  if (value instanceof URL) return fileURLToPath(value);
  if (typeof value !== 'string') {
    throw invalidType(`${role} must be a path string or a file: URL, got ${value === null ? 'null' : typeof value}`);
  }
  if (value === '') throw new TesselPathError('ENOENT', role, value, 'the path is empty');
  if (value.includes('\0')) throw new TesselPathError('EINVAL', role, value, 'the path contains a NUL character');
  if (process.platform === 'win32' && (WINDOWS_DEVICE.test(value) || isDosDeviceName(value))) {
    throw new TesselPathError('EINVAL', role, value, 'names a device or a pipe, not a regular file');
  }
  return absolute(value);
}

/**
 * `file` made absolute against the working folder of the call, once: the
 * checks, the create and the library all name the file this folder holds
 * now, whatever the folder is later. On POSIX nothing is normalised ("a/.."
 * is left to the system, as a link may be in it).
 */
function absolute(file) {
  if (path.isAbsolute(file)) return file;
  if (process.platform === 'win32') return path.resolve(file);
  const folder = process.cwd();
  return folder.endsWith('/') ? folder + file : `${folder}/${file}`;
}

const isHigh = (unit) => unit >= 0xd800 && unit <= 0xdbff;
const isLow = (unit) => unit >= 0xdc00 && unit <= 0xdfff;

/** The first UTF-16 unit of `text` that is a surrogate without its pair, or undefined. */
function unpairedSurrogate(text) {
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (isHigh(unit) && i + 1 < text.length && isLow(text.charCodeAt(i + 1))) {
      i += 1;
    } else if (isHigh(unit) || isLow(unit)) {
      return unit;
    }
  }
  return undefined;
}

/** The UTF-8 bytes the library makes of `text`, which holds no unpaired high surrogate. */
function libraryBytes(text) {
  const bytes = [];
  for (let i = 0; i < text.length; i += 1) {
    let point = text.charCodeAt(i);
    if (isHigh(point)) {
      point = 0x10000 + ((point - 0xd800) << 10) + (text.charCodeAt(i + 1) - 0xdc00);
      i += 1;
    }
    if (point < 0x80) {
      bytes.push(point);
    } else if (point < 0x800) {
      bytes.push(0xc0 | (point >> 6), 0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
      bytes.push(0xe0 | (point >> 12), 0x80 | ((point >> 6) & 0x3f), 0x80 | (point & 0x3f));
    } else {
      bytes.push(0xf0 | (point >> 18), 0x80 | ((point >> 12) & 0x3f), 0x80 | ((point >> 6) & 0x3f), 0x80 | (point & 0x3f));
    }
  }
  return Buffer.from(bytes);
}

const hex = (unit) => `U+${unit.toString(16).toUpperCase()}`;

/**
 * The name to check for `file`: the string itself where Node's file
 * functions name the same file as the library, else the library's bytes.
 * `library` false is for a path the converter takes as UTF-16 and decodes
 * in its own way: one with an unpaired surrogate cannot be checked there.
 */
function fileName(role, file, library) {
  const unit = unpairedSurrogate(file);
  if (unit === undefined) return file;
  if (isHigh(unit)) {
    throw new TesselPathError('EINVAL', role, file,
      `holds an unpaired high surrogate (${hex(unit)}), which names no file`);
  }
  if (!library) {
    throw new TesselPathError('EINVAL', role, file,
      `holds an unpaired surrogate (${hex(unit)}); the converter decodes this path itself, so the file it names cannot be checked`);
  }
  if (process.platform === 'win32') {
    // There the file opened has the UTF-16 name with the surrogate as it
    // is, which Node's file functions cannot name (U+FFFD is another file).
    throw new TesselPathError('EINVAL', role, file,
      `holds an unpaired surrogate (${hex(unit)}); on Windows Node cannot look at the file it names, so it cannot be checked`);
  }
  return libraryBytes(file);
}

function statOrNull(name) {
  try {
    return fs.statSync(name, { bigint: true });
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') return null;
    throw error;
  }
}

function lstatOrNull(name) {
  try {
    return fs.lstatSync(name);
  } catch {
    return null;
  }
}

/** Checks an input: it must be a readable regular file. Returns its stat. */
function checkInput(role, file, name) {
  const stat = statOrNull(name);
  if (stat === null) throw new TesselPathError('ENOENT', role, file, 'no such file');
  if (stat.isDirectory()) throw new TesselPathError('EISDIR', role, file, 'is a folder, not a file');
  if (!stat.isFile()) throw new TesselPathError('EINVAL', role, file, 'is not a regular file');
  try {
    fs.accessSync(name, fs.constants.R_OK);
  } catch {
    throw new TesselPathError('EACCES', role, file, 'cannot be read (permission denied)');
  }
  return stat;
}

/**
 * Checks an output: its folder exists and can be written, it is no folder,
 * none of the inputs, and, unless `overwrite`, not yet there.
 */
function checkOutput(role, file, library, inputs, overwrite) {
  const folder = path.dirname(path.resolve(file));
  const folderName = fileName(role, folder, library);
  const folderStat = statOrNull(folderName);
  if (folderStat === null || !folderStat.isDirectory()) {
    throw new TesselPathError('ENOENT', role, file, `its folder ${JSON.stringify(folder)} does not exist`);
  }
  try {
    fs.accessSync(folderName, fs.constants.W_OK);
  } catch {
    throw new TesselPathError('EACCES', role, file, `its folder ${JSON.stringify(folder)} cannot be written (permission denied)`);
  }
  const name = fileName(role, file, library);
  const stat = statOrNull(name);
  if (stat === null) {
    // A dangling link is something at the name: the converter would
    // create the file it names.
    if (!overwrite && lstatOrNull(name) !== null) throw outputExists(role, file);
    return;
  }
  if (stat.isDirectory()) throw new TesselPathError('EISDIR', role, file, 'is a folder, not a file');
  for (const [inputRole, inputStat] of inputs) {
    if (stat.dev === inputStat.dev && stat.ino === inputStat.ino) {
      throw new TesselPathError('EINVAL', role, file, `is the ${inputRole} itself; writing it would destroy the input`);
    }
  }
  if (!overwrite) throw outputExists(role, file);
}

/** The error for an output that is there already and may not be replaced. */
function outputExists(role, file) {
  return new TesselPathError('EEXIST', role, file, 'already exists (pass { overwrite: true } to replace it)');
}

/**
 * Checks the inputs of one job, and the output's path text: returns
 * { paths, inputs } with the path strings, inputs first, and each input's
 * [role, stat]. `converterDecodes` is for the pass-through call, whose
 * paths the converter, not the library, turns into file names.
 */
function checkedInputs(inputs, outputRole, output, converterDecodes = false) {
  const library = !converterDecodes;
  const inputPaths = Object.entries(inputs).map(([role, value]) => [role, pathText(role, value)]);
  const outputPath = pathText(outputRole, output);
  const names = inputPaths.map(([role, file]) => fileName(role, file, library));
  fileName(outputRole, outputPath, library);
  const stats = inputPaths.map(([role, file], index) => [role, checkInput(role, file, names[index])]);
  return { paths: [...inputPaths.map(([, file]) => file), outputPath], inputs: stats };
}

/**
 * Checks the inputs and the output of one job and returns their path
 * strings, inputs first: `checkedPaths({ source }, 'destination', dst, overwrite)`.
 * `converterDecodes` as for checkedInputs.
 */
function checkedPaths(inputs, outputRole, output, overwrite, { converterDecodes = false } = {}) {
  const checked = checkedInputs(inputs, outputRole, output, converterDecodes);
  const outputPath = checked.paths[checked.paths.length - 1];
  checkOutput(outputRole, outputPath, !converterDecodes, checked.inputs, overwrite);
  return checked.paths;
}

/** The name of the file the library writes for the output path `file`, for looking at it. */
function outputName(file) {
  return unpairedSurrogate(file) === undefined ? file : libraryBytes(file);
}

module.exports = { checkedInputs, checkedPaths, checkOutput, isDosDeviceName, outputExists, outputName, libraryBytes };
