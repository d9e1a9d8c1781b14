// How a worker's reports pair with a host's reading, checked on a model of
// the memory orders (MemoryOrderModel.h) rather than by racing threads: every
// reading the orders allow is explored.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "MemoryOrderModel.h"
#include "worker/ReportedProgress.h"

namespace {

using ordermodel::Model;
using ordermodel::ModelAtomic;
using Outcome = std::pair<double, int>;  // progress, error code
using ::testing::Contains;

std::set<Outcome> readings(const tessel_duvu::ReportedProgress<ModelAtomic>& reports) {
    return Model::instance().explore([&] {
        const auto reading = reports.read();
        return Outcome{reading.progress, reading.errorCode};
    });
}

// A failed task: whoever reads it finished reads its code, never a success.
TEST(ReportedProgressOrdering, AReaderThatSeesTheTaskFinishedSeesItsErrorCode) {
    tessel_duvu::ReportedProgress<ModelAtomic> reports;
    reports.progress(42.0);
    reports.error(5);
    reports.finish();
    const std::set<Outcome> outcomes = readings(reports);
    for (const Outcome& outcome : outcomes) {
        if (outcome.first == 100.0) {
            EXPECT_EQ(outcome.second, 5) << "finished, read with code " << outcome.second;
        }
    }
    EXPECT_THAT(outcomes, Contains(Outcome{100.0, 5}));
    // Before the finish is seen, any earlier state may be read.
    EXPECT_THAT(outcomes, Contains(Outcome{0.0, 0}));
}

// The model finds the fault it is there for: a finished flag stored without
// release order lets a reader see the task finished with no code yet.
TEST(ReportedProgressOrdering, TheModelFindsAStaleCodeBehindARelaxedFlag) {
    ModelAtomic<int> code(0);
    ModelAtomic<bool> finished(false);
    code.store(5, std::memory_order_release);
    finished.store(true, std::memory_order_relaxed);
    const auto outcomes = Model::instance().explore([&] {
        const bool done = finished.load(std::memory_order_acquire);
        return std::make_pair(done, code.load(std::memory_order_acquire));
    });
    EXPECT_THAT(outcomes, Contains(std::make_pair(true, 0)));
}

}  // namespace
