'use strict';
// The two calls that the library forwards to the converter unchanged.
// Both are synchronous; a result other than 0 is thrown as a TesselError.
const { codes, TesselError } = require('./errors');
const { checkInt32, checkNumber, overwriteOption } = require('./arguments');
const { checkedPaths } = require('./paths');

function saveFrameRaw(fn, streamIndex, frameNumber, timeSeconds) {
  checkInt32('streamIndex', streamIndex);
  checkInt32('frameNumber', frameNumber);
  checkNumber('timeSeconds', timeSeconds);
  const result = fn.saveFrameRaw(streamIndex, frameNumber, timeSeconds);
  if (result !== codes.OK) throw new TesselError(result, 'tessel_saveFrameRaw');
}

function audioConvRaw(fn, source, destination, sampleRate, channels, options) {
  const overwrite = overwriteOption(options);
  checkInt32('sampleRate', sampleRate);
  checkInt32('channels', channels);
  const [from, to] = checkedPaths({ source }, 'destination', destination, overwrite, { converterDecodes: true });
  const result = fn.audioConvRaw(from, to, sampleRate, channels);
  if (result !== codes.OK) throw new TesselError(result, 'tessel_audioConvRaw', { source: from, destination: to });
}

module.exports = { saveFrameRaw, audioConvRaw };
