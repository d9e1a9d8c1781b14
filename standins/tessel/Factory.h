#pragma once
// The stand-in converter's one factory of transcoders.
#include <atomic>

#include "external/tessel/IFactoryConv.h"

namespace tessel_standin {

// Holds nothing but the acceleration switch, so the one process-wide
// instance is constant-initialised and trivially destructible: it stays
// usable for as long as the library is loaded, even during exit.
class Factory final : public IFactoryConv {
public:
    constexpr Factory() = default;

    // Safe to call from several threads at once.
    int createTranscoder(int kind, const char* path, IMediaTranscoder** transcoder,
                         int container, int videoCodec, int audioFormat) override;
    // Stops, joins and frees a uniting transcoder. A conversion transcoder is
    // ended by its own close() instead and is refused here (kWrongTranscoder),
    // so no transcoder can be freed twice.
    int destroyTranscoder(IMediaTranscoder* transcoder) override;
    int setAcceleration(bool enabled) override;

private:
    std::atomic<bool> accelerated_{false};
};

}  // namespace tessel_standin
