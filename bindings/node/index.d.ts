// Type declarations of the tessel-duvu Node.js binding.

// contract:codes (generated from contract/contract.json by contract/generate.py)
/** Result codes of the library's entry points. */
export declare const codes: Readonly<{
  /** Result code of success: the call did its work. */
  OK: 0;
  /** Missing or invalid argument: a null pointer, a path with a high surrogate that no low
   *  surrogate follows, or a required member of the argument document absent or not a JSON integer. */
  E_INVALID_ARGUMENT: 100001;
  /** Argument text that is not JSON, no converter factory, a task id that is not registered, a task
   *  that could not be started (memory, thread), or a forwarded call that threw. */
  E_FAILED: 100006;
  /** Uniting: no converter factory or transcoder could be had. */
  E_UNITE_NO_FACTORY: -7;
  /** Uniting: the converter refused to start writing the output. */
  E_UNITE_SAVE_REFUSED: -8;
  /** Uniting: the converter failed while writing. */
  E_UNITE_FAILED: -9;
  /** A task's error code: the converter reported a transcoder but delivered none. */
  E_TASK_NO_TRANSCODER: -7;
  /** A task's error code: the converter failed without giving a code, or a call into it threw. */
  E_TASK_FAILED: -9;
}>;
// /contract:codes

/** The file name looked for beside the package and by the system's loader (tessel-duvu.dll on Windows). */
export declare const LIBRARY_NAME: 'libtessel-duvu.so' | 'tessel-duvu.dll';
/** The runtime name of the library's ABI, libtessel-duvu.so.MAJOR (on Windows the DLL's one name). */
export declare const LIBRARY_SONAME: string;

/** One library the loader took for libtessel-duvu.so. */
export interface LoadedLibrary {
  /** The file loaded (links resolved), or null when it is not loaded. */
  readonly path: string | null;
  /** The stand-in's mark when the file is our stand-in (copies bytes, converts nothing), else null. */
  readonly standin: string | null;
}

/** The converter (libtessel.so) and logging service (libplinth.so) in use. */
export interface ConverterInfo {
  readonly tessel: LoadedLibrary;
  readonly plinth: LoadedLibrary;
  /** Whether the converter is our stand-in. */
  readonly isStandin: boolean;
}
/** The environment variable that names the library to load. */
export declare const LIBRARY_ENV: 'TESSEL_DUVU_LIBRARY';

/** An integer member of the argument document: a safe-integer number or a signed 64-bit bigint. */
export type MemberValue = number | bigint;

// contract:members (generated from contract/contract.json by contract/generate.py)
/** The sixteen members of the argument document; each left out takes its default. */
export interface Members {
  /** Audio bit rate, bits per second; default 128000. */
  AudioBitrate?: MemberValue;
  /** Audio channel count; default 2. */
  AudioChannels?: MemberValue;
  /** The converter's audio format code; default 1. */
  AudioFormat?: MemberValue;
  /** Audio sample rate, Hz; default 48000. */
  AudioSampleRate?: MemberValue;
  /** Index of the audio stream; default 0. */
  AudioIndex?: MemberValue;
  /** Id of the audio stream; default 0. */
  AudioId?: MemberValue;
  /** The converter's container format code; default 1. */
  Container?: MemberValue;
  /** The converter's video codec code; default 1. */
  VideoCodec?: MemberValue;
  /** Video bit rate, bits per second; default 2000000. */
  VideoBitrate?: MemberValue;
  /** Video frames per second, a whole number; default 25. */
  VideoFrameRate?: MemberValue;
  /** Video height, pixels; default 720. */
  VideoHeight?: MemberValue;
  /** Video width, pixels; default 1280. */
  VideoWidth?: MemberValue;
  /** Index of the video stream; default 0. */
  VideoIndex?: MemberValue;
  /** Id of the video stream; default 0. */
  VideoId?: MemberValue;
  /** Conversion priority; default 1. */
  ConvPriority?: MemberValue;
  /** Hardware acceleration, on when 1; default 0. */
  AcceleratorActivated?: MemberValue;
}
// /contract:members

/** The default argument document, in the order the library checks it. */
export declare const DEFAULT_MEMBERS: Readonly<Required<{ [K in keyof Members]: number }>>;

/** A path: a string or a file: URL. */
export type PathLike = string | URL;

export interface OverwriteOptions {
  /**
   * Replace an existing output. Without it the output's name is claimed,
   * exclusively, before the library is called: anything at its name (a file,
   * a FIFO, a symbolic link) is refused (EEXIST), and of two jobs into one new
   * output the second is refused. A conversion or a uniting writes a hidden
   * file beside the output (".NAME.XXXXXX.tessel-part") that is renamed onto
   * it only once the job has succeeded: the output holds the whole result or
   * what it held before. With overwrite a symbolic link there is replaced, not
   * followed, and a FIFO or a device is given to the converter as it is.
   */
  overwrite?: boolean;
  /**
   * Keep the partial data of a conversion or uniting that failed or was
   * cancelled as OUTPUT.partial (the error says where and how many bytes);
   * by default it is removed.
   */
  keepPartial?: boolean;
}

export interface WatchOptions {
  /**
   * Milliseconds between two progress queries, rounded to whole ticks of the
   * poller that serves every waiting task in one pass; default 20 (one tick).
   */
  pollMs?: number;
  /** Aborting it closes the task at once and rejects with the signal's reason. */
  signal?: AbortSignal;
}

export interface WaitOptions extends WatchOptions {
  /** Called with the percent each time it changes. */
  onProgress?: (percent: number) => void;
}

export interface ConvertOptions extends WaitOptions, OverwriteOptions {}

/** A task's state: percent is 100 once it has ended, successfully or not. */
export interface Progress {
  percent: number;
  /** 0 while nothing went wrong, else the converter's code (-7 no transcoder, -9 no code given). */
  errorCode: number;
}

/** A failure that the library or the converter reported. */
export declare class TesselError extends Error {
  readonly name: 'TesselError';
  /** The result or error code. */
  readonly code: number;
  /** The C function that reported it, e.g. "tessel_conv_raw". */
  readonly entryPoint: string;
  /** The input (the first input when uniting), where a file was involved. */
  readonly source: string | undefined;
  /** The second input when uniting. */
  readonly secondSource: string | undefined;
  /** The output, where a file was involved. */
  readonly destination: string | undefined;
}

/**
 * A path that cannot work: missing, a folder or no regular file, an input
 * used as output, an existing output, or one whose file cannot be checked
 * (an unpaired surrogate the library refuses or the converter decodes itself).
 */
export declare class TesselPathError extends Error {
  readonly name: 'TesselPathError';
  readonly code: 'ENOENT' | 'EISDIR' | 'EEXIST' | 'EACCES' | 'EINVAL';
  /** Which path: "source", "destination", "first input", "second input" or "output". */
  readonly role: string;
  /** The path as given. */
  readonly path: string;
}

/**
 * A running or ended conversion task. Close it, or use `await using`; a task
 * dropped while open is closed once it is collected, with a process warning
 * (a `ResourceWarning`, code `TESSEL_DUVU_TASK_NOT_CLOSED`).
 */
export declare class Task implements AsyncIterable<Progress> {
  private constructor();
  /** The library's id of the task. */
  readonly id: bigint;
  readonly source: string;
  readonly destination: string;
  /** True once close() has been called. */
  readonly closed: boolean;
  /** The state now. Throws a TesselError once the task is closed. */
  progress(): Progress;
  /** Cancels the conversion if it still runs, waits for its worker and forgets the task; again, does nothing. */
  close(): void;
  /** Resolves when the task ended successfully; rejects with a TesselError when it failed. */
  wait(options?: WaitOptions): Promise<void>;
  /** Yields each change of progress, ending after success; throws a TesselError on failure. */
  watch(options?: WatchOptions): AsyncGenerator<Progress, void, undefined>;
  [Symbol.asyncIterator](): AsyncGenerator<Progress, void, undefined>;
  [Symbol.dispose](): void;
  [Symbol.asyncDispose](): Promise<void>;
}

/** One loaded libtessel-duvu.so. */
export declare class Library {
  /** Loads the library from `path`, or looks for it as load() does. */
  constructor(path?: string);
  /** Where the library was loaded from. */
  readonly path: string;
  startConversion(source: PathLike, destination: PathLike, members?: Members | null, options?: OverwriteOptions): Task;
  convert(source: PathLike, destination: PathLike, members?: Members | null, options?: ConvertOptions): Promise<void>;
  unite(first: PathLike, second: PathLike, output: PathLike, options?: OverwriteOptions): Promise<void>;
  saveFrameRaw(streamIndex: number, frameNumber: number, timeSeconds: number): void;
  audioConvRaw(source: PathLike, destination: PathLike, sampleRate: number, channels: number, options?: OverwriteOptions): void;
  /** The converter and logging service this library runs with, by path. */
  readonly converter: ConverterInfo;
}

/**
 * Loads the library and makes it the one the module functions use. Looked
 * for at `path` when given, else at TESSEL_DUVU_LIBRARY when set, else
 * beside the package and then by the system's loader.
 */
export declare function load(path?: string): Library;

/** Starts converting `source` into `destination`; returns the open task. */
export declare function startConversion(
  source: PathLike, destination: PathLike, members?: Members | null, options?: OverwriteOptions): Task;

/**
 * Converts `source` into `destination`; resolves on success, rejects with a
 * TesselError on failure or with the signal's reason on abort. The task is
 * always closed.
 */
export declare function convert(
  source: PathLike, destination: PathLike, members?: Members | null, options?: ConvertOptions): Promise<void>;

/** Unites two inputs into `output` on a worker thread; the event loop goes on meanwhile. */
export declare function unite(first: PathLike, second: PathLike, output: PathLike, options?: OverwriteOptions): Promise<void>;

/** The converter's saveFrameRaw; throws a TesselError for a result other than 0. */
export declare function saveFrameRaw(streamIndex: number, frameNumber: number, timeSeconds: number): void;

/** The converter's audioConvRaw (synchronous); throws a TesselError for a result other than 0. */
export declare function audioConvRaw(
  source: PathLike, destination: PathLike, sampleRate: number, channels: number, options?: OverwriteOptions): void;

/** The converter and logging service the default library runs with, by path. */
export declare function converter(): ConverterInfo;
