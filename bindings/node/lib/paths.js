'use strict';
// Checks of the paths a person hands to the binding, so that a mistake is
// told as one line naming the file and the reason, and nothing is replaced
// or lost by surprise. The library itself would accept any path and report
// a failure only later, as the converter's code.
const fs = require('node:fs');
const path = require('node:path');
const { fileURLToPath } = require('node:url');
const { TesselPathError, invalidType } = require('./errors');

/** Returns `value` (a string or a file: URL) as a path string. */
function pathText(role, value) {
  if (value instanceof URL) return fileURLToPath(value);
  if (typeof value !== 'string') {
    throw invalidType(`${role} must be a path string or a file: URL, got ${value === null ? 'null' : typeof value}`);
  }
  if (value === '') throw new TesselPathError('ENOENT', role, value, 'the path is empty');
  if (value.includes('\0')) throw new TesselPathError('EINVAL', role, value, 'the path contains a NUL character');
  return value;
}

function statOrNull(file) {
  try {
    return fs.statSync(file);
  } catch (error) {
    if (error.code === 'ENOENT' || error.code === 'ENOTDIR') return null;
    throw error;
  }
}

/** Checks an input: it must be a readable file. Returns its stat. */
function checkInput(role, file) {
  const stat = statOrNull(file);
  if (stat === null) throw new TesselPathError('ENOENT', role, file, 'no such file');
  if (stat.isDirectory()) throw new TesselPathError('EISDIR', role, file, 'is a folder, not a file');
  try {
    fs.accessSync(file, fs.constants.R_OK);
  } catch {
    throw new TesselPathError('EACCES', role, file, 'cannot be read (permission denied)');
  }
  return stat;
}

/**
 * Checks an output: its folder exists and can be written, it is no folder,
 * none of the inputs, and, unless `overwrite`, not yet there.
 */
function checkOutput(role, file, inputs, overwrite) {
  const folder = path.dirname(path.resolve(file));
  const folderStat = statOrNull(folder);
  if (folderStat === null || !folderStat.isDirectory()) {
    throw new TesselPathError('ENOENT', role, file, `its folder ${JSON.stringify(folder)} does not exist`);
  }
  try {
    fs.accessSync(folder, fs.constants.W_OK);
  } catch {
    throw new TesselPathError('EACCES', role, file, `its folder ${JSON.stringify(folder)} cannot be written (permission denied)`);
  }
  const stat = statOrNull(file);
  if (stat === null) return;
  if (stat.isDirectory()) throw new TesselPathError('EISDIR', role, file, 'is a folder, not a file');
  for (const [inputRole, inputStat] of inputs) {
    if (stat.dev === inputStat.dev && stat.ino === inputStat.ino) {
      throw new TesselPathError('EINVAL', role, file, `is the ${inputRole} itself; writing it would destroy the input`);
    }
  }
  if (!overwrite) {
    throw new TesselPathError('EEXIST', role, file, 'already exists (pass { overwrite: true } to replace it)');
  }
}

/**
 * Checks the inputs and the output of one job and returns their path
 * strings, inputs first: `checkedPaths({ source }, 'destination', dst, overwrite)`.
 */
function checkedPaths(inputs, outputRole, output, overwrite) {
  const inputPaths = Object.entries(inputs).map(([role, value]) => [role, pathText(role, value)]);
  const outputPath = pathText(outputRole, output);
  const stats = inputPaths.map(([role, file]) => [role, checkInput(role, file)]);
  checkOutput(outputRole, outputPath, stats, overwrite);
  return [...inputPaths.map(([, file]) => file), outputPath];
}

module.exports = { checkedPaths };
