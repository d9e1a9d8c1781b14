'use strict';
// What the binding's test files share: a scratch folder per test, patterned
// file contents, the stand-in converter's pace, and the thread count.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

/** A fresh folder for test `t`, removed when the test ends. */
function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tessel-duvu-node-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return {
    dir,
    path: (name) => path.join(dir, name),
    /** Writes `size` patterned bytes (differing by `seed`) to `name`; returns its path. */
    write(name, size, seed = 0) {
      const data = Buffer.alloc(size);
      for (let i = 0; i < size; i += 1) data[i] = (i * 31 + seed) & 0xff;
      fs.writeFileSync(path.join(dir, name), data);
      return path.join(dir, name);
    },
  };
}

/**
 * Makes the stand-in converter copy in `chunkBytes` pieces with a pause of
 * `delayMs` after each (read at each save), for the rest of test `t`.
 */
function pace(t, chunkBytes, delayMs) {
  process.env.TESSEL_STANDIN_CHUNK_BYTES = String(chunkBytes);
  process.env.TESSEL_STANDIN_DELAY_MS = String(delayMs);
  t.after(() => {
    delete process.env.TESSEL_STANDIN_CHUNK_BYTES;
    delete process.env.TESSEL_STANDIN_DELAY_MS;
  });
}

/** The number of threads of this process now. */
function threadCount() {
  return fs.readdirSync('/proc/self/task').length;
}

/**
 * Resolves once the thread count is at most `limit`; a thread that was
 * joined may show in /proc for a moment after its join returned. Rejects
 * after `timeoutMs` with the count seen last.
 */
async function threadsDownTo(limit, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const count = threadCount();
    if (count <= limit) return count;
    if (Date.now() > deadline) throw new Error(`${count} threads left, expected at most ${limit}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

module.exports = { scratch, pace, threadCount, threadsDownTo };
