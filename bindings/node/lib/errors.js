'use strict';
// The errors the binding raises: TesselError for a code that the library
// reported, TesselPathError for a path that cannot work, and the standard
// TypeError / RangeError (with Node's usual codes) for values of the wrong
// kind.

/** Result codes of the entry points. */
const codes = Object.freeze({
  OK: 0,
  E_INVALID_ARGUMENT: 100001,
  E_FAILED: 100006,
  E_UNITE_NO_FACTORY: -7,
  E_UNITE_SAVE_REFUSED: -8,
  E_UNITE_FAILED: -9,
});

// What a code means, by the entry point (or the task) that reported it.
const meanings = {
  tessel_conv_raw: {
    [codes.E_INVALID_ARGUMENT]: 'a member of the argument document is missing or invalid',
    [codes.E_FAILED]: 'argument text not JSON, no converter factory, or the task could not be started',
  },
  tessel_conv_getProgress_raw: {
    [codes.E_FAILED]: 'the task is not known to the library',
    [codes.E_UNITE_NO_FACTORY]: 'the converter delivered no transcoder',
    [codes.E_UNITE_FAILED]: 'the converter failed without giving a code',
  },
  tessel_conv_close_raw: {
    [codes.E_FAILED]: 'the task is not known to the library',
  },
  tessel_uniteStreams: {
    [codes.E_INVALID_ARGUMENT]: 'a null path',
    [codes.E_UNITE_NO_FACTORY]: 'no converter factory or transcoder',
    [codes.E_UNITE_SAVE_REFUSED]: 'the converter refused to write the output',
    [codes.E_UNITE_FAILED]: 'the converter failed while writing',
  },
};

/** What `code` means as reported by `entryPoint`. */
function meaningOf(entryPoint, code) {
  return (meanings[entryPoint] || {})[code] || 'the converter\'s own code';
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
      message = `${entryPoint} failed with code ${code} (${meaningOf(entryPoint, code)})`;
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
    ` the conversion task of tessel_conv_raw ended with error code ${code} (${meaningOf(entryPoint, code)})`;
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

module.exports = { codes, TesselError, TesselPathError, taskFailed, invalidType, outOfRange, invalidValue };
