'use strict';
// What the bindings' benchmark programs share: timed rounds of calls, the
// binding's and the raw FFI's in turn, and the line that reports them.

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

/**
 * Times `rounds` rounds of `calls` calls of each side in turn and prints
 * each side's median per call (in `unit`, ns or us) and the median of the
 * rounds' ratios against `target`.
 */
function compare({ name, rawName, throughBinding, throughRaw, rounds, calls, target, unit = 'ns' }) {
  const [scale, digits] = unit === 'us' ? [1000, 1] : [1, 0];
  const binding = [];
  const plain = [];
  for (let round = 0; round < rounds; ++round) {
    binding.push(timed(throughBinding, calls) / scale);
    plain.push(timed(throughRaw, calls) / scale);
  }
  const ratios = binding.map((b, i) => b / plain[i]);
  console.log(`${name}: binding ${median(binding).toFixed(digits)} ${unit}, ` +
    `${rawName} ${median(plain).toFixed(digits)} ${unit}, ` +
    `ratio ${median(ratios).toFixed(2)}x (rounds ${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}x, ` +
    `${rounds} rounds of ${calls} calls; target <= ${target}x)`);
}

module.exports = { compare };
