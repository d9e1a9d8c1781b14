#pragma once

class IMediaTranscoder;

// The converter library's factory of transcoders. Slot order is the binary
// contract with the converter library; no virtual destructor (a factory is
// never released).
//
// Threads: the factory is shared by every conversion worker; createTranscoder
// and setAcceleration may run at the same time on different threads.
class IFactoryConv {
public:
    // kind 0 = conversion of `path`, kind 1 = uniting (path ""). Stores a new
    // transcoder through `transcoder` and returns 0, or returns a failure
    // code. The last three values are the container, video codec and audio
    // format codes of the job (all 0 for uniting).
    virtual int createTranscoder(int kind, const char* path, IMediaTranscoder** transcoder,
                                 int container, int videoCodec, int audioFormat) = 0;
    // Ends a uniting transcoder.
    virtual int destroyTranscoder(IMediaTranscoder* transcoder) = 0;
    // Switches hardware acceleration for transcoders made afterwards.
    virtual int setAcceleration(bool enabled) = 0;

protected:
    ~IFactoryConv() = default;
};
