'use strict';
// Starting a conversion, and converting as one promise.
const { codes, TesselError } = require('./errors');
const { argumentDocument, keepPartialOption, optionsObject, overwriteOption } = require('./arguments');
const { claimedPaths, releaseOutput, writeName } = require('./output-state');
const { Task, waitOptions } = require('./task');

/**
 * Starts converting `source` into `destination`; returns the open Task.
 * Without overwrite the destination's name is claimed first, exclusively;
 * the converter writes a hidden file beside it, which becomes the
 * destination once the conversion has succeeded.
 */
function startConversion(fn, source, destination, members, options) {
  const overwrite = overwriteOption(options);
  const keepPartial = keepPartialOption(options);
  const document = argumentDocument(members);
  const { paths: [from, to], output } = claimedPaths({ source }, 'destination', destination, overwrite, keepPartial);
  const taskId = new BigUint64Array(1);
  let result;
  try {
    result = fn.conv(from, writeName(to, output), document, taskId);
  } finally {
    if (result !== codes.OK) releaseOutput(to, output);
  }
  if (result !== codes.OK) throw new TesselError(result, 'tessel_conv_raw', { source: from, destination: to });
  return new Task(fn, taskId[0], from, to, output);
}

/**
 * Converts `source` into `destination`: resolves when the conversion ended
 * successfully, rejects with a TesselError when it failed, and with the
 * signal's reason when `signal` aborts (the task is closed at once). The
 * task is closed in every case.
 */
async function convert(fn, source, destination, members, options) {
  const waiting = waitOptions(options);
  if (waiting.signal && waiting.signal.aborted) throw waiting.signal.reason;
  const task = startConversion(fn, source, destination, members, optionsObject(options));
  let failure;
  try {
    await task.wait(waiting);
  } catch (error) {
    failure = error;
  }
  try {
    task.close();
  } catch (error) {
    if (failure === undefined) failure = error;
  }
  if (failure !== undefined) throw failure;
}

module.exports = { startConversion, convert };
