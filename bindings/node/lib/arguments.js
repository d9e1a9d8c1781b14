'use strict';
// Checks of the values handed to the library, so that a wrong name or value
// is refused, named, before the library is called: the argument document of
// a conversion (sixteen integer members), the 32-bit integers of the
// pass-through calls, the options objects.
const { invalidType, invalidValue, outOfRange } = require('./errors');

// contract:members (generated from contract/contract.json by contract/generate.py)
/** The complete default document, in the order the library checks it. */
const DEFAULT_MEMBERS = Object.freeze({
  AudioBitrate: 128000,
  AudioChannels: 2,
  AudioFormat: 1,
  AudioSampleRate: 48000,
  AudioIndex: 0,
  AudioId: 0,
  Container: 1,
  VideoCodec: 1,
  VideoBitrate: 2000000,
  VideoFrameRate: 25,
  VideoHeight: 720,
  VideoWidth: 1280,
  VideoIndex: 0,
  VideoId: 0,
  ConvPriority: 1,
  AcceleratorActivated: 0,
});
// /contract:members

const INT64_MIN = -(2n ** 63n);
const INT64_MAX = 2n ** 63n - 1n;

function describe(value) {
  if (value === undefined || value === null) return String(value);
  const shown = typeof value === 'string' ? JSON.stringify(value) : String(value);
  return `${typeof value} ${shown}`;
}

/** Throws unless `value` is an integer the document can carry. */
function checkInteger(name, value) {
  if (typeof value === 'bigint') {
    if (value < INT64_MIN || value > INT64_MAX) {
      throw outOfRange(`member ${name} must fit in signed 64 bits, got ${value}n`);
    }
    return;
  }
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw invalidType(`member ${name} must be an integer (number or bigint), got ${describe(value)}`);
  }
  if (!Number.isSafeInteger(value)) {
    throw outOfRange(`member ${name} is beyond the safe integer range of a number; pass it as a bigint, got ${value}`);
  }
}

/** Throws unless `value` is a number that fits a signed 32-bit integer. */
function checkInt32(name, value) {
  if (typeof value !== 'number' || !Number.isInteger(value)) {
    throw invalidType(`${name} must be an integer number, got ${describe(value)}`);
  }
  if (value < -(2 ** 31) || value > 2 ** 31 - 1) {
    throw outOfRange(`${name} must fit in signed 32 bits, got ${value}`);
  }
}

/** Throws unless `value` is a number. */
function checkNumber(name, value) {
  if (typeof value !== 'number') throw invalidType(`${name} must be a number, got ${describe(value)}`);
}

/** Returns the options object, {} for undefined; throws for anything else. */
function optionsObject(options) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object') {
    throw invalidType(`options must be an object, got ${describe(options)}`);
  }
  return options;
}

/** Returns the `keepPartial` option, false unless given as a boolean. */
function keepPartialOption(options) {
  const { keepPartial = false } = optionsObject(options);
  if (typeof keepPartial !== 'boolean') throw invalidType(`keepPartial must be a boolean, got ${describe(keepPartial)}`);
  return keepPartial;
}

/** Returns the `overwrite` option, false unless given as a boolean. */
function overwriteOption(options) {
  const { overwrite = false } = optionsObject(options);
  if (typeof overwrite !== 'boolean') throw invalidType(`overwrite must be a boolean, got ${describe(overwrite)}`);
  return overwrite;
}

// The default document's text, made once: a start without members sends it.
const DEFAULT_DOCUMENT = `{${Object.entries(DEFAULT_MEMBERS).map(([name, value]) => `"${name}":${value}`).join(',')}}`;

/**
 * Returns the JSON text of the default document with `members` put over it.
 * Throws for a name that is no member (naming every such name) and for a
 * value that is not an integer (naming the member).
 */
function argumentDocument(members) {
  if (members === undefined || members === null) {
    return DEFAULT_DOCUMENT;
  } else if (typeof members !== 'object' || Array.isArray(members)) {
    throw invalidType(`members must be an object of argument members, got ${Array.isArray(members) ? 'an array' : typeof members}`);
  }
  const unknown = Object.keys(members).filter((name) => !Object.hasOwn(DEFAULT_MEMBERS, name));
  if (unknown.length > 0) {
    throw invalidValue(`unknown argument member${unknown.length > 1 ? 's' : ''}: ${unknown.join(', ')}` +
      ` (the members are ${Object.keys(DEFAULT_MEMBERS).join(', ')})`);
  }
  const parts = [];
  for (const name of Object.keys(DEFAULT_MEMBERS)) {
    const value = Object.hasOwn(members, name) ? members[name] : DEFAULT_MEMBERS[name];
    checkInteger(name, value);
    // Integers print alike as number or bigint; JSON.stringify takes no bigint.
    parts.push(`"${name}":${String(value)}`);
  }
  return `{${parts.join(',')}}`;
}

module.exports = {
  DEFAULT_MEMBERS, argumentDocument, checkInteger, checkInt32, checkNumber, keepPartialOption, optionsObject,
  overwriteOption,
};
