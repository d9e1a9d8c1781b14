'use strict';
// A conversion task of the library: progress queries, waiting with
// progress callbacks and cancellation, closing.
const { codes, TesselError, taskFailed, invalidType, outOfRange } = require('./errors');
const { optionsObject } = require('./arguments');
const { commitOutput, describeOutputLeft, releaseOutput } = require('./output-state');
const { poller, Waiter, passesFor, TICK_MS } = require('./poller');

// One tick of the environment's poller, which queries every waiting task in one pass.
const DEFAULT_POLL_MS = TICK_MS;

/** Returns the poll interval from the options, checked. */
function pollInterval(pollMs) {
  if (pollMs === undefined) return DEFAULT_POLL_MS;
  if (typeof pollMs !== 'number') throw invalidType(`pollMs must be a number of milliseconds, got ${typeof pollMs}`);
  if (!(pollMs > 0) || !Number.isFinite(pollMs)) throw outOfRange(`pollMs must be above 0 and finite, got ${pollMs}`);
  return pollMs;
}

/** Throws unless `signal` is undefined or an AbortSignal. */
function checkSignal(signal) {
  if (signal !== undefined && !(signal instanceof AbortSignal)) {
    throw invalidType('signal must be an AbortSignal');
  }
}

/** Returns { onProgress, signal, pollMs } from the options, checked. */
function waitOptions(options) {
  const { onProgress, signal, pollMs } = optionsObject(options);
  if (onProgress !== undefined && typeof onProgress !== 'function') {
    throw invalidType(`onProgress must be a function, got ${typeof onProgress}`);
  }
  checkSignal(signal);
  return { onProgress, signal, pollMs: pollInterval(pollMs) };
}

// A task the program drops while it is open is closed once it is collected,
// with a process warning, rather than running on until the process exits.
// What is held for it names the task but not the Task object.
const unclosedTasks = new FinalizationRegistry(({ fn, id, source, destination, output }) => {
  process.emitWarning(`tessel-duvu task ${id} (${JSON.stringify(source)} into ${JSON.stringify(destination)})` +
    ' was never closed; closing it now', { type: 'ResourceWarning', code: 'TESSEL_DUVU_TASK_NOT_CLOSED' });
  try {
    const percent = new Float64Array(1);
    const errorCode = new Int32Array(1);
    const succeeded = fn.getProgress(id, percent, errorCode) === codes.OK && percent[0] >= 100 && errorCode[0] === 0;
    fn.environment.remove(id);
    fn.close(id);
    if (output !== undefined) {
      if (succeeded) commitOutput(destination, output);
      else releaseOutput(destination, output);
    }
  } catch {
    // Nothing may leave a finalization callback.
  }
});

// Out values of the progress query, shared by every task's queries: a query
// reads them straight after its call, and no other JavaScript of this
// environment runs in between.
const percentOut = new Float64Array(1);
const errorCodeOut = new Int32Array(1);

class Task {
  #fn;
  #id;
  #closed = false;
  #succeeded = false;
  #output;

  /**
   * Made by startConversion; not to be constructed directly. `output` is
   * how the output was found before the task started (claimOutput).
   */
  constructor(fn, id, source, destination, output) {
    this.#fn = fn;
    this.#id = id;
    this.#output = output;
    unclosedTasks.register(this, { fn, id, source, destination, output }, this);
    fn.environment.add(id);
    /** The input path as given. */
    this.source = source;
    /** The output path as given. */
    this.destination = destination;
  }

  /** The library's id of the task. */
  get id() {
    return this.#id;
  }

  /** True once close() has been called. */
  get closed() {
    return this.#closed;
  }

  #files() {
    return { source: this.source, destination: this.destination };
  }

  /**
   * The task's state now: percent (100 once it has ended, successfully or
   * not) and errorCode (0 while nothing went wrong, else the converter's).
   */
  progress() {
    if (this.#closed) throw new TesselError(codes.E_FAILED, 'tessel_conv_getProgress_raw', this.#files());
    const result = this.#fn.getProgress(this.#id, percentOut, errorCodeOut);
    if (result !== codes.OK) throw new TesselError(result, 'tessel_conv_getProgress_raw', this.#files());
    return { percent: percentOut[0], errorCode: errorCodeOut[0] };
  }

  /**
   * Cancels the conversion if it still runs, waits for its worker (a short
   * wait: the worker is woken at once) and forgets the task. Calling it
   * again does nothing.
   */
  close() {
    if (this.#closed) return;
    // A conversion that has ended well is kept, also when nobody waited
    // for it: one look before the close tells.
    let succeeded = false;
    try {
      const now = this.progress();
      succeeded = now.percent >= 100 && now.errorCode === 0;
    } catch {
      // Told by the close below.
    }
    this.#closed = true;
    unclosedTasks.unregister(this);
    this.#fn.environment.remove(this.#id);
    const result = this.#fn.close(this.#id);
    if (succeeded) {
      this.#putInPlace();
    } else {
      releaseOutput(this.destination, this.#output);
    }
    if (result !== codes.OK) throw new TesselError(result, 'tessel_conv_close_raw', this.#files());
  }

  /** After the conversion succeeded: the result goes to the destination's name. */
  #putInPlace() {
    const problem = commitOutput(this.destination, this.#output);
    this.#succeeded = problem === undefined;
    if (problem !== undefined) {
      throw new TesselError(codes.E_FAILED, 'tessel_conv_getProgress_raw', this.#files(), {
        message: `converting ${JSON.stringify(this.source)} into ${JSON.stringify(this.destination)} failed: ${problem}`,
      });
    }
  }

  /**
   * Yields the progress each time it changes, every `pollMs` at most
   * (rounded to whole ticks of the environment's poller), and
   * ends after the task has ended successfully; throws a TesselError when
   * it ended with an error code. Aborting `signal` closes the task and
   * throws the signal's reason.
   */
  async *watch(options) {
    const { pollMs: interval, signal } = waitOptions(options);
    const closeOnAbort = () => {
      try {
        this.close();
      } catch {
        // The waiting ends with the signal's reason all the same.
      }
    };
    if (signal) {
      if (signal.aborted) {
        closeOnAbort();
        // An abort after the end cancels nothing: the result is in place.
        if (this.#succeeded) return;
        throw signal.reason;
      }
      signal.addEventListener('abort', closeOnAbort, { once: true });
    }
    const waiter = new Waiter(this.#fn.getProgress, this.#id, undefined, undefined, passesFor(interval));
    try {
      let last;
      for (;;) {
        const now = this.progress();
        if (now.percent >= 100) {
          if (now.errorCode !== 0) {
            throw taskFailed(now.errorCode, this.#files(), describeOutputLeft(this.destination, this.#output));
          }
          this.#putInPlace();
          yield now;
          return;
        }
        if (last === undefined || now.percent !== last.percent || now.errorCode !== last.errorCode) {
          last = now;
          yield now;
        }
        // The poller serves the task only while this awaits its word.
        waiter.percent = now.percent;
        waiter.errorCode = now.errorCode;
        poller.add(waiter);
        try {
          await waiter.next(signal);
        } catch (error) {
          if (this.#succeeded) return;
          throw error;
        } finally {
          poller.remove(waiter);
        }
      }
    } finally {
      if (signal) signal.removeEventListener('abort', closeOnAbort);
    }
  }

  /** watch() with its defaults. */
  [Symbol.asyncIterator]() {
    return this.watch();
  }

  /**
   * Resolves when the task has ended successfully, rejects with a
   * TesselError when it ended with an error code. `onProgress(percent)` is
   * called each time the percent changes; aborting `signal` closes the task
   * and rejects with the signal's reason. The task stays open otherwise.
   */
  async wait(options) {
    const { onProgress, signal, pollMs } = waitOptions(options);
    let lastPercent;
    for await (const { percent } of this.watch({ pollMs, signal })) {
      if (onProgress && percent !== lastPercent) onProgress(percent);
      lastPercent = percent;
    }
  }

  toString() {
    return `Task ${this.#id} (${this.#closed ? 'closed' : 'open'})`;
  }
}

// Disposal, where the runtime has the symbols: `using` / `await using`.
if (typeof Symbol.dispose === 'symbol') {
  Task.prototype[Symbol.dispose] = function dispose() {
    this.close();
  };
}
if (typeof Symbol.asyncDispose === 'symbol') {
  Task.prototype[Symbol.asyncDispose] = async function asyncDispose() {
    this.close();
  };
}

module.exports = { Task, waitOptions };
