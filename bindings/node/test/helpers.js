'use strict';
// What the binding's test files share: a scratch folder per test, patterned
// file contents, the stand-in converter's pace, the thread count, a pipe and
// a symbolic link, each in the platform's own way (Linux or Windows).
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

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

let toolhelp;

/** This process's threads in a Toolhelp snapshot of the system's threads (Windows). */
function windowsThreadCount() {
  if (toolhelp === undefined) {
    const koffi = require('koffi');
    const kernel32 = koffi.load('kernel32.dll');
    const entry = koffi.struct('THREADENTRY32', {
      dwSize: 'uint32_t', cntUsage: 'uint32_t', th32ThreadID: 'uint32_t', th32OwnerProcessID: 'uint32_t',
      tpBasePri: 'int32_t', tpDeltaPri: 'int32_t', dwFlags: 'uint32_t',
    });
    toolhelp = {
      size: koffi.sizeof(entry),
      snapshot: kernel32.func('intptr_t __stdcall CreateToolhelp32Snapshot(uint32_t flags, uint32_t processID)'),
      first: kernel32.func('int __stdcall Thread32First(intptr_t snapshot, _Inout_ THREADENTRY32 *entry)'),
      next: kernel32.func('int __stdcall Thread32Next(intptr_t snapshot, _Inout_ THREADENTRY32 *entry)'),
      close: kernel32.func('int __stdcall CloseHandle(intptr_t handle)'),
      processID: kernel32.func('uint32_t __stdcall GetCurrentProcessId()')(),
    };
  }
  const TH32CS_SNAPTHREAD = 0x4;
  const snapshot = toolhelp.snapshot(TH32CS_SNAPTHREAD, 0);
  if (Number(snapshot) === -1 || Number(snapshot) === 0) throw new Error('CreateToolhelp32Snapshot failed');
  try {
    let count = 0;
    const entry = { dwSize: toolhelp.size };
    for (let more = toolhelp.first(snapshot, entry); more; more = toolhelp.next(snapshot, entry)) {
      if (entry.th32OwnerProcessID === toolhelp.processID) count += 1;
      entry.dwSize = toolhelp.size;
    }
    return count;
  } finally {
    toolhelp.close(snapshot);
  }
}

/** The number of threads of this process now. */
function threadCount() {
  if (process.platform === 'win32') return windowsThreadCount();
  return fs.readdirSync('/proc/self/task').length;
}

/**
 * Resolves once the thread count is at most `limit`; a thread that was
 * joined may show for a moment after its join returned. Rejects after
 * `timeoutMs` with the count seen last.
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

/**
 * A pipe for test `t`, named `name`: a FIFO in the scratch folder `files` on
 * Linux; on Windows a named pipe (\\.\pipe\...) that this process
 * serves, counting the connections made to it. Returns { path, connections() }.
 */
async function pipe(t, files, name) {
  if (process.platform !== 'win32') {
    const fifo = files.path(name);
    const made = spawnSync('mkfifo', [fifo]);
    if (made.status !== 0) throw new Error(`mkfifo ${fifo} failed: ${made.stderr}`);
    return { path: fifo, connections: () => 0 };
  }
  const pipePath = `\\\\.\\pipe\\${path.basename(files.dir)}-${name}`;
  let connections = 0;
  const server = net.createServer((socket) => { connections += 1; socket.destroy(); });
  await new Promise((resolve, reject) => server.once('error', reject).listen(pipePath, resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  return { path: pipePath, connections: () => connections };
}

/**
 * Makes a symbolic link at `link`; on Windows, says false where none can be
 * made (without the privilege it takes; wine reports success and makes none).
 */
function symbolicLink(target, link) {
  try {
    fs.symlinkSync(target, link);
  } catch (error) {
    if (process.platform === 'win32' && error.code === 'EPERM') return false;
    throw error;
  }
  if (process.platform !== 'win32') return true;
  try {
    return fs.lstatSync(link).isSymbolicLink();
  } catch {
    return false;
  }
}

module.exports = { scratch, pace, threadCount, threadsDownTo, pipe, symbolicLink };
