#include "CLogMsgMultibyte.h"

#include <utility>

#include "external/plinth/ILogger.h"

namespace Plinth {

CLogMsgMultibyte::CLogMsgMultibyte(ILogger* logger, int level, std::string module,
                                   std::string file, int line)
    : logger_(logger), level_(level), module_(std::move(module)), file_(std::move(file)),
      line_(line) {
    if (logger_ != nullptr) {
        logger_->addRef();
    }
}

CLogMsgMultibyte::~CLogMsgMultibyte() {
    if (logger_ == nullptr) {
        return;
    }
    try {
        const std::string text = str();
        logger_->write(level_, module_.empty() ? nullptr : module_.c_str(), text.c_str(),
                       file_.c_str(), line_);
    } catch (...) {
        // Out of memory while taking the text: the message is lost, the
        // reference is still given back.
    }
    logger_->release();
}

}  // namespace Plinth
