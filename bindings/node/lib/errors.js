'use strict';
// The errors the binding raises: TesselError for a code that the library
// reported, TesselPathError for a path that cannot work, and the standard
// TypeError / RangeError (with Node's usual codes) for values of the wrong
// kind.

// contract:codes (generated from contract/contract.json by contract/generate.py)
/** Result codes of the entry points. */
const codes = Object.freeze({
  OK: 0,
  E_INVALID_ARGUMENT: 100001,
  E_FAILED: 100006,
  E_UNITE_NO_FACTORY: -7,
  E_UNITE_SAVE_REFUSED: -8,
  E_UNITE_FAILED: -9,
  E_TASK_NO_TRANSCODER: -7,
  E_TASK_FAILED: -9,
});

// What each code means, by the call that gave it ('task': a task's error code).
const meanings = Object.freeze({
  tessel_conv_raw: Object.freeze({
    [codes.OK]: 'started',
    [codes.E_INVALID_ARGUMENT]:
        'a null pointer, a path with a high surrogate that no low surrogate follows, or a member of the ' +
        'argument document missing or not a JSON integer',
    [codes.E_FAILED]:
        'the argument text is not JSON, there is no converter factory, or the task could not be started',
  }),
  tessel_conv_getProgress_raw: Object.freeze({
    [codes.OK]: 'progress and error code written',
    [codes.E_INVALID_ARGUMENT]: 'a null pointer',
    [codes.E_FAILED]: 'no such task',
  }),
  task: Object.freeze({
    [codes.OK]: 'no failure',
    [codes.E_TASK_NO_TRANSCODER]: 'the converter reported a transcoder but delivered none',
    [codes.E_TASK_FAILED]: 'the converter failed without giving a code',
  }),
  tessel_conv_close_raw: Object.freeze({
    [codes.OK]: 'closed',
    [codes.E_FAILED]: 'no such task',
  }),
  tessel_uniteStreams: Object.freeze({
    [codes.OK]: 'united',
    [codes.E_INVALID_ARGUMENT]: 'a null path, or a path with a high surrogate that no low surrogate follows',
    [codes.E_UNITE_NO_FACTORY]: 'no converter factory or transcoder could be had',
    [codes.E_UNITE_SAVE_REFUSED]: 'the converter refused to write the output',
    [codes.E_UNITE_FAILED]: 'the converter failed while writing',
  }),
  tessel_saveFrameRaw: Object.freeze({
    [codes.E_FAILED]: 'the converter\'s saveFrameRaw threw, or returned 100006 itself',
  }),
  tessel_audioConvRaw: Object.freeze({
    [codes.E_FAILED]: 'the converter\'s audioConvRaw threw, or returned 100006 itself',
  }),
});

// What a code that `meanings` does not list means, by the call that gave it.
const otherwise = Object.freeze({
  tessel_conv_raw: 'not a result of tessel_conv_raw',
  tessel_conv_getProgress_raw: 'not a result of tessel_conv_getProgress_raw',
  task: 'the converter\'s own failure code',
  tessel_conv_close_raw: 'not a result of tessel_conv_close_raw',
  tessel_uniteStreams: 'not a result of tessel_uniteStreams',
  tessel_saveFrameRaw: 'the converter\'s saveFrameRaw result, unchanged',
  tessel_audioConvRaw: 'the converter\'s audioConvRaw result, unchanged',
});
// /contract:codes

/**
 * What `code` means as the result of `call` (an entry point's name, or 'task'
 * for a task's error code). A task's error code, which the progress query
 * reports, is told as such when it is none of the query's (or the start's)
 * own results.
 */
function describe(call, code) {
  const listed = (of) =>
    (Object.hasOwn(meanings, of) && Object.hasOwn(meanings[of], code) ? meanings[of][code] : undefined);
  let text = listed(call);
  if (text === undefined && (call === 'tessel_conv_getProgress_raw' || call === 'tessel_conv_raw')) {
    text = listed('task') ?? otherwise.task;
  }
  return text ?? (Object.hasOwn(otherwise, call) ? otherwise[call] : `not a result of ${call}`);
}

/** A failure that the library or the converter reported, with its code. */
class TesselError extends Error {
  /**
   * @param {number} code the result or error code
   * @param {string} entryPoint the C function that reported it
   * @param {{source?: string, secondSource?: string, destination?: string}} [files]
   * @param {{message?: string, outputLeft?: string}} [detail] a message in
   *   place of the usual one; what became of the output, said at the end
   */
  constructor(code, entryPoint, files = {}, { message, outputLeft } = {}) {
    if (message === undefined) {
      message = `${entryPoint} failed with code ${code} (${describe(entryPoint, code)})`;
      if (files.secondSource !== undefined) {
        message += ` uniting ${JSON.stringify(files.source)} and ${JSON.stringify(files.secondSource)}` +
          ` into ${JSON.stringify(files.destination)}`;
      } else if (files.source !== undefined) {
        message += ` converting ${JSON.stringify(files.source)} into ${JSON.stringify(files.destination)}`;
      }
    }
    if (outputLeft !== undefined) message += `; ${outputLeft}`;
    super(message);
    this.name = 'TesselError';
    this.code = code;
    this.entryPoint = entryPoint;
    this.source = files.source;
    this.secondSource = files.secondSource;
    this.destination = files.destination;
  }
}

/**
 * The error of a conversion task (started by tessel_conv_raw) that ended
 * with a non-zero error code, which the progress query reported.
 */
function taskFailed(code, files, outputLeft) {
  const entryPoint = 'tessel_conv_getProgress_raw';
  const message = `converting ${JSON.stringify(files.source)} into ${JSON.stringify(files.destination)} failed:` +
    ` the conversion task of tessel_conv_raw ended with error code ${code} (${describe('task', code)})`;
  return new TesselError(code, entryPoint, files, { message, outputLeft });
}

/** A path given to the binding that cannot work: missing, a folder, the
 *  input itself, an existing output that was not to be replaced. */
class TesselPathError extends Error {
  /**
   * @param {string} code a system error name: ENOENT, EISDIR, EEXIST, EACCES, EINVAL
   * @param {string} role which path it is: source, destination, first, second, output
   * @param {string} path the path as given
   * @param {string} reason what is wrong with it
   */
  constructor(code, role, path, reason) {
    super(`${role} ${JSON.stringify(path)}: ${reason}`);
    this.name = 'TesselPathError';
    this.code = code;
    this.role = role;
    this.path = path;
  }
}

/** A TypeError carrying Node's code for an argument of the wrong type. */
function invalidType(message) {
  const error = new TypeError(message);
  error.code = 'ERR_INVALID_ARG_TYPE';
  return error;
}

/** A RangeError carrying Node's code for an argument out of its range. */
function outOfRange(message) {
  const error = new RangeError(message);
  error.code = 'ERR_OUT_OF_RANGE';
  return error;
}

/** A TypeError carrying Node's code for an argument value that is refused. */
function invalidValue(message) {
  const error = new TypeError(message);
  error.code = 'ERR_INVALID_ARG_VALUE';
  return error;
}

module.exports = { codes, describe, TesselError, TesselPathError, taskFailed, invalidType, outOfRange, invalidValue };
