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

/** The number of threads of this process now: /proc on Linux, a Toolhelp snapshot on Windows. */
function threadCount() {
  if (process.platform === 'win32') return windowsThreadCount();
  return fs.readdirSync('/proc/self/task').length;
}

let toolhelp = null;
function windowsThreadCount() {
  if (toolhelp === null) {
    const koffi = require('koffi');
    const kernel32 = koffi.load('kernel32.dll');
    const entry = koffi.struct('THREADENTRY32', {
      dwSize: 'uint32', cntUsage: 'uint32', th32ThreadID: 'uint32', th32OwnerProcessID: 'uint32',
      tpBasePri: 'int32', tpDeltaPri: 'int32', dwFlags: 'uint32',
    });
    toolhelp = {
      size: koffi.sizeof(entry),
      snapshot: kernel32.func('void * __stdcall CreateToolhelp32Snapshot(uint32_t flags, uint32_t pid)'),
      first: kernel32.func('int __stdcall Thread32First(void *snapshot, _Inout_ THREADENTRY32 *entry)'),
      next: kernel32.func('int __stdcall Thread32Next(void *snapshot, _Inout_ THREADENTRY32 *entry)'),
      close: kernel32.func('int __stdcall CloseHandle(void *handle)'),
      pid: kernel32.func('uint32_t __stdcall GetCurrentProcessId()'),
    };
  }
  const TH32CS_SNAPTHREAD = 4;
  const snapshot = toolhelp.snapshot(TH32CS_SNAPTHREAD, 0);
  const self = toolhelp.pid();
  let count = 0;
  const entry = { dwSize: toolhelp.size };
  for (let more = toolhelp.first(snapshot, entry); more; more = toolhelp.next(snapshot, entry)) {
    if (entry.th32OwnerProcessID === self) count += 1;
    entry.dwSize = toolhelp.size;
  }
  toolhelp.close(snapshot);
  return count;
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
