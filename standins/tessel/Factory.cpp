/*
 * Creates transcoders of two kinds, each from a Job filled with the caller's settings and the
 * current acceleration switch, and frees the uniting ones. Failures come back as codes, including
 * a failed allocation.
 */
#include "Factory.h"

#include <new>
#include <string>
#include <utility>

#include "StandinCodes.h"
#include "Transcoder.h"

namespace tessel_standin {

int Factory::createTranscoder(int kind, const char* path, IMediaTranscoder** transcoder,
                              int container, int videoCodec, int audioFormat) {
    if (transcoder == nullptr) {
        return kBadArgument;
    }
    *transcoder = nullptr;
    // From here on, a failure leaves the caller's pointer null.
    if (kind != kConversion && kind != kUniting) {
        return kBadKind;
    }
    try {
        Job job;
        job.kind = kind;
        // A std::string must not be built from a null pointer, so null becomes an empty path.
        job.path = path != nullptr ? path : "";
        job.container = container;
        job.videoCodec = videoCodec;
        job.audioFormat = audioFormat;
        // Copied at creation: a later setAcceleration() reaches only transcoders created after it.
        job.accelerated = accelerated_.load();
        *transcoder = new Transcoder(std::move(job));
        return kOk;
    } catch (const std::bad_alloc&) {
        return kOutOfMemory;
    }
}

int Factory::destroyTranscoder(IMediaTranscoder* transcoder) {
    if (transcoder == nullptr) {
        return kBadArgument;
    }
    // Every transcoder this factory hands out is a Transcoder.
    auto* own = static_cast<Transcoder*>(transcoder);
    if (own->kind() != kUniting) {
        return kWrongTranscoder;
    }
    delete own;
    return kOk;
}

int Factory::setAcceleration(bool enabled) {
    accelerated_.store(enabled);
    return kOk;
}

}  // namespace tessel_standin
