#include "CLogMsgMultibyte.h"

#include <utility>

#include "CancellationHeld.h"
#include "ForeignCall.h"
#include "external/plinth/ILogger.h"

namespace Plinth {

CLogMsgMultibyte::CLogMsgMultibyte(ILogger* logger, int level, std::string module,
                                   std::string file, int line)
    : logger_(logger), level_(level), module_(std::move(module)), file_(std::move(file)),
      line_(line) {
    // A reference whose addRef threw is not counted as held: giving back one
    // that was never taken could end the logger under its other users. A
    // forced unwind out of addRef leaves the builder unmade, holding nothing.
    if (logger_ != nullptr && !tessel_duvu::callForeign([this] { return logger_->addRef(); })) {
        logger_ = nullptr;
    }
}

CLogMsgMultibyte::~CLogMsgMultibyte() {
    ILogger* const logger = std::exchange(logger_, nullptr);
    if (logger == nullptr) {
        return;
    }
    // Out of memory while taking the text, or a write that throws: the
    // message is lost, the reference is still given back, once. A destructor
    // cannot let a forced unwind out, so a cancel that comes meanwhile waits
    // until the message has been delivered.
    const tessel_duvu::CancellationHeld uncancelled;
    tessel_duvu::callForeign([&] {
        const std::string text = str();
        return logger->write(level_, module_.empty() ? nullptr : module_.c_str(), text.c_str(),
                             file_.c_str(), line_);
    });
    tessel_duvu::callForeign([logger] { return logger->release(); });
}

}  // namespace Plinth
