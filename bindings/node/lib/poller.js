'use strict';
// The one progress poller of this environment (each worker thread loads its
// own): one interval timer that queries every task being waited for in one
// pass each tick and wakes a waiter only when its task's reading changed,
// ended or could no longer be read. The timer runs from the first waiter to
// the last, so an environment that waits for nothing keeps no timer (and no
// event loop alive). A waiter is in the poller only while its owner awaits
// it: a watch() left suspended at a yield holds no timer.

/**
 * Milliseconds between two passes. A task's end is seen at most one tick
 * after the library's worker saw it; at 1,000 waiting tasks a pass costs
 * about 0.15 ms.
 */
const TICK_MS = 20;

/** The passes between two queries of a task that asks for `ms` between them: at least one. */
function passesFor(ms) {
  return Math.max(1, Math.round(ms / TICK_MS));
}

/** One task being waited for: how to query it, what it last read, who waits. */
class Waiter {
  /**
   * `getProgress(id, percentOut, errorCodeOut)` is the library's query;
   * `percent` and `errorCode` the reading its owner has seen; queried every
   * `every` passes.
   */
  constructor(getProgress, id, percent, errorCode, every = 1) {
    this.getProgress = getProgress;
    this.id = id;
    this.percent = percent;
    this.errorCode = errorCode;
    this.every = every;
    this.countdown = every;
    this.changed = false;
    this.wake = null;
  }

  /** Called by the poller when the reading is new. */
  notify() {
    const wake = this.wake;
    if (wake === null) {
      this.changed = true;
      return;
    }
    this.wake = null;
    wake();
  }

  /**
   * Resolves once notified (at once if it was since the last time);
   * rejects with the signal's reason as soon as it aborts.
   */
  next(signal) {
    if (this.changed) {
      this.changed = false;
      return Promise.resolve();
    }
    if (!signal) {
      return new Promise((resolve) => {
        this.wake = resolve;
      });
    }
    return new Promise((resolve, reject) => {
      if (signal.aborted) {
        reject(signal.reason);
        return;
      }
      const onAbort = () => {
        this.wake = null;
        reject(signal.reason);
      };
      this.wake = () => {
        signal.removeEventListener('abort', onAbort);
        resolve();
      };
      signal.addEventListener('abort', onAbort, { once: true });
    });
  }
}

class Poller {
  #waiters = new Set();
  #timer = null;
  #timers;
  #tickMs;
  #loopsStarted = 0;
  // The out-values of every query of a pass.
  #percent = new Float64Array(1);
  #errorCode = new Int32Array(1);

  /** `timers`: { setInterval, clearInterval }, a seam for tests. */
  constructor(timers = { setInterval, clearInterval }, tickMs = TICK_MS) {
    this.#timers = timers;
    this.#tickMs = tickMs;
  }

  /** Whether the timer runs: from the first waiter to the last. */
  get running() {
    return this.#timer !== null;
  }

  /** How many timers were started so far. */
  get loopsStarted() {
    return this.#loopsStarted;
  }

  /** The number of waiters. */
  get waiting() {
    return this.#waiters.size;
  }

  /** Serves `waiter` from the next pass on; starts the timer if none runs. */
  add(waiter) {
    this.#waiters.add(waiter);
    if (this.#timer !== null) return;
    this.#loopsStarted += 1;
    this.#timer = this.#timers.setInterval(() => this.runPass(), this.#tickMs);
  }

  /** Serves `waiter` no more; the last one out stops the timer. */
  remove(waiter) {
    if (!this.#waiters.delete(waiter) || this.#waiters.size !== 0 || this.#timer === null) return;
    this.#timers.clearInterval(this.#timer);
    this.#timer = null;
  }

  /**
   * Queries each waiter that is due and wakes each whose reading is new. A
   * waiter whose task ended, failed or could not be queried is woken once
   * and then served no more.
   */
  runPass() {
    const percent = this.#percent;
    const errorCode = this.#errorCode;
    for (const waiter of this.#waiters) {
      if (waiter.countdown > 1) {
        waiter.countdown -= 1;
        continue;
      }
      waiter.countdown = waiter.every;
      let result;
      try {
        result = waiter.getProgress(waiter.id, percent, errorCode);
      } catch {
        result = -1;
      }
      if (result === 0) {
        const now = percent[0];
        const code = errorCode[0];
        if (now === waiter.percent && code === waiter.errorCode) continue;
        waiter.percent = now;
        waiter.errorCode = code;
        if (now >= 100) this.remove(waiter);
      } else {
        this.remove(waiter);
      }
      waiter.notify();
    }
  }
}

/** This environment's poller. */
const poller = new Poller();

module.exports = { Poller, Waiter, poller, passesFor, TICK_MS };
