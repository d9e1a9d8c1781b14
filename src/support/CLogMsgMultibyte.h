#pragma once
#include <sstream>
#include <string>

class ILogger;

namespace Plinth {

// Builds one log message with the stream's own insertion operators and
// delivers it to the logging service when it is destroyed: one write(), then
// the builder's own reference is released. A builder made without a logger
// delivers nothing. The builder does not test the level; the log site does.
class CLogMsgMultibyte : public std::ostringstream {
public:
    CLogMsgMultibyte(ILogger* logger, int level, std::string module, std::string file, int line);
    ~CLogMsgMultibyte() override;

    CLogMsgMultibyte(const CLogMsgMultibyte&) = delete;
    CLogMsgMultibyte& operator=(const CLogMsgMultibyte&) = delete;

private:
    ILogger* logger_;
    int level_;
    std::string module_;
    std::string file_;
    int line_;
};

}  // namespace Plinth
