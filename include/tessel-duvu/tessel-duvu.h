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
 *    On Windows, tessel-duvu.dll is pinned once its first task starts: it
 *    stays loaded until the process ends, and FreeLibrary then unloads
 *    nothing (no worker is joined under the loader lock). Tasks left open
 *    then end with the process, which Windows ends first.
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
 * code that links the library's objects into itself defines
 * TESSEL_DUVU_STATIC, and everyone else imports them from tessel-duvu.dll;
 * elsewhere they have default visibility.
 *
 * @def TESSEL_DUVU_CALL
 * The calling convention of the entry points: the C one (__cdecl on Windows).
 */
#if defined(_WIN32)
#if defined(TESSEL_DUVU_BUILDING_LIBRARY)
#define TESSEL_DUVU_API __declspec(dllexport)
#elif defined(TESSEL_DUVU_STATIC)
#define TESSEL_DUVU_API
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

/* Result codes, what each means for each call, and the default argument
 * document. */
/* contract:codes (generated from contract/contract.json by contract/generate.py) */
/** Result code of success: the call did its work. */
#define TESSEL_OK 0
/** Missing or invalid argument: a null pointer, a path with a high surrogate
 *  that no low surrogate follows, or a required member of the argument
 *  document absent or not a JSON integer. */
#define TESSEL_E_INVALID_ARGUMENT 100001
/** Argument text that is not JSON, no converter factory, a task id that is
 *  not registered, a task that could not be started (memory, thread), or a
 *  forwarded call that threw. */
#define TESSEL_E_FAILED 100006
/** Uniting: no converter factory or transcoder could be had. */
#define TESSEL_E_UNITE_NO_FACTORY (-7)
/** Uniting: the converter refused to start writing the output. */
#define TESSEL_E_UNITE_SAVE_REFUSED (-8)
/** Uniting: the converter failed while writing. */
#define TESSEL_E_UNITE_FAILED (-9)
/** A task's error code: the converter reported a transcoder but delivered
 *  none. */
#define TESSEL_E_TASK_NO_TRANSCODER (-7)
/** A task's error code: the converter failed without giving a code, or a call
 *  into it threw. */
#define TESSEL_E_TASK_FAILED (-9)

/** Which call a code came from, for tessel_result_text(). */
typedef enum tessel_result_of {
    TESSEL_RESULT_OF_CONV_RAW = 0, /**< the result of tessel_conv_raw */
    TESSEL_RESULT_OF_CONV_GET_PROGRESS_RAW = 1, /**< the result of tessel_conv_getProgress_raw */
    TESSEL_RESULT_OF_TASK = 2, /**< a task's error code, as tessel_conv_getProgress_raw writes it to errorCode */
    TESSEL_RESULT_OF_CONV_CLOSE_RAW = 3, /**< the result of tessel_conv_close_raw */
    TESSEL_RESULT_OF_UNITE_STREAMS = 4, /**< the result of tessel_uniteStreams */
    TESSEL_RESULT_OF_SAVE_FRAME_RAW = 5, /**< the result of tessel_saveFrameRaw */
    TESSEL_RESULT_OF_AUDIO_CONV_RAW = 6 /**< the result of tessel_audioConvRaw */
} tessel_result_of;

/**
 * What a code means as the result of a call, in a few words.
 *
 * @param of    the call the code came from.
 * @param code  the code it returned (or, for TESSEL_RESULT_OF_TASK, wrote).
 * @return a static NUL-terminated UTF-8 text, never NULL.
 */
static inline const char* tessel_result_text(tessel_result_of of, int code) {
    switch (of) {
    case TESSEL_RESULT_OF_CONV_RAW:
        if (code == TESSEL_OK)
            return "started";
        if (code == TESSEL_E_INVALID_ARGUMENT)
            return "a null pointer, a path with a high surrogate that no low surrogate follows, "
                   "or a member of the argument document missing or not a JSON integer";
        if (code == TESSEL_E_FAILED)
            return "the argument text is not JSON, there is no converter factory, or the task "
                   "could not be started";
        return "not a result of tessel_conv_raw";
    case TESSEL_RESULT_OF_CONV_GET_PROGRESS_RAW:
        if (code == TESSEL_OK)
            return "progress and error code written";
        if (code == TESSEL_E_INVALID_ARGUMENT)
            return "a null pointer";
        if (code == TESSEL_E_FAILED)
            return "no such task";
        return "not a result of tessel_conv_getProgress_raw";
    case TESSEL_RESULT_OF_TASK:
        if (code == TESSEL_OK)
            return "no failure";
        if (code == TESSEL_E_TASK_NO_TRANSCODER)
            return "the converter reported a transcoder but delivered none";
        if (code == TESSEL_E_TASK_FAILED)
            return "the converter failed without giving a code";
        return "the converter's own failure code";
    case TESSEL_RESULT_OF_CONV_CLOSE_RAW:
        if (code == TESSEL_OK)
            return "closed";
        if (code == TESSEL_E_FAILED)
            return "no such task";
        return "not a result of tessel_conv_close_raw";
    case TESSEL_RESULT_OF_UNITE_STREAMS:
        if (code == TESSEL_OK)
            return "united";
        if (code == TESSEL_E_INVALID_ARGUMENT)
            return "a null path, or a path with a high surrogate that no low surrogate follows";
        if (code == TESSEL_E_UNITE_NO_FACTORY)
            return "no converter factory or transcoder could be had";
        if (code == TESSEL_E_UNITE_SAVE_REFUSED)
            return "the converter refused to write the output";
        if (code == TESSEL_E_UNITE_FAILED)
            return "the converter failed while writing";
        return "not a result of tessel_uniteStreams";
    case TESSEL_RESULT_OF_SAVE_FRAME_RAW:
        if (code == TESSEL_E_FAILED)
            return "the converter's saveFrameRaw threw, or returned 100006 itself";
        return "the converter's saveFrameRaw result, unchanged";
    case TESSEL_RESULT_OF_AUDIO_CONV_RAW:
        if (code == TESSEL_E_FAILED)
            return "the converter's audioConvRaw threw, or returned 100006 itself";
        return "the converter's audioConvRaw result, unchanged";
    }
    return "not a call of this library";
}

/** The default argument document: all sixteen members, with the values
 *  the hosts send for the members they are not given. */
#define TESSEL_DEFAULT_ARGUMENTS_JSON \
    "{\"AudioBitrate\":128000,\"AudioChannels\":2,\"AudioFormat\":1,\"AudioSampleRate\":48000," \
    "\"AudioIndex\":0,\"AudioId\":0,\"Container\":1,\"VideoCodec\":1," \
    "\"VideoBitrate\":2000000,\"VideoFrameRate\":25,\"VideoHeight\":720,\"VideoWidth\":1280," \
    "\"VideoIndex\":0,\"VideoId\":0,\"ConvPriority\":1,\"AcceleratorActivated\":0}"
/* /contract:codes */

/**
 * Starts converting one file into another on a worker thread of its own.
 *
 * @param sourcePath       input file, UTF-16, NUL-terminated.
 * @param destinationPath  output file, UTF-16, NUL-terminated.
 * @param argumentsJson    argument document: a JSON object with sixteen
 *                         required integer members (see docs/reference.md);
 *                         TESSEL_DEFAULT_ARGUMENTS_JSON is a complete one.
 * @param taskID           receives the new task's id; written on success only.
 * @return
 *   - 0 (TESSEL_OK): started; the task's id is written to taskID.
 *   - 100001 (TESSEL_E_INVALID_ARGUMENT): a null pointer, a path with a high
 *     surrogate that no low surrogate follows, or a member of the argument
 *     document missing or not a JSON integer.
 *   - 100006 (TESSEL_E_FAILED): the argument text is not JSON, there is no
 *     converter factory, or the task could not be started.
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
 * @param errorCode  receives the task's error code: 0 while nothing went
 *                   wrong, else the converter's own failure code or one of
 *                   the library's (TESSEL_E_TASK_NO_TRANSCODER,
 *                   TESSEL_E_TASK_FAILED); tessel_result_text() with
 *                   TESSEL_RESULT_OF_TASK tells which.
 * @return
 *   - 0 (TESSEL_OK): progress and error code written.
 *   - 100001 (TESSEL_E_INVALID_ARGUMENT): a null pointer; nothing is written.
 *   - 100006 (TESSEL_E_FAILED): no such task; 100006 is written to errorCode,
 *     progress is left unchanged.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_getProgress_raw(tessel_task_id taskID,
                                                                 double* progress,
                                                                 int* errorCode);

/**
 * Cancels a task, waits until its worker has stopped and forgets the task.
 *
 * @param taskID  a task started by tessel_conv_raw and not yet closed.
 * @return
 *   - 0 (TESSEL_OK): closed; cancelled if it still ran, its worker stopped,
 *     the task forgotten.
 *   - 100006 (TESSEL_E_FAILED): no such task.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_conv_close_raw(tessel_task_id taskID);

/**
 * Unites two inputs into one output; returns when the converter has
 * finished or failed.
 *
 * @param firstInputPath   first input, UTF-16, NUL-terminated.
 * @param secondInputPath  second input, UTF-16, NUL-terminated.
 * @param outputPath       output, UTF-16, NUL-terminated.
 * @return
 *   - 0 (TESSEL_OK): united.
 *   - 100001 (TESSEL_E_INVALID_ARGUMENT): a null path, or a path with a high
 *     surrogate that no low surrogate follows.
 *   - -7 (TESSEL_E_UNITE_NO_FACTORY): no converter factory or transcoder
 *     could be had.
 *   - -8 (TESSEL_E_UNITE_SAVE_REFUSED): the converter refused to write the
 *     output.
 *   - -9 (TESSEL_E_UNITE_FAILED): the converter failed while writing.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_uniteStreams(const tessel_char16* firstInputPath,
                                                         const tessel_char16* secondInputPath,
                                                         const tessel_char16* outputPath);

/**
 * Forwards to the converter library's saveFrameRaw unchanged.
 * @param streamIndex  index of the stream to take the frame from.
 * @param frameNumber  number of the frame.
 * @param timeSeconds  time of the frame, in seconds.
 * @return
 *   - 100006 (TESSEL_E_FAILED): the converter's saveFrameRaw threw, or
 *     returned 100006 itself.
 *   - any other code: the converter's saveFrameRaw result, unchanged.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_saveFrameRaw(int32_t streamIndex, int32_t frameNumber,
                                                         double timeSeconds);

/**
 * Forwards to the converter library's audioConvRaw unchanged.
 * @param sourcePath       input audio file, UTF-16, NUL-terminated.
 * @param destinationPath  output audio file, UTF-16, NUL-terminated.
 * @param sampleRate       output sample rate.
 * @param channels         output channel count.
 * @return
 *   - 100006 (TESSEL_E_FAILED): the converter's audioConvRaw threw, or
 *     returned 100006 itself.
 *   - any other code: the converter's audioConvRaw result, unchanged.
 */
TESSEL_DUVU_API int TESSEL_DUVU_CALL tessel_audioConvRaw(const tessel_char16* sourcePath,
                                                         const tessel_char16* destinationPath,
                                                         int32_t sampleRate, int32_t channels);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && defined(_WIN32)
/*
 * C++ on Windows: the path-taking entry points also take the Windows API's
 * UTF-16 strings (const wchar_t*, as from a wide string literal L"..." or
 * std::wstring::c_str()), so that no cast is needed. These are inline
 * templates that forward to the six entry points: the library exports
 * nothing more, a null pointer or a char16_t path still calls the entry
 * point itself, and a path of any other type does not compile.
 */
static_assert(sizeof(wchar_t) == sizeof(tessel_char16), "wchar_t is UTF-16 on Windows");

namespace tessel_duvu_detail {
inline const tessel_char16* utf16(const wchar_t* path) { return reinterpret_cast<const tessel_char16*>(path); }
}  // namespace tessel_duvu_detail

template <typename Wide>
inline int tessel_conv_raw(const Wide* sourcePath, const Wide* destinationPath, const char* argumentsJson,
                           tessel_task_id* taskID) {
    return tessel_conv_raw(tessel_duvu_detail::utf16(sourcePath), tessel_duvu_detail::utf16(destinationPath),
                           argumentsJson, taskID);
}

template <typename Wide>
inline int tessel_uniteStreams(const Wide* firstInputPath, const Wide* secondInputPath, const Wide* outputPath) {
    return tessel_uniteStreams(tessel_duvu_detail::utf16(firstInputPath), tessel_duvu_detail::utf16(secondInputPath),
                               tessel_duvu_detail::utf16(outputPath));
}

template <typename Wide>
inline int tessel_audioConvRaw(const Wide* sourcePath, const Wide* destinationPath, int32_t sampleRate,
                               int32_t channels) {
    return tessel_audioConvRaw(tessel_duvu_detail::utf16(sourcePath), tessel_duvu_detail::utf16(destinationPath),
                               sampleRate, channels);
}
#endif

#endif /* TESSEL_DUVU_H */
