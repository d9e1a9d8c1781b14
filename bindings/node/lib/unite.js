'use strict';
// Uniting two inputs into one output. The library's call blocks for the
// whole job, so it runs on one of koffi's worker threads and the event loop
// goes on meanwhile.
const { codes, TesselError } = require('./errors');
const { overwriteOption } = require('./arguments');
const { claimedPaths, releaseOutput, describeOutputLeft } = require('./output-state');

/**
 * Resolves when `first` and `second` have been united into `output`;
 * rejects with a TesselError carrying the library's code. Without overwrite
 * the output is created first, exclusively, before anything waits.
 */
async function unite(fn, first, second, output, options) {
  const overwrite = overwriteOption(options);
  const { paths, output: found } =
    claimedPaths({ 'first input': first, 'second input': second }, 'output', output, overwrite);
  let result;
  try {
    result = await new Promise((resolve, reject) => {
      fn.uniteStreams.async(...paths, (error, value) => (error ? reject(error) : resolve(value)));
    });
  } catch (error) {
    releaseOutput(paths[2], found);
    throw error;
  }
  if (result !== codes.OK) {
    throw new TesselError(result, 'tessel_uniteStreams', {
      source: paths[0], secondSource: paths[1], destination: paths[2],
    }, { outputLeft: describeOutputLeft(paths[2], found) });
  }
}

module.exports = { unite };
