#pragma once
#include "ParameterBlocksFwd.h"

// One conversion or uniting job inside the converter library.
//
// The slot order below is the binary contract with the converter: a
// converter built by someone else from this declaration must match it slot
// for slot. There is deliberately no virtual destructor; a transcoder is
// ended by close() (conversion) or by IFactoryConv::destroyTranscoder
// (uniting).
//
// Threads: a transcoder is used by one thread at a time.
// Strings: every path and option text is NUL-terminated UTF-8 and valid only
// for the duration of the call; the converter copies what it keeps.
class IMediaTranscoder {
public:
    // Opens an input. 0 = success, otherwise a converter failure code.
    virtual int open(const char* path) = 0;
    // Ends the job; the transcoder is not used again afterwards.
    virtual int close() = 0;
    // Starts writing the output; `flags` is always 0. 0 = accepted, and
    // getProgress() then follows the writing.
    virtual int save(const char* path, int flags) = 0;
    // Sets a named option, both texts 8-bit ("ConvPriority" = "%d").
    virtual int setOption(const char* name, const char* value) = 0;
    // Percent done: 0 = nothing yet, negative = failed, 100 or more = done.
    virtual double getProgress() = 0;
    // The failure's code, meaningful after a negative progress.
    virtual int getErrorCode() = 0;
    // The blocks stay valid and unchanged until the caller ends the job.
    virtual int setVideoParams(const VideoParams* params) = 0;
    virtual int setAudioParams(const AudioParams* params) = 0;

protected:
    ~IMediaTranscoder() = default;
};
