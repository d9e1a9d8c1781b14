'use strict';
// What a job that did not complete left at its output: the output is looked
// at before the job starts and again after it failed, so that an output the
// converter never touched (an existing file it refused to write, say) is
// not called incomplete.
const fs = require('node:fs');
const { outputName } = require('./paths');

/** The output's identity, size and change time now; { exists: false } when there is none. */
function observeOutput(file) {
  try {
    const stat = fs.statSync(outputName(file), { bigint: true });
    return { exists: true, dev: stat.dev, ino: stat.ino, size: stat.size, mtimeNs: stat.mtimeNs };
  } catch {
    return { exists: false };
  }
}

function unchanged(before, after) {
  return before.exists && after.dev === before.dev && after.ino === before.ino &&
    after.size === before.size && after.mtimeNs === before.mtimeNs;
}

/**
 * Says what the failed job left at `file`, given what was there before it:
 * nothing, the file as it was, or an incomplete output and its size.
 */
function describeOutputLeft(file, before) {
  const after = observeOutput(file);
  const shown = JSON.stringify(file);
  if (!after.exists) return `no output was left behind at ${shown}`;
  if (unchanged(before, after)) return `the output ${shown} is as it was`;
  return `the output ${shown} was left behind and is incomplete (${after.size} bytes)`;
}

module.exports = { observeOutput, describeOutputLeft };
