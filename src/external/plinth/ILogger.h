#pragma once

// The logging service of the closed `plinth` base library.
//
// Slot order is the binary contract with the service; no virtual destructor:
// a logger is reference counted and ends through release().
//
// Threads: any thread may use its own references at any time.
class ILogger {
public:
    virtual int addRef() = 0;
    virtual int release() = 0;
    // Delivers one message. `module` may be null; `text` and `file` are
    // NUL-terminated and valid only during the call. The result is ignored.
    virtual int write(int level, const char* module, const char* text, const char* file,
                      int line) = 0;
    // Current verbosity: a message of level L is wanted when getLevel() >= L.
    virtual int getLevel() = 0;

protected:
    ~ILogger() = default;
};
