// The index that queries read without a lock: exactly the published and not
// withdrawn ids are found, through moves to larger tables, ids that share a
// first slot, and withdrawals in the middle of a run of slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "api/TaskIndex.h"

namespace {

using tessel_duvu::MediaCallback;
using tessel_duvu::TaskIndex;

// find() never reads a sink: any distinct address stands for one.
MediaCallback* sinkOf(uint64_t id) {
    static char storage[1 << 16];
    return reinterpret_cast<MediaCallback*>(&storage[id % sizeof storage]);
}

class Index : public ::testing::Test {
protected:
    void publish(uint64_t id) {
        static_cast<void>(index.makeRoom(1));  // no reader to wait for
        index.publish(id, sinkOf(id));
        open[id] = true;
    }
    void withdraw(uint64_t id) {
        index.withdraw(id);
        open.erase(id);
    }
    void expectExactlyTheOpenFound(const std::string& step, uint64_t upTo) {
        for (uint64_t id = 0; id <= upTo; ++id) {
            MediaCallback* const expected = open.count(id) != 0 ? sinkOf(id) : nullptr;
            ASSERT_EQ(index.find(id), expected) << step << ", id " << id;
        }
    }

    TaskIndex index;
    std::map<uint64_t, bool> open;
};

TEST_F(Index, EmptyFindsNothing) {
    EXPECT_EQ(index.find(0), nullptr);
    EXPECT_EQ(index.find(1), nullptr);
}

// Ids in order, each closed a while later, many times past the smallest
// table's size: the open ones move to new tables again and again.
TEST_F(Index, ASlidingWindowOfOpenIdsIsFoundThroughManyMoves) {
    constexpr uint64_t kIds = 5000;
    constexpr uint64_t kOpenAtOnce = 37;
    for (uint64_t id = 1; id <= kIds; ++id) {
        publish(id);
        if (id > kOpenAtOnce) {
            withdraw(id - kOpenAtOnce);
        }
        if (id % 499 == 0) {
            expectExactlyTheOpenFound("after id " + std::to_string(id), id + 1);
        }
    }
    expectExactlyTheOpenFound("at the end", kIds + 1);
}

// One task left open from the start while thousands pass: its id and the
// newest share first slots over and over, and withdrawn ids lie between.
TEST_F(Index, ALongOpenTaskStaysFoundAmongIdsThatShareItsSlot) {
    publish(1);
    for (uint64_t id = 2; id <= 3000; ++id) {
        publish(id);
        if (id % 3 != 0) {
            withdraw(id);  // every third stays open
        }
    }
    expectExactlyTheOpenFound("mixed", 3001);
    for (uint64_t id = 3; id <= 3000; id += 3) {
        withdraw(id);
    }
    expectExactlyTheOpenFound("only the first left", 3001);
}

// Withdrawn ids in the middle of a run of filled slots: those after them in
// the run are still found (a withdrawal leaves its id in place).
TEST_F(Index, WithdrawalsInsideARunLeaveTheRestOfItFound) {
    for (uint64_t id = 1; id <= 100; ++id) {
        publish(id);
    }
    constexpr uint64_t kSize = TaskIndex::kSmallestTable;
    for (uint64_t id : {kSize + 3, 2 * kSize + 3, 3 * kSize + 3}) {
        publish(id);  // they run on from slot 3 past 100
    }
    for (uint64_t id : {uint64_t{3}, uint64_t{4}, uint64_t{50}, kSize + 3}) {
        withdraw(id);
    }
    expectExactlyTheOpenFound("after withdrawals", 3 * kSize + 10);
}

TEST_F(Index, InAForkedChildTheParentsIdsAreNotFound) {
    for (uint64_t id = 1; id <= 10; ++id) {
        publish(id);
    }
    index.adoptAfterFork(10);
    open.clear();
    const uint64_t last = 10 + 3 * TaskIndex::kSmallestTable;
    for (uint64_t id = 11; id <= last; ++id) {
        publish(id);  // moves past the parent's table more than once
    }
    expectExactlyTheOpenFound("in the child", last + 1);
}

}  // namespace
