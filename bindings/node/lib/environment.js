'use strict';
// Tasks started in a worker thread are closed when the worker's environment
// ends, also when the worker is terminated, when no JavaScript runs any more
// and no finalizer is called: each open task is a cleanup hook of the
// environment (napi_add_env_cleanup_hook, reached through koffi with the
// environment koffi exposes), whose function is the library's
// tessel_conv_close_raw and whose argument is the task id. A hook's function
// takes one pointer and the close function one 64-bit id: both are passed in
// the same register where a pointer has 64 bits, and only there is this
// done. The main thread needs none: the library closes its tasks at exit.
const { isMainThread } = require('node:worker_threads');
const koffi = require('koffi');

const NONE = Object.freeze({ add() {}, remove() {} });

/** The process's own exports (Node's N-API functions), or null. */
function nodeItself() {
  for (const file of [null, process.execPath]) {
    try {
      return koffi.load(file);
    } catch {
      // Try the next way of naming the running program.
    }
  }
  return null;
}

/**
 * { add(id), remove(id) }: makes task `id` of the library `handle` a cleanup
 * hook of this thread's environment, and takes it off again once the task
 * is closed. Does nothing on the main thread or where it cannot be done.
 */
function environmentHooks(handle) {
  const env = koffi.node && koffi.node.env;
  if (isMainThread || !env || koffi.sizeof('void *') !== 8) return NONE;
  const node = nodeItself();
  if (node === null) return NONE;
  try {
    const close = handle.symbol('tessel_conv_close_raw');
    const addHook = node.func('int napi_add_env_cleanup_hook(void *env, void *fun, uint64_t arg)');
    const removeHook = node.func('int napi_remove_env_cleanup_hook(void *env, void *fun, uint64_t arg)');
    // Ids are never reused within one load of the library, so each (function,
    // id) pair is added once, as Node requires.
    return {
      add: (id) => addHook(env, close, id),
      remove: (id) => removeHook(env, close, id),
    };
  } catch {
    return NONE;
  }
}

module.exports = { environmentHooks };
