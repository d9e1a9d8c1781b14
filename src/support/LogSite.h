#pragma once
// The one way a message is issued: obtain a logger, test its level before any
// formatting, build and deliver the message, give the logger back.
#include <optional>
#include <utility>

#include "CLogMsgMultibyte.h"
#include "ForcedUnwind.h"
#include "ForeignCall.h"
#include "LogCatalogue.h"
#include "external/plinth/plinth.h"

namespace tessel_duvu {

// Issues the message of `site` when the service wants its level. `fill`
// receives the builder after the site's first text piece has been inserted and
// inserts the remaining pieces; it runs only when the message is wanted, so
// values it asks of other components are not asked otherwise.
//
// Nothing it meets is let out but a forced unwind (the thread cancelled
// inside a call of the service or of `fill`), and only after the logger has
// been given back.
template <typename Fill>
void logMessageWith(const logcat::Site& site, Fill&& fill) {
    ILogger* logger = nullptr;
    // Also a logger that a failing or throwing createLogger stored anyway.
    const auto giveBack = [&logger] {
        if (ILogger* const held = std::exchange(logger, nullptr)) {
            callForeign([held] { return held->release(); });
        }
    };
    try {
        const bool created = callForeign([&] { return createLogger(&logger); }) == 0;
        const std::optional<int> level = created && logger != nullptr
                                             ? callForeign([&] { return logger->getLevel(); })
                                             : std::nullopt;
        if (level && *level >= site.level) {
            Plinth::CLogMsgMultibyte message(logger, site.level, logcat::kModule, logcat::kFile,
                                             site.line);
            message << site.text;
            std::forward<Fill>(fill)(message);
        }
    } catch (const ForcedUnwind&) {
        giveBack();
        throw;
    } catch (...) {
        // Out of memory while formatting: the message is lost; logging
        // never changes what the caller does.
    }
    giveBack();
}

// The same for a message whose pieces are already at hand.
template <typename... Pieces>
void logMessage(const logcat::Site& site, const Pieces&... pieces) {
    logMessageWith(site, [&](Plinth::CLogMsgMultibyte& message) { (void)(message << ... << pieces); });
}

}  // namespace tessel_duvu
