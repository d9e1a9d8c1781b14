// ES module entry: the CommonJS binding's exports, by name.
import binding from './index.js';

export const {
  Library, Task, TesselError, TesselPathError, DEFAULT_MEMBERS, LIBRARY_NAME, LIBRARY_SONAME, LIBRARY_ENV, codes,
  load, startConversion, convert, unite, saveFrameRaw, audioConvRaw, converter,
} = binding;
export default binding;
