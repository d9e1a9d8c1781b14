// The wait of a writer for the read sections that may still see what it took
// away: sections opened before it are waited for, sections opened meanwhile
// are not, and in a forked child the sections of vanished threads are not.
// Each section is held open by a thread of the test; the writer's hold point
// says when it has found a section to wait for.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "support/ReadSections.h"

namespace {

using tessel_duvu::ReadSections;

// Bounds the wait for something that the code under test must do; reached
// only when it fails to.
constexpr std::chrono::seconds kBound{30};

// What the threads of a test tell each other.
class Board {
public:
    void set(bool Board::*flag) {
        std::lock_guard<std::mutex> lock(mutex_);
        this->*flag = true;
        changed_.notify_all();
    }
    template <typename Ready>
    bool await(Ready ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kBound, [&] { return ready(*this); });
    }
    bool is(bool Board::*flag) {
        std::lock_guard<std::mutex> lock(mutex_);
        return this->*flag;
    }

    bool writerWaits = false;
    bool writerReturned = false;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
};

// A thread that holds a section open until let go.
class HeldSection {
public:
    explicit HeldSection(ReadSections& sections) {
        thread_ = std::thread([this, &sections] {
            const ReadSections::Section section(sections);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                open_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return letGo_; });
            }
        });
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    ~HeldSection() { letGo(); }
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            letGo_ = true;
            changed_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    bool letGo_ = false;
    std::thread thread_;
};

// A writer's awaitReaders() on a thread of its own.
std::thread writer(ReadSections& sections, Board& board) {
    return std::thread([&] {
        sections.awaitReaders([&] { board.set(&Board::writerWaits); });
        board.set(&Board::writerReturned);
    });
}

TEST(ReadSections, AWriterWithNoSectionOpenGoesStraightOn) {
    ReadSections sections;
    { const ReadSections::Section left(sections); }
    bool waited = false;
    sections.awaitReaders([&] { waited = true; });
    EXPECT_FALSE(waited);
}

TEST(ReadSections, AWriterWaitsForASectionOpenedBeforeIt) {
    ReadSections sections;
    Board board;
    auto reader = std::make_unique<HeldSection>(sections);
    std::thread waiting = writer(sections, board);
    ASSERT_TRUE(board.await([](Board& b) { return b.writerWaits || b.writerReturned; }));
    EXPECT_TRUE(board.is(&Board::writerWaits));
    EXPECT_FALSE(board.is(&Board::writerReturned));
    reader->letGo();
    EXPECT_TRUE(board.await([](Board& b) { return b.writerReturned; }));
    waiting.join();
}

TEST(ReadSections, ASectionOpenedWhileAWriterWaitsDoesNotHoldItUp) {
    ReadSections sections;
    Board board;
    auto before = std::make_unique<HeldSection>(sections);
    std::thread waiting = writer(sections, board);
    ASSERT_TRUE(board.await([](Board& b) { return b.writerWaits; }));
    HeldSection meanwhile(sections);
    before->letGo();
    EXPECT_TRUE(board.await([](Board& b) { return b.writerReturned; }))
        << "the writer waited for a section opened after it had begun";
    meanwhile.letGo();
    waiting.join();
    // The next writer waits for that one no longer either.
    bool waited = false;
    sections.awaitReaders([&] { waited = true; });
    EXPECT_FALSE(waited);
}

// In a forked child a section left open stands for one of a thread the fork
// left behind: it never ends there, and no writer waits for it. Sections
// opened after the fork are waited for as before, on either phase.
TEST(ReadSections, AfterAForkOnlySectionsOpenedSinceAreWaitedFor) {
    ReadSections sections;
    HeldSection vanished(sections);
    sections.restartAfterFork();
    for (int writerTurn = 0; writerTurn < 3; ++writerTurn) {
        Board turn;
        std::thread waiting = writer(sections, turn);
        const bool returned = turn.await([](Board& b) { return b.writerReturned; });
        EXPECT_TRUE(returned) << "writer " << writerTurn << " waited for a vanished section";
        EXPECT_FALSE(turn.is(&Board::writerWaits)) << "writer " << writerTurn;
        if (!returned) {
            vanished.letGo();  // lets the test end
        }
        waiting.join();
    }
    Board board;
    auto opened = std::make_unique<HeldSection>(sections);
    std::thread waiting = writer(sections, board);
    ASSERT_TRUE(board.await([](Board& b) { return b.writerWaits || b.writerReturned; }));
    EXPECT_FALSE(board.is(&Board::writerReturned));
    opened->letGo();
    EXPECT_TRUE(board.await([](Board& b) { return b.writerReturned; }));
    waiting.join();
    // The vanished section ends on the counters the child no longer uses.
    vanished.letGo();
    HeldSection later(sections);
    Board again;
    std::thread waitingAgain = writer(sections, again);
    ASSERT_TRUE(again.await([](Board& b) { return b.writerWaits || b.writerReturned; }));
    EXPECT_TRUE(again.is(&Board::writerWaits));
    later.letGo();
    EXPECT_TRUE(again.await([](Board& b) { return b.writerReturned; }));
    waitingAgain.join();
}

}  // namespace
