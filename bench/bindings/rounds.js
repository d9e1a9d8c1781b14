'use strict';
// What the bindings' benchmark programs share: the median, and one timed
// round of calls.

/** The median of `values`. */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Runs `run(calls)` once; returns the nanoseconds per call. */
function timed(run, calls) {
  const begin = process.hrtime.bigint();
  run(calls);
  return Number(process.hrtime.bigint() - begin) / calls;
}

module.exports = { median, timed };
