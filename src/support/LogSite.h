#pragma once
// The one way a message is issued: obtain a logger, test its level before any
// formatting, build and deliver the message, give the logger back.
#include <utility>

#include "CLogMsgMultibyte.h"
#include "LogCatalogue.h"
#include "external/plinth/plinth.h"

namespace tessel_duvu {

// Issues the message of `site` when the service wants its level. `fill`
// receives the builder after the site's first text piece has been inserted and
// inserts the remaining pieces; it runs only when the message is wanted, so
// values it asks of other components are not asked otherwise.
template <typename Fill>
void logMessageWith(const logcat::Site& site, Fill&& fill) noexcept {
    ILogger* logger = nullptr;
    try {
        if (createLogger(&logger) == 0 && logger != nullptr && logger->getLevel() >= site.level) {
            Plinth::CLogMsgMultibyte message(logger, site.level, logcat::kModule, logcat::kFile,
                                             site.line);
            message << site.text;
            std::forward<Fill>(fill)(message);
        }
    } catch (...) {
        // Logging never changes what the caller does.
    }
    if (logger != nullptr) {
        logger->release();
    }
}

// The same for a message whose pieces are already at hand.
template <typename... Pieces>
void logMessage(const logcat::Site& site, const Pieces&... pieces) noexcept {
    logMessageWith(site, [&](Plinth::CLogMsgMultibyte& message) { (void)(message << ... << pieces); });
}

}  // namespace tessel_duvu
