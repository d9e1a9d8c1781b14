// Sixteen host threads calling every entry point in a random mix against the
// fake converter: starts, queries and closes of their own and of other
// threads' ids, closes of ids already closed, unites and pass-throughs.
// Bounded by a count of operations, not by time; every answer is checked
// against a model of the task table. Runs under the sanitizers too.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "Fixture.h"
#include "tessel-duvu/tessel-duvu.h"

namespace {

constexpr int kHostThreads = 16;
constexpr int kOperationsPerThread = 1000;
constexpr std::size_t kMaxOpenPerThread = 6;  // bounds the live workers
constexpr tessel_task_id kNeverIssued = tessel_task_id{1} << 60;
constexpr double kUntouched = -1.0;

// What the task table must look like: every id issued, and which are closed.
class TableModel {
public:
    void issued(tessel_task_id id) {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_.emplace(id, false);
        ids_.push_back(id);
    }
    bool isClosed(tessel_task_id id) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = closed_.find(id);
        return found != closed_.end() && found->second;
    }
    // False when the id had been closed already: two closes both succeeded.
    bool closedNow(tessel_task_id id) {
        std::lock_guard<std::mutex> lock(mutex_);
        bool& closed = closed_[id];
        const bool first = !closed;
        closed = true;
        return first;
    }
    // Some id issued so far, by any thread (0 when none).
    tessel_task_id anyId(std::mt19937& random) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ids_.empty()) {
            return 0;
        }
        return ids_[std::uniform_int_distribution<std::size_t>(0, ids_.size() - 1)(random)];
    }
    std::vector<tessel_task_id> ids() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    std::mutex mutex_;
    std::map<tessel_task_id, bool> closed_;
    std::vector<tessel_task_id> ids_;
};

class Stress : public FakesTest {
protected:
    // Queries `id` and checks the answer against the model.
    void query(tessel_task_id id) {
        const bool closedBefore = model.isClosed(id) || id == kNeverIssued;
        double progress = kUntouched;
        int code = -123;
        const int result = tessel_conv_getProgress_raw(id, &progress, &code);
        if (result == TESSEL_OK) {
            EXPECT_FALSE(closedBefore) << "closed id " << id << " answered";
            EXPECT_GE(progress, 0.0);
            EXPECT_LE(progress, 100.0);
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_EQ(result, TESSEL_E_FAILED);
            EXPECT_EQ(code, TESSEL_E_FAILED);
            EXPECT_EQ(progress, kUntouched);
        }
    }

    // Closes `id`; exactly one close of an id succeeds, and none after it.
    void close(tessel_task_id id) {
        const bool closedBefore = model.isClosed(id) || id == kNeverIssued;
        const int result = tessel_conv_close_raw(id);
        if (result == TESSEL_OK) {
            EXPECT_FALSE(closedBefore) << "closed id " << id << " closed again";
            EXPECT_TRUE(model.closedNow(id)) << "two closes of " << id << " succeeded";
        } else {
            EXPECT_EQ(result, TESSEL_E_FAILED);
        }
    }

    void host(unsigned seed) {
        std::mt19937 random(seed);
        std::vector<tessel_task_id> open;
        tessel_task_id lastOwn = 0;
        const std::string json = argumentsJson();
        for (int i = 0; i < kOperationsPerThread; ++i) {
            switch (std::uniform_int_distribution<int>(0, 9)(random)) {
                case 0:
                case 1:
                    if (open.size() < kMaxOpenPerThread) {
                        tessel_task_id id = 0;
                        ASSERT_EQ(tessel_conv_raw(u"/in", u"/out", json.c_str(), &id), TESSEL_OK);
                        EXPECT_GT(id, lastOwn);
                        lastOwn = id;
                        model.issued(id);
                        open.push_back(id);
                    }
                    break;
                case 2:
                    if (!open.empty()) {
                        query(open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random)]);
                    }
                    break;
                case 3:
                    query(model.anyId(random));
                    break;
                case 4:
                    query(kNeverIssued);
                    break;
                case 5:
                    if (!open.empty()) {
                        const tessel_task_id id = open.back();
                        open.pop_back();
                        close(id);
                        close(id);  // a double close
                    }
                    break;
                case 6:
                    close(model.anyId(random));  // another thread's, perhaps closed
                    break;
                case 7:
                    EXPECT_EQ(tessel_uniteStreams(u"/a", u"/b", u"/ab"), TESSEL_OK);
                    break;
                case 8:
                    EXPECT_EQ(tessel_saveFrameRaw(1, 2, 3.0), 0);
                    break;
                default:
                    EXPECT_EQ(tessel_audioConvRaw(u"/a", u"/b", 44100, 2), 0);
                    break;
            }
        }
        for (tessel_task_id id : open) {
            close(id);
        }
    }

    fake::FakeWaiter waiter;  // workers and uniting poll without real sleeps
    TableModel model;
};

TEST_F(Stress, EveryAnswerFitsTheTableFromSixteenThreads) {
    // Workers and unites share these: some polls read 50, the rest are done.
    script().progress = std::deque<double>(500, 50.0);
    std::vector<std::thread> hosts;
    for (int t = 0; t < kHostThreads; ++t) {
        hosts.emplace_back([this, t] { host(1000u + static_cast<unsigned>(t)); });
    }
    for (std::thread& thread : hosts) {
        thread.join();
    }
    // Tasks a thread left open because another closed them are closed;
    // whatever is still open now is closed here.
    std::vector<tessel_task_id> ids = model.ids();
    for (tessel_task_id id : ids) {
        if (!model.isClosed(id)) {
            close(id);
        }
        EXPECT_TRUE(model.isClosed(id)) << id;
    }
    // Ids are unique and were issued without gaps.
    std::sort(ids.begin(), ids.end());
    ASSERT_FALSE(ids.empty());
    for (std::size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    }
    EXPECT_EQ(fake::converter().liveTranscoders(), 0);
}

}  // namespace
