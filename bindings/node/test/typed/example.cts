// A typed CommonJS caller of the binding.
import tessel = require('tessel-duvu');

export function start(): bigint {
  const library: tessel.Library = tessel.load(process.env.TESSEL_DUVU_LIBRARY);
  const task = library.startConversion('in.bin', 'out.bin', { ConvPriority: -3 });
  const state: tessel.Progress = task.progress();
  task.close();
  return state.percent === 100 ? task.id : 0n;
}
