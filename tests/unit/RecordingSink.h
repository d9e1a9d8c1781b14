/*
 * Turns each callback into a short text and appends it under a mutex, so a test can compare a
 * worker's whole sequence of reports at once.
 */
#pragma once
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "worker/IConvCallback.h"

// A progress sink that records the worker's reports in order.
class RecordingSink final : public tessel_duvu::IConvCallback {
public:
    void onProgress(int jobNumber, double percent) override {
        add("progress(" + std::to_string(jobNumber) + "," + text(percent) + ")");
    }
    void onError(int code) override { add("error(" + std::to_string(code) + ")"); }
    void onFinished() override { add("finished"); }

    // Returns a copy, which stays valid while the worker goes on adding.
    std::vector<std::string> reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }

private:
    // Stream formatting drops trailing zeros: 50.0 gives "50", where std::to_string would give
    // "50.000000".
    static std::string text(double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    }
    void add(std::string report) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(std::move(report));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
};
