'use strict';
// What a job does to its output. Without overwrite the output is created
// here, exclusively, before the library is called, so that two jobs can
// never both write it and a link planted at its name is never followed. The
// output is looked at before the job starts and again after it failed, so
// that an output the converter never touched (an existing file it refused
// to write, say) is not called incomplete, and an empty file made here for
// a job that failed is removed again.
const fs = require('node:fs');
const { checkedInputs, checkOutput, outputExists, outputName } = require('./paths');
const { TesselPathError } = require('./errors');

// O_EXCL with O_CREAT refuses anything at the name, a symbolic link too
// (O_NOFOLLOW says so once more); O_NONBLOCK keeps the open from waiting on
// a FIFO. On Windows this is CreateFileW with CREATE_NEW.
const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW = 0, O_NONBLOCK = 0 } = fs.constants;
const CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK;

// A TesselPathError's code for what the system said of the create.
const PATH_CODES = {
  ENOENT: 'ENOENT', ENOTDIR: 'ENOENT', EISDIR: 'EISDIR', EACCES: 'EACCES', EPERM: 'EACCES', EROFS: 'EACCES',
};

function state(stat) {
  return { exists: true, dev: stat.dev, ino: stat.ino, size: stat.size, mtimeNs: stat.mtimeNs };
}

/** The output's identity, size and change time now; { exists: false } when there is none. */
function observeOutput(file) {
  try {
    return state(fs.statSync(outputName(file), { bigint: true }));
  } catch {
    return { exists: false };
  }
}

/**
 * Makes the output `file` ready for a job and returns { before, created }:
 * what was there before, and whether it was created here. Without
 * `overwrite` it is created, empty and exclusively: one open that fails if
 * anything is at the name and that also answers whether the folder exists
 * and can be written; a failure is then named by the usual checks. With
 * `overwrite` the output is checked as it is.
 */
function claimOutput(role, file, inputs, overwrite) {
  if (overwrite) {
    checkOutput(role, file, true, inputs, true);
    return { before: observeOutput(file), created: false };
  }
  let fd;
  try {
    fd = fs.openSync(outputName(file), CREATE_FLAGS, 0o666);
  } catch (error) {
    checkOutput(role, file, true, inputs, true);
    if (error.code === 'EEXIST') throw outputExists(role, file);
    throw new TesselPathError(PATH_CODES[error.code] || 'EINVAL', role, file,
      `cannot be created (${error.code || error.message})`);
  }
  try {
    return { before: state(fs.fstatSync(fd, { bigint: true })), created: true };
  } finally {
    fs.closeSync(fd);
  }
}

/**
 * Checks the inputs of one job and claims its output (claimOutput): returns
 * { paths, output }, the path strings, inputs first, and the claim.
 */
function claimedPaths(inputs, outputRole, output, overwrite) {
  const checked = checkedInputs(inputs, outputRole, output);
  const outputPath = checked.paths[checked.paths.length - 1];
  return { paths: checked.paths, output: claimOutput(outputRole, outputPath, checked.inputs, overwrite) };
}

/**
 * After a refused start or a failed job: removes the output if it is still
 * the empty file created for the job (the same file, nothing written).
 * Any other file is left alone.
 */
function releaseOutput(file, output) {
  const after = observeOutput(file);
  if (!output.created || !after.exists || after.dev !== output.before.dev || after.ino !== output.before.ino ||
      after.size !== 0n) {
    return;
  }
  try {
    fs.unlinkSync(outputName(file));
  } catch {
    // Gone already, or not ours to remove: what is there is told as it is.
  }
}

function unchanged(before, after) {
  return before.exists && after.dev === before.dev && after.ino === before.ino &&
    after.size === before.size && after.mtimeNs === before.mtimeNs;
}

/**
 * Says what the failed job left at `file`, given how it found the output
 * (claimOutput): nothing (an empty file created for the job is removed),
 * the file as it was, or an incomplete output and its size.
 */
function describeOutputLeft(file, output) {
  releaseOutput(file, output);
  const after = observeOutput(file);
  const shown = JSON.stringify(file);
  if (!after.exists) return `no output was left behind at ${shown}`;
  if (!output.created && unchanged(output.before, after)) return `the output ${shown} is as it was`;
  return `the output ${shown} was left behind and is incomplete (${after.size} bytes)`;
}

module.exports = { claimedPaths, releaseOutput, describeOutputLeft };
