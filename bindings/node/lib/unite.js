'use strict';
// Uniting two inputs into one output, through a hidden file beside it
// that becomes the output once the uniting has succeeded. The library's
// call blocks for the whole job, so it runs on a thread of the binding's
// own (unite-thread.js) and the event loop, and libuv's pool, go on
// meanwhile.
const { codes, TesselError } = require('./errors');
const { keepPartialOption, overwriteOption } = require('./arguments');
const { claimedPaths, commitOutput, releaseOutput, describeOutputLeft, writeName } = require('./output-state');

/**
 * Resolves when `first` and `second` have been united into `output`;
 * rejects with a TesselError carrying the library's code. Without overwrite
 * the output is created first, exclusively, before anything waits.
 */
async function unite(fn, first, second, output, options) {
  const overwrite = overwriteOption(options);
  const keepPartial = keepPartialOption(options);
  const { paths, output: found } =
    claimedPaths({ 'first input': first, 'second input': second }, 'output', output, overwrite, keepPartial);
  let result;
  try {
    result = await fn.uniteOnItsOwnThread(paths[0], paths[1], writeName(paths[2], found));
  } catch (error) {
    releaseOutput(paths[2], found);
    throw error;
  }
  if (result !== codes.OK) {
    throw new TesselError(result, 'tessel_uniteStreams', {
      source: paths[0], secondSource: paths[1], destination: paths[2],
    }, { outputLeft: describeOutputLeft(paths[2], found) });
  }
  const problem = commitOutput(paths[2], found);
  if (problem !== undefined) {
    throw new TesselError(codes.E_FAILED, 'tessel_uniteStreams', {
      source: paths[0], secondSource: paths[1], destination: paths[2],
    }, { message: `uniting ${JSON.stringify(paths[0])} and ${JSON.stringify(paths[1])} into ` +
      `${JSON.stringify(paths[2])} failed: ${problem}` });
  }
}

module.exports = { unite };
