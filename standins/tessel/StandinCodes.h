#pragma once
// Result codes of the stand-in converter. 0 is success everywhere; every
// failure is a small positive number, the same one wherever the same cause
// is met (getErrorCode() reports the cause of a failed save with these too).

namespace tessel_standin {

enum Code : int {
    kOk = 0,
    kBadKind = 1,             // createTranscoder: kind is neither 0 nor 1
    kCannotOpenInput = 2,     // missing, unreadable or not a regular file
    kCannotCreateOutput = 3,  // cannot be created, not a regular file, or an input
    kReadFailed = 4,          // reading an input failed while writing
    kWriteFailed = 5,         // writing the destination failed
    kNotOpened = 6,           // save with no input opened
    kAlreadySaving = 7,       // open or save after save was accepted
    kBadArgument = 8,         // null pointer, flags != 0, value out of range
    kCannotStartThread = 9,   // the writing thread could not be started
    kWrongTranscoder = 10,    // destroyTranscoder on a conversion transcoder
    kOutOfMemory = 11,
};

}  // namespace tessel_standin
