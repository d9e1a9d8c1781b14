// The stand-in converter: real copies of real files, through its exports.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "StandinCodes.h"
#include "support/Detached.h"
#include "support/Platform.h"
#include "support/TestFiles.h"
#include "external/tessel/tessel.h"
#include "support/ParameterBlocks.h"

namespace {

namespace fs = std::filesystem;
using namespace tessel_standin;

using testfiles::pattern;
using testfiles::readAll;
using testfiles::writeFile;
using testdetached::runDetached;

// A FIFO or a device must be refused at once; a fault would block in open(2)
// for good, so the call runs detached and a generous limit bounds the wait.
// Generous enough for wine on two processors beside the suite's busiest tests,
// where an open of NUL has been seen to take 30 s while the wine server was
// busy making threads for another test.
constexpr auto kPrompt = std::chrono::seconds(120);

// Polls until the writing has ended (done or failed), bounded by a generous
// deadline; returns the last progress seen.
double waitForEnd(IMediaTranscoder& transcoder) {
    // steady_clock keeps the limit right if the system time is changed. On a timeout the
    // unfinished progress is returned, so a caller comparing it with 100.0 or -1.0 fails instead
    // of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double progress = transcoder.getProgress();
    // Progress from 0 up to just below 100 means not finished; a negative value means failed.
    while (progress >= 0.0 && progress < 100.0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress = transcoder.getProgress();
    }
    return progress;
}

// Polls until the first chunk is out.
double waitForStart(IMediaTranscoder& transcoder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    double progress = transcoder.getProgress();
    // Any value other than 0 ends the wait, including the negative one of a failed writing, so
    // callers must still check the sign.
    while (progress == 0.0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        progress = transcoder.getProgress();
    }
    return progress;
}

// Gives each test the factory, a scratch directory of its own and an environment without the
// converter's settings. Transcoders belong to the test that makes them: kind 0 is ended by close()
// and kind 1 by the factory's destroyTranscoder(), and either call frees the object.
class TesselStandin : public testing::Test {
protected:
    void SetUp() override {
        // This must come before the factory is requested, since an inherited
        // TESSEL_STANDIN_NO_FACTORY would make createFactoryConv refuse.
        for (const char* name : kSettings) {
            testplatform::unsetEnv(name);
        }
        ASSERT_TRUE(createFactoryConv(&factory_));
        ASSERT_NE(factory_, nullptr);
        const std::string dir = testplatform::makeScratchDir("tessel-standin-");
        ASSERT_FALSE(dir.empty());
        dir_ = testplatform::pathOf(dir);
    }

    void TearDown() override {
        for (const char* name : kSettings) {
            testplatform::unsetEnv(name);
        }
        // The error_code overload reports a failed removal without throwing, so cleaning up cannot
        // fail the test. If SetUp stopped early, dir_ is empty and nothing is removed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // The caller owns the result and must end it in the way its kind needs. The checks are EXPECTs
    // because gtest's fatal assertions work only in functions that return void.
    IMediaTranscoder* make(int kind) {
        IMediaTranscoder* transcoder = nullptr;
        EXPECT_EQ(factory_->createTranscoder(kind, "", &transcoder, 0, 0, 0), kOk);
        EXPECT_NE(transcoder, nullptr);
        return transcoder;
    }

    // UTF-8, as the converter takes paths.
    std::string file(const char* name) const { return (dir_ / name).u8string(); }

    // A path to open and the code `open` answers for it.
    struct OpenCase {
        std::string path;
        int code;
    };

    // Opens each path on `transcoder`, each answering promptly (a detached
    // call, so a blocking open fails the test instead of hanging it).
    void expectOpens(IMediaTranscoder* transcoder, const std::vector<OpenCase>& cases) {
        for (const auto& c : cases) {
            // The path is copied into the call, because a call that outlives the time limit goes
            // on running after this loop's data is gone.
            auto opened = runDetached([transcoder, path = c.path] { return transcoder->open(path.c_str()); });
            // This has to be fatal: get() on a future that is not ready would block, which is what
            // the time limit is there to prevent. A fatal failure leaves only this helper, so
            // callers wrap it in ASSERT_NO_FATAL_FAILURE.
            ASSERT_EQ(opened.wait_for(kPrompt), std::future_status::ready) << c.path;
            EXPECT_EQ(opened.get(), c.code) << c.path;
        }
    }

    // A destination and flags to save to, and the code `save` answers.
    struct SaveCase {
        std::string destination;
        int flags;
        int code;
    };

    // Saves in.bin to each destination, each on a transcoder of its own and
    // promptly; none of them makes progress.
    void expectSavesOfInBin(const std::vector<SaveCase>& cases) {
        for (const auto& c : cases) {
            IMediaTranscoder* transcoder = make(0);
            ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
            // As with opening, the destination and flags are copied so that a blocked call does
            // not depend on the table of cases.
            auto saved = runDetached([transcoder, path = c.destination, flags = c.flags] {
                return transcoder->save(path.c_str(), flags);
            });
            ASSERT_EQ(saved.wait_for(kPrompt), std::future_status::ready) << c.destination;
            EXPECT_EQ(saved.get(), c.code) << c.destination;
            // Progress of 0 tells a refused save from a writing that began and failed, which would
            // show -1.
            EXPECT_EQ(transcoder->getProgress(), 0.0);
            EXPECT_EQ(transcoder->close(), kOk);
        }
    }

    // SetUp and TearDown both clear this list. A setting that a test uses but that is not listed
    // here would leak into the tests that run after it in the same process.
    static constexpr const char* kSettings[] = {"TESSEL_STANDIN_CHUNK_BYTES",
                                                "TESSEL_STANDIN_DELAY_MS",
                                                "TESSEL_STANDIN_NO_FACTORY",
                                                "TESSEL_STANDIN_FULL_AFTER_BYTES"};
    IFactoryConv* factory_ = nullptr;
    fs::path dir_;
};

TEST_F(TesselStandin, FactoryIsOneAndCanBeWithheld) {
    IFactoryConv* again = nullptr;
    EXPECT_TRUE(createFactoryConv(&again));
    // Repeated calls give the same object, so a test must treat the factory as shared.
    EXPECT_EQ(again, factory_);
    EXPECT_EQ(factory_->setAcceleration(true), kOk);
    EXPECT_EQ(factory_->setAcceleration(false), kOk);

    testplatform::setEnv("TESSEL_STANDIN_NO_FACTORY", "1");
    // Starting from a valid pointer shows that a refusal also sets the destination to null, rather
    // than leaving it as it was.
    IFactoryConv* none = factory_;
    EXPECT_FALSE(createFactoryConv(&none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(createFactoryConv(nullptr));
}

TEST_F(TesselStandin, RejectsUnknownKinds) {
    // -1 and 2 are the nearest values outside the accepted kinds 0 and 1.
    for (int kind : {-1, 2, 99}) {
        IMediaTranscoder* transcoder = nullptr;
        EXPECT_EQ(factory_->createTranscoder(kind, "x", &transcoder, 0, 0, 0), kBadKind) << kind;
        EXPECT_EQ(transcoder, nullptr) << kind;
    }
    EXPECT_EQ(factory_->createTranscoder(0, "x", nullptr, 0, 0, 0), kBadArgument);
    EXPECT_EQ(factory_->destroyTranscoder(nullptr), kBadArgument);
}

TEST_F(TesselStandin, ConversionCopiesTheSourceInChunks) {
    testplatform::setEnv("TESSEL_STANDIN_CHUNK_BYTES", "4096");
    // 307323 bytes make 75 full chunks of 4096 and a last one of 123, so the copy must also handle
    // a short final chunk.
    const std::string bytes = pattern(300 * 1024 + 123, 1);
    writeFile(file("in.bin"), bytes);

    IMediaTranscoder* transcoder = make(0);
    VideoParams video;
    AudioParams audio;
    EXPECT_EQ(transcoder->setOption("ConvPriority", "1"), kOk);
    EXPECT_EQ(transcoder->setVideoParams(&video), kOk);
    EXPECT_EQ(transcoder->setAudioParams(&audio), kOk);
    ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
    // Opening alone makes no progress; the writing starts with save.
    EXPECT_EQ(transcoder->getProgress(), 0.0);
    ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);

    // save returns while the writing may still be running, so the end has to be awaited before the
    // result is checked.
    EXPECT_EQ(waitForEnd(*transcoder), 100.0);
    EXPECT_EQ(transcoder->getErrorCode(), kOk);
    // A transcoder serves one save: even after it has reached 100, both save and open are refused.
    EXPECT_EQ(transcoder->save(file("again.bin").c_str(), 0), kAlreadySaving);
    EXPECT_EQ(transcoder->open(file("in.bin").c_str()), kAlreadySaving);
    EXPECT_EQ(transcoder->close(), kOk);  // frees it
    EXPECT_EQ(readAll(file("out.bin")), bytes);
}

TEST_F(TesselStandin, EmptySourceGivesAnEmptyOutput) {
    writeFile(file("empty.bin"), "");
    // The old text shows that the output is emptied: without that, its 12 bytes would still be
    // there after a copy of nothing.
    writeFile(file("out.bin"), "old contents");
    IMediaTranscoder* transcoder = make(0);
    ASSERT_EQ(transcoder->open(file("empty.bin").c_str()), kOk);
    ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);
    // With no bytes to copy, a share of the total would be 0 divided by 0; the end must still be
    // reported as 100.
    EXPECT_EQ(waitForEnd(*transcoder), 100.0);
    EXPECT_EQ(transcoder->close(), kOk);
    EXPECT_TRUE(fs::exists(file("out.bin")));
    EXPECT_EQ(fs::file_size(file("out.bin")), 0u);
}

// Files under /proc report a size of 0 and still have bytes to read.
TEST_F(TesselStandin, SourceWhoseSizeReadsZeroIsCopiedToItsEnd) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no files like Linux's /proc ones, whose size reads 0 while they "
                    "hold bytes";
#endif
    const char* source = "/proc/version";
    const std::string expected = readAll(source);
    // The emptiness test comes first because file_size throws for a path that does not exist, as
    // on systems without /proc.
    if (expected.empty() || fs::file_size(source) != 0) {
        GTEST_SKIP() << "no /proc/version of size 0 with bytes";
    }
    // Both kinds must read until the data ends. A copy that trusted the reported size of 0 would
    // give an empty output.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        IMediaTranscoder* transcoder = make(kind);
        ASSERT_EQ(transcoder->open(source), kOk);
        ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);
        EXPECT_EQ(waitForEnd(*transcoder), 100.0);
        EXPECT_EQ(kind == 0 ? transcoder->close() : factory_->destroyTranscoder(transcoder), kOk);
        EXPECT_EQ(readAll(file("out.bin")), expected);
    }
}

#if defined(_WIN32)
// A named pipe with one instance waiting for a client: what a FIFO is on
// POSIX. Opening it as a file succeeds at once, and the converter must refuse
// what it opened by its type.
class WaitingPipe {
public:
    // The process id keeps test programs running at the same time apart, and the role keeps apart
    // the two pipes of one test. The limit of one instance lets a single client use up the pipe.
    explicit WaitingPipe(const char* role)
        : name_("\\\\.\\pipe\\tessel-standin-" + std::to_string(GetCurrentProcessId()) + "-" + role),
          handle_(CreateNamedPipeA(name_.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr)) {}
    ~WaitingPipe() {
        // A failed creation leaves INVALID_HANDLE_VALUE, which must not be closed; made() lets the
        // test stop in that case.
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    // A copy would close the same handle a second time.
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;
    bool made() const { return handle_ != INVALID_HANDLE_VALUE; }
    const std::string& name() const { return name_; }

private:
    // Must stay declared before handle_: members are initialised in this order, and creating the
    // pipe reads the name.
    std::string name_;
    HANDLE handle_;
};

// Windows forms of what cannot be read: a named pipe (one free instance,
// and one whose only instance is taken), the NUL device and the console.
TEST_F(TesselStandin, OpenRefusesWhatCannotBeRead) {
    WaitingPipe pipe("in");
    ASSERT_TRUE(pipe.made());
    WaitingPipe busy("busy");
    ASSERT_TRUE(busy.made());
    // This client takes the only instance of the busy pipe and must stay connected until the opens
    // are done, or the pipe would no longer count as taken.
    const HANDLE client = CreateFileA(busy.name().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(client, INVALID_HANDLE_VALUE);
    const std::vector<OpenCase> cases = {
        {file("missing.bin"), kCannotOpenInput},
        {dir_.u8string(), kCannotOpenInput},  // a directory
        {pipe.name(), kCannotOpenInput},      // a pipe that waits for a client
        {busy.name(), kCannotOpenInput},      // a pipe with no free instance
        {"NUL", kCannotOpenInput},            // a device
        {"CONIN$", kCannotOpenInput},         // the console
    };
    IMediaTranscoder* transcoder = make(0);
    ASSERT_NO_FATAL_FAILURE(expectOpens(transcoder, cases));
    CloseHandle(client);
    EXPECT_EQ(transcoder->open(nullptr), kBadArgument);
    // None of the opens succeeded, so there is no source: save answers kNotOpened and must not
    // leave an output behind.
    EXPECT_EQ(transcoder->save(file("out.bin").c_str(), 0), kNotOpened);
    EXPECT_FALSE(fs::exists(file("out.bin")));
    EXPECT_EQ(transcoder->close(), kOk);
}

TEST_F(TesselStandin, SaveRefusesOutputsItCannotCreate) {
    writeFile(file("in.bin"), "source bytes");
    WaitingPipe pipe("out");
    ASSERT_TRUE(pipe.made());
    // The last case has a destination that could be created, so its kBadArgument comes from the
    // flags value 1 alone.
    const std::vector<SaveCase> cases = {
        {file("no-such-dir/out.bin"), 0, kCannotCreateOutput},
        {file("in.bin"), 0, kCannotCreateOutput},  // its own source
        {pipe.name(), 0, kCannotCreateOutput},     // a pipe that waits for a client
        {"NUL", 0, kCannotCreateOutput},           // a device
        {file("out.bin"), 1, kBadArgument},
    };
    ASSERT_NO_FATAL_FAILURE(expectSavesOfInBin(cases));
    // Saving onto the source must be refused before the output is emptied, or these bytes would be
    // lost.
    EXPECT_EQ(readAll(file("in.bin")), "source bytes");
}

// The same file under another name (a hard link) is still its own source.
TEST_F(TesselStandin, SaveKnowsItsSourceUnderAnotherName) {
    writeFile(file("in.bin"), "source bytes");
    // The new name is the first argument and the existing file the second.
    ASSERT_TRUE(CreateHardLinkW((dir_ / "link.bin").c_str(), (dir_ / "in.bin").c_str(), nullptr));
    IMediaTranscoder* transcoder = make(0);
    ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
    // The two paths differ as text, so the refusal has to come from comparing the files
    // themselves.
    EXPECT_EQ(transcoder->save(file("link.bin").c_str(), 0), kCannotCreateOutput);
    EXPECT_EQ(transcoder->close(), kOk);
    EXPECT_EQ(readAll(file("in.bin")), "source bytes");
}
#else
TEST_F(TesselStandin, OpenRefusesWhatCannotBeRead) {
    // A FIFO can be opened for reading without blocking only if the open asks for that, so this
    // case depends on the time limit in expectOpens.
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    // The zeroed structure supplies the null after the path, because string::copy adds none. The
    // size check below is strict so that there is room for that null.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = file("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding creates the socket's entry in the scratch directory, which gives the case a real
    // path to open.
    ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::vector<OpenCase> cases = {
        {file("missing.bin"), kCannotOpenInput},
        {dir_.string(), kCannotOpenInput},  // a directory
        {file("fifo"), kCannotOpenInput},   // no writer: a blocking open would wait for one
        {socketPath, kCannotOpenInput},
        {"/dev/zero", kCannotOpenInput},    // a device
    };
    IMediaTranscoder* transcoder = make(0);
    ASSERT_NO_FATAL_FAILURE(expectOpens(transcoder, cases));
    // Closing the descriptor leaves the socket's entry on disk; TearDown removes it with the
    // directory.
    close(socketFd);
    EXPECT_EQ(transcoder->open(nullptr), kBadArgument);
    EXPECT_EQ(transcoder->save(file("out.bin").c_str(), 0), kNotOpened);
    EXPECT_FALSE(fs::exists(file("out.bin")));
    EXPECT_EQ(transcoder->close(), kOk);
}

TEST_F(TesselStandin, SaveRefusesOutputsItCannotCreate) {
    writeFile(file("in.bin"), "source bytes");
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0600), 0);
    // The last case has a destination that could be created, so its kBadArgument comes from the
    // flags value 1 alone.
    const std::vector<SaveCase> cases = {
        {file("no-such-dir/out.bin"), 0, kCannotCreateOutput},
        {file("in.bin"), 0, kCannotCreateOutput},  // its own source
        {file("fifo"), 0, kCannotCreateOutput},    // no reader: a blocking open would wait for one
        {"/dev/null", 0, kCannotCreateOutput},     // a device
        {file("out.bin"), 1, kBadArgument},
    };
    ASSERT_NO_FATAL_FAILURE(expectSavesOfInBin(cases));
    // The source must survive the attempt to save onto it, so the refusal has to come before any
    // truncation.
    EXPECT_EQ(readAll(file("in.bin")), "source bytes");
}
#endif

TEST_F(TesselStandin, UnitingAppendsEveryInputInOrder) {
    // Neither input is a multiple of 1000: 71680 bytes end in a chunk of 680 and 33799 in one of
    // 799. A short chunk in the middle of the output must therefore not shift or drop the bytes
    // that follow.
    testplatform::setEnv("TESSEL_STANDIN_CHUNK_BYTES", "1000");
    const std::string first = pattern(70 * 1024, 2);
    const std::string second = pattern(33 * 1024 + 7, 3);
    writeFile(file("a.bin"), first);
    writeFile(file("b.bin"), second);

    IMediaTranscoder* transcoder = make(1);
    ASSERT_EQ(transcoder->open(file("a.bin").c_str()), kOk);
    // For this kind a second open adds an input instead of replacing the first, and the order of
    // the calls is the order in the output.
    ASSERT_EQ(transcoder->open(file("b.bin").c_str()), kOk);
    ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);
    EXPECT_EQ(waitForEnd(*transcoder), 100.0);
    EXPECT_EQ(transcoder->getErrorCode(), kOk);
    EXPECT_EQ(factory_->destroyTranscoder(transcoder), kOk);  // frees it
    EXPECT_EQ(readAll(file("out.bin")), first + second);
}

TEST_F(TesselStandin, UnitingRefusesToSaveWhenAnInputWasMissing) {
    writeFile(file("a.bin"), "first");
    IMediaTranscoder* transcoder = make(1);
    ASSERT_EQ(transcoder->open(file("a.bin").c_str()), kOk);
    EXPECT_EQ(transcoder->open(file("missing.bin").c_str()), kCannotOpenInput);
    // The failed open is remembered. Although a.bin opened, save answers with the code of the
    // missing input rather than writing an output that lacks a part.
    EXPECT_EQ(transcoder->save(file("out.bin").c_str(), 0), kCannotOpenInput);
    EXPECT_EQ(transcoder->getProgress(), 0.0);
    EXPECT_EQ(factory_->destroyTranscoder(transcoder), kOk);
}

TEST_F(TesselStandin, ConversionIsNotDestroyedByTheFactory) {
    IMediaTranscoder* transcoder = make(0);
    // A refusal leaves the transcoder alive and still owned by the test, so close() must follow to
    // free it.
    EXPECT_EQ(factory_->destroyTranscoder(transcoder), kWrongTranscoder);
    EXPECT_EQ(transcoder->close(), kOk);
}

// A file-size limit below the source's size makes the writing fail (with
// SIGXFSZ ignored, write(2) reports EFBIG).
TEST_F(TesselStandin, WriteFailureGivesNegativeProgressAndItsCode) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows has no file-size limit of a process; the full-device setting "
                    "(OutputFullAfterItsRoomFailsTheWriting) makes the writing fail instead";
#else
    writeFile(file("in.bin"), pattern(10 * 1024, 4));
    IMediaTranscoder* transcoder = make(0);
    ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit capped = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards without special
    // rights. The source has 10240 bytes, well above 4096.
    capped.rlim_cur = 4096;
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    // Must come before the limit is lowered: the default action of SIGXFSZ ends the whole test
    // program.
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
    ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);
    // The limit has to stay in place until the writing has ended; lifted right after save, it
    // could let the copy succeed.
    const double progress = waitForEnd(*transcoder);
    // Restored before the checks, because the limit holds for the whole process and would also
    // apply to a test report written to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(progress, -1.0);
    EXPECT_EQ(transcoder->getErrorCode(), kWriteFailed);
    EXPECT_EQ(transcoder->close(), kOk);
#endif
}

// The stand-in's full device: the output takes the first bytes, then the
// writing fails, for either kind of transcoder.
TEST_F(TesselStandin, OutputFullAfterItsRoomFailsTheWriting) {
    testplatform::setEnv("TESSEL_STANDIN_FULL_AFTER_BYTES", "5000");
    const std::string bytes = pattern(10 * 1024, 6);
    writeFile(file("in.bin"), bytes);
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        IMediaTranscoder* transcoder = make(kind);
        ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
        ASSERT_EQ(transcoder->save(file("out.bin").c_str(), 0), kOk);
        EXPECT_EQ(waitForEnd(*transcoder), -1.0);
        EXPECT_EQ(transcoder->getErrorCode(), kWriteFailed);
        EXPECT_EQ(kind == 0 ? transcoder->close() : factory_->destroyTranscoder(transcoder), kOk);
        // The output is kept after the failure and holds exactly the first 5000 of the 10240
        // bytes, so the room is filled to its last byte.
        EXPECT_EQ(readAll(file("out.bin")), bytes.substr(0, 5000));
    }
}

// With a long pause after each chunk the first chunk stays the only one, so
// progress sits at its exact share; ending the transcoder wakes the pause.
TEST_F(TesselStandin, EndingWhileWritingStopsPromptlyAndKeepsThePartialOutput) {
    testplatform::setEnv("TESSEL_STANDIN_CHUNK_BYTES", "1024");
    // Ten minutes is far beyond the 30 seconds that waitForStart allows, so no second chunk can be
    // written while the test looks at the progress.
    testplatform::setEnv("TESSEL_STANDIN_DELAY_MS", "600000");
    const std::string bytes = pattern(64 * 1024, 5);
    writeFile(file("in.bin"), bytes);

    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const std::string out = file(kind == 0 ? "conv.bin" : "unite.bin");
        IMediaTranscoder* transcoder = make(kind);
        ASSERT_EQ(transcoder->open(file("in.bin").c_str()), kOk);
        ASSERT_EQ(transcoder->save(out.c_str(), 0), kOk);
        const double progress = waitForStart(*transcoder);
        EXPECT_GT(progress, 0.0);
        EXPECT_LT(progress, 100.0);
        // One chunk of 1024 out of 65536 bytes gives 1.5625, which a double holds exactly, so
        // comparing for equality is sound.
        EXPECT_EQ(progress, 100.0 * 1024 / bytes.size());
        if (kind == 0) {
            // This has to wake the writer from its pause; if it waited the pause out, the test
            // would take ten minutes for each kind.
            EXPECT_EQ(transcoder->close(), kOk);
        } else {
            EXPECT_EQ(factory_->destroyTranscoder(transcoder), kOk);
        }
        const auto size = fs::file_size(out);
        EXPECT_GT(size, 0u);
        EXPECT_LT(size, bytes.size());
        // The exact size is left open, but whatever was written must be an unbroken start of the
        // source.
        EXPECT_EQ(readAll(out), bytes.substr(0, size));
    }
}

TEST(TesselStandinFrames, SaveFrameRawChecksItsArguments) {
    // Comparisons with NaN are false, so a check for time below 0 alone would accept it; infinity
    // passes that check too and needs refusing as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        int32_t stream;
        int32_t frame;
        double time;
        int code;
    } cases[] = {
        {0, 0, 0.0, kOk},          {3, 250, 10.5, kOk},       {-1, 0, 0.0, kBadArgument},
        {0, -1, 0.0, kBadArgument}, {0, 0, -0.5, kBadArgument}, {0, 0, nan, kBadArgument},
        {0, 0, inf, kBadArgument},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saveFrameRaw(c.stream, c.frame, c.time), c.code)
            << c.stream << " " << c.frame << " " << c.time;
    }
}

TEST_F(TesselStandin, AudioConvRawCopiesToAUtf16Path) {
    const std::string bytes = pattern(100 * 1024 + 1, 6);
    writeFile(file("in.wav"), bytes);
    const std::u16string dir = testplatform::utf16(dir_.u8string());
    const std::u16string source = dir + u"/in.wav";
    // The note lies outside the 16-bit range: it takes the surrogate pair D83C DFB5 in UTF-16 and
    // four bytes in UTF-8. A conversion that handled each unit alone would give a different file
    // name.
    const std::u16string destination = dir + u"/\u00e9t\u00e9 \U0001F3B5.wav";
    ASSERT_EQ(audioConvRaw(source.c_str(), destination.c_str(), 48000, 2), kOk);
    // No waiting is needed here: unlike save, audioConvRaw returns with the copy complete. Reading
    // through the UTF-8 spelling of the path proves that the name was converted correctly.
    EXPECT_EQ(readAll(dir_.u8string() + u8"/\u00e9t\u00e9 \U0001F3B5.wav"), bytes);
}

TEST_F(TesselStandin, AudioConvRawFailures) {
    writeFile(file("in.wav"), "audio");
    const std::u16string base = testplatform::utf16(dir_.u8string());
    const std::u16string in = base + u"/in.wav";
    const std::u16string out = base + u"/out.wav";
    const std::u16string missing = base + u"/missing.wav";
    const std::u16string noDir = base + u"/no-such-dir/out.wav";
    // A surrogate without its partner has no UTF-8 form, so the path is refused as kBadArgument
    // before any file is looked for. The dot also ends the hex escape; a hex digit in its place
    // would be read as part of the number.
    const std::u16string lone = base + u"/\xD800.wav";  // unpaired surrogate
    // The table holds bare pointers into the strings above, which must stay alive and unchanged
    // until the loop ends.
    const struct {
        const char16_t* source;
        const char16_t* destination;
        int32_t rate;
        int32_t channels;
        int code;
    } cases[] = {
        {nullptr, out.c_str(), 48000, 2, kBadArgument},
        {in.c_str(), nullptr, 48000, 2, kBadArgument},
        {in.c_str(), out.c_str(), 0, 2, kBadArgument},
        {in.c_str(), out.c_str(), 48000, -1, kBadArgument},
        {lone.c_str(), out.c_str(), 48000, 2, kBadArgument},
        {missing.c_str(), out.c_str(), 48000, 2, kCannotOpenInput},
        {in.c_str(), noDir.c_str(), 48000, 2, kCannotCreateOutput},
        {in.c_str(), in.c_str(), 48000, 2, kCannotCreateOutput},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        // Failures are reported by index because the paths are UTF-16 and some are null, so they
        // cannot simply be streamed into the message.
        EXPECT_EQ(audioConvRaw(c.source, c.destination, c.rate, c.channels), c.code) << "case " << i;
    }
    // Five cases name out.wav with a bad argument or a missing source; none of them may create it.
    EXPECT_FALSE(fs::exists(file("out.wav")));
    // The last case uses in.wav as its own destination and must leave it intact.
    EXPECT_EQ(readAll(file("in.wav")), "audio");
}

}  // namespace
