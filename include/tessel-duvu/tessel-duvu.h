/**
 * @file
 * tessel-duvu: a flat C interface to the tessel media converter.
 *
 * Six functions, C linkage, plain values only. Paths are NUL-terminated
 * strings of UTF-16 code units (char16_t); the argument document is a
 * NUL-terminated UTF-8 JSON text; tasks are named by 64-bit ids.
 *
 * Threads and lifetimes
 *  - Every function may be called from any thread at any time; the library
 *    serialises access to its task table itself.
 *  - tessel_conv_raw returns as soon as the task's worker thread runs. The
 *    task then lives until tessel_conv_close_raw is called with its id,
 *    also after its conversion has ended.
 *  - tessel_conv_close_raw blocks until the task's worker has stopped
 *    (at most one converter call in progress plus closing its transcoder).
 *  - tessel_uniteStreams blocks the calling thread for the whole job.
 *  - Close every task before unloading the library. Tasks still open at
 *    unload are cancelled and joined then, which blocks the unloading thread.
 *  - No function ever lets an exception or a signal of its own escape.
 */
#ifndef TESSEL_DUVU_H
#define TESSEL_DUVU_H

#include <stdint.h>
#include <tessel-duvu/version.h> /* TESSEL_DUVU_VERSION_*: configured by the build */
#if !defined(__cplusplus)
#include <uchar.h> /* char16_t in C11 */
#endif

/** One UTF-16 code unit of a path. */
typedef char16_t tessel_char16;

/**
 * @def TESSEL_DUVU_API
 * Marks an entry point of the library. On Windows the library's own build
 * exports the entry points (its build defines TESSEL_DUVU_BUILDING_LIBRARY),
 * everyone else imports them; elsewhere they have default visibility.
 *
 * @def TESSEL_DUVU_CALL
 * The calling convention of the entry points: the C one (__cdecl on Windows).
 */
#if defined(_WIN32)
#if defined(TESSEL_DUVU_BUILDING_LIBRARY)
#define TESSEL_DUVU_API __declspec(dllexport)
#else
#define TESSEL_DUVU_API __declspec(dllimport)
#endif
#define TESSEL_DUVU_CALL __cdecl
#else
#define TESSEL_DUVU_API __attribute__((visibility("default")))
#define TESSEL_DUVU_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** Identifier of a conversion task; issued from 1 upwards, never 0. */
typedef uint64_t tessel_task_id;

/** Result code of success: the call did its work. */
#define TESSEL_OK 0
/** Missing or invalid argument: a null pointer, a path with a high surrogate
 *  that no low surrogate follows, or a required member of the argument
 *  document absent or not a JSON integer. */
#define TESSEL_E_INVALID_ARGUMENT 100001
/** Argument text that is not JSON, no converter factory, a task id that is
 *  not registered, or a task that could not be started (memory, thread). */
#define TESSEL_E_FAILED 100006
/** Uniting: no converter factory or transcoder could be had. */
#define TESSEL_E_UNITE_NO_FACTORY (-7)
/** Uniting: the converter refused to start writing the output. */
#define TESSEL_E_UNITE_SAVE_REFUSED (-8)
/** Uniting: the converter reported a failure while writing. Also the error
 *  code of a task whose converter failed without giving a code. */
#define TESSEL_E_UNITE_FAILED (-9)

/**
 * Starts converting one file into another on a worker thread of its own.
 *
 * @param sourcePath       input file, UTF-16, NUL-terminated.
 * @param destinationPath  output file, UTF-16, NUL-terminated.
 * @param argumentsJson    argument document: a JSON object with sixteen
 *                         required integer members (see the README).
 * @param taskID           receives the new task's id; written on success only.
 * @return 0 started; 100001 a null pointer, an invalid member, or a path
 *         with an unpaired high surrogate;
 *         100006 text that is not JSON, no converter factory, or the task
 *         could not be started.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_raw(const tessel_char16* sourcePath,
                                                     const tessel_char16* destinationPath,
                                                     const char* argumentsJson,
                                                     tessel_task_id* taskID);

/**
 * Reports a task's progress and error code.
 *
 * @param taskID     a task started by tessel_conv_raw and not yet closed.
 * @param progress   receives the percent done: 100.0 once the task has ended,
 *                   whether it succeeded or failed.
 * @param errorCode  receives 0 while nothing went wrong, else the
 *                   converter's failure code (-7: it delivered no
 *                   transcoder; -9: it failed without a code).
 * @return 0 written; 100001 a null pointer (nothing written);
 *         100006 no such task (100006 is written through errorCode,
 *         progress is left unchanged).
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_getProgress_raw(tessel_task_id taskID,
                                                                 double* progress,
                                                                 int* errorCode);

/**
 * Cancels a task, waits until its worker has stopped and forgets the task.
 *
 * @param taskID  a task started by tessel_conv_raw and not yet closed.
 * @return 0 closed; 100006 no such task.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_close_raw(tessel_task_id taskID);

/**
 * Unites two inputs into one output; returns when the converter has
 * finished or failed.
 *
 * @param firstInputPath   first input, UTF-16, NUL-terminated.
 * @param secondInputPath  second input, UTF-16, NUL-terminated.
 * @param outputPath       output, UTF-16, NUL-terminated.
 * @return 0 united; 100001 a null path or one with an unpaired high
 *         surrogate; -7 no converter factory or
 *         transcoder; -8 the converter refused to write the output;
 *         -9 the converter failed while writing.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_uniteStreams(const tessel_char16* firstInputPath,
                                                         const tessel_char16* secondInputPath,
                                                         const tessel_char16* outputPath);

/**
 * Forwards to the converter library's saveFrameRaw unchanged.
 * @param streamIndex  index of the stream to take the frame from.
 * @param frameNumber  number of the frame.
 * @param timeSeconds  time of the frame, in seconds.
 * @return the converter's result, unchanged.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_saveFrameRaw(int32_t streamIndex, int32_t frameNumber,
                                                         double timeSeconds);

/**
 * Forwards to the converter library's audioConvRaw unchanged.
 * @param sourcePath       input audio file, UTF-16, NUL-terminated.
 * @param destinationPath  output audio file, UTF-16, NUL-terminated.
 * @param sampleRate       output sample rate.
 * @param channels         output channel count.
 * @return the converter's result, unchanged.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_audioConvRaw(const tessel_char16* sourcePath,
                                                         const tessel_char16* destinationPath,
                                                         int32_t sampleRate, int32_t channels);

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_DUVU_H */
