'use strict';
// What a job does to its output. The converter writes a file of the
// binding's own, created exclusively beside the output under a hidden name
// (".NAME.XXXXXX.tessel-part"); only a job that succeeded puts it at the
// output's name, in one rename, so that the name holds a whole result or
// what was there before. Without overwrite the output's name is also
// claimed here, created empty and exclusively before the library is
// called, so that two jobs can never both write it and a link planted at
// its name is never followed; the rename takes the place of that claim only
// while it is still the binding's. A job that failed or was cancelled
// removes its hidden file and its claim (keepPartial keeps the partial data
// as OUTPUT.partial) and leaves a file it was to replace as it was.
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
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

const LETTERS = 'abcdefghijklmnopqrstuvwxyz0123456789';

function state(stat) {
  return { exists: true, dev: stat.dev, ino: stat.ino, size: stat.size, mtimeNs: stat.mtimeNs, mode: stat.mode };
}

/** The output's identity, size and change time now; { exists: false } when there is none. */
function observeOutput(file) {
  try {
    return state(fs.statSync(outputName(file), { bigint: true }));
  } catch {
    return { exists: false };
  }
}

/** What is at the name itself, a link not followed. */
function observeName(file) {
  try {
    return state(fs.lstatSync(outputName(file), { bigint: true }));
  } catch {
    return { exists: false };
  }
}

const sameFile = (a, b) => a.exists && b.exists && a.dev === b.dev && a.ino === b.ino;

/** Whether the name holds the binding's claim: the same file, empty. */
const isClaim = (now, claim) => sameFile(now, claim) && now.size === 0n;

function create(file) {
  const fd = fs.openSync(outputName(file), CREATE_FLAGS, 0o666);
  try {
    return state(fs.fstatSync(fd, { bigint: true }));
  } finally {
    fs.closeSync(fd);
  }
}

function randomPart() {
  return Array.from(crypto.randomBytes(6), (byte) => LETTERS[byte % LETTERS.length]).join('');
}

/** Creates the hidden file beside `file`: { temporary, temporaryState }. */
function createTemporary(role, file) {
  const folder = path.dirname(file);
  const name = path.basename(file);
  let failure;
  for (let attempt = 0; attempt < 16; attempt += 1) {
    const temporary = `${folder}${path.sep}.${name}.${randomPart()}.tessel-part`;
    try {
      return { temporary, temporaryState: create(temporary) };
    } catch (error) {
      failure = error;
      if (error.code !== 'EEXIST') break;
    }
  }
  throw new TesselPathError(PATH_CODES[failure.code] || 'EINVAL', role, file,
    `cannot be written: no file can be made beside it (${failure.code || failure.message})`);
}

function unlinkQuietly(file) {
  try {
    fs.unlinkSync(outputName(file));
  } catch {
    // Gone already, or not ours to remove.
  }
}

/**
 * Makes the output `file` ready for a job and returns what the job needs
 * of it: what was there before, whether the name was claimed here, and the
 * hidden file the converter writes (none for a FIFO or a device being
 * replaced, which the converter is given as it is). Without `overwrite`
 * the name is claimed, empty and exclusively: one open that fails if
 * anything is at the name and that also answers whether the folder exists
 * and can be written; a failure is then named by the usual checks. With
 * `overwrite` the output is checked as it is.
 */
function claimOutput(role, file, inputs, overwrite, keepPartial) {
  let output;
  if (overwrite) {
    checkOutput(role, file, true, inputs, true);
    const before = observeOutput(file);
    output = { before, created: false, keepPartial };
    if (before.exists && (before.mode & 0o170000n) !== 0o100000n) return output;
  } else {
    try {
      output = { before: create(file), created: true, keepPartial };
    } catch (error) {
      checkOutput(role, file, true, inputs, true);
      if (error.code === 'EEXIST') throw outputExists(role, file);
      throw new TesselPathError(PATH_CODES[error.code] || 'EINVAL', role, file,
        `cannot be created (${error.code || error.message})`);
    }
  }
  try {
    Object.assign(output, createTemporary(role, file));
  } catch (error) {
    removeClaim(file, output);
    throw error;
  }
  return output;
}

/**
 * Checks the inputs of one job and claims its output (claimOutput): returns
 * { paths, output }, the path strings, inputs first, and the claim.
 */
function claimedPaths(inputs, outputRole, output, overwrite, keepPartial = false) {
  const checked = checkedInputs(inputs, outputRole, output);
  const outputPath = checked.paths[checked.paths.length - 1];
  return {
    paths: checked.paths, output: claimOutput(outputRole, outputPath, checked.inputs, overwrite, keepPartial),
  };
}

/** The name the library is given for the output `file`. */
function writeName(file, output) {
  return output.temporary ?? file;
}

/** Removes the claim while it is the binding's: the same file, empty. */
function removeClaim(file, output) {
  if (!output.created) return;
  output.created = false;
  if (isClaim(observeName(file), output.before)) unlinkQuietly(file);
}

/**
 * After a job that succeeded, once: puts the hidden file at the output's
 * name. Returns undefined when it did (or there is none), else what went
 * wrong; the hidden file is then removed and what is at the name left.
 */
function commitOutput(file, output) {
  if (output.settled) return undefined;
  output.settled = true;
  const { temporary } = output;
  if (temporary === undefined) return undefined;
  if (!sameFile(observeName(temporary), output.temporaryState)) {
    removeClaim(file, output);
    return `the file the output ${JSON.stringify(file)} was written to (${JSON.stringify(temporary)}) ` +
      'was removed or replaced during the job';
  }
  if (output.created) {
    if (!isClaim(observeName(file), output.before)) {
      output.created = false;
      unlinkQuietly(temporary);
      return `the output ${JSON.stringify(file)} was removed or replaced during the job: the result was not ` +
        'put there, and what is there now is left as it is';
    }
  } else if (output.before.exists) {
    const old = observeName(file);
    if (old.exists && (old.mode & 0o170000n) === 0o100000n) {
      try {
        fs.chmodSync(outputName(temporary), Number(old.mode & 0o7777n));
      } catch {
        // The result keeps the permissions it was made with.
      }
    }
  }
  try {
    fs.renameSync(outputName(temporary), outputName(file));
  } catch (error) {
    unlinkQuietly(temporary);
    removeClaim(file, output);
    return `the result cannot be put at the output ${JSON.stringify(file)} (${error.code || error.message})`;
  }
  output.created = false;
  return undefined;
}

/**
 * After a refused start, a failed or a cancelled job, once: removes the
 * hidden file (or, with keepPartial, renames it to OUTPUT.partial) and the
 * claim while it is still the binding's, empty. Any other file is left alone.
 */
function releaseOutput(file, output) {
  if (output.settled) return;
  output.settled = true;
  const { temporary } = output;
  if (temporary !== undefined) {
    const partial = observeName(temporary);
    if (sameFile(partial, output.temporaryState)) {
      if (output.keepPartial) {
        let kept = `${file}.partial`;
        try {
          fs.linkSync(outputName(temporary), outputName(kept));
          unlinkQuietly(temporary);
        } catch {
          kept = temporary;
        }
        output.kept = `; the partial output was kept as ${JSON.stringify(kept)} (${partial.size} bytes)`;
      } else {
        unlinkQuietly(temporary);
      }
    }
  }
  removeClaim(file, output);
}

function unchanged(before, after) {
  return before.exists && after.dev === before.dev && after.ino === before.ino &&
    after.size === before.size && after.mtimeNs === before.mtimeNs;
}

/**
 * Says what the failed job left at `file`, given how it found the output
 * (claimOutput): nothing (the hidden file and the empty claim are removed),
 * the file as it was, or an incomplete output and its size; and where the
 * partial data was kept, when asked for.
 */
function describeOutputLeft(file, output) {
  const claimed = output.created;
  releaseOutput(file, output);
  const after = observeOutput(file);
  const shown = JSON.stringify(file);
  const kept = output.kept ?? '';
  if (!after.exists) return `no output was left behind at ${shown}${kept}`;
  if (!claimed && unchanged(output.before, after)) return `the output ${shown} is as it was${kept}`;
  return `the output ${shown} was left behind and is incomplete (${after.size} bytes)${kept}`;
}

module.exports = { claimedPaths, commitOutput, releaseOutput, describeOutputLeft, writeName };
