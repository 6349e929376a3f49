// The archive lock service on its own: two holders in one process conflict as two programs
// would (each lock lives on a handle of its own), a lock changes between shared and exclusive
// without letting another holder in, and a held lock never stands in the way of the library's
// own transfers of the file (on Windows, where byte-range locks are mandatory, it must not
// cover the archive's bytes).
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using platform::FileLock;
using platform::FileLockOutcome;

constexpr int32_t kBrief = 30;  // ms: long enough to see a conflict, short for the suite

class LockService : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        file_ = path("archive.pod");
        podtest::write_all(file_, podtest::Bytes(64, 0x11));
    }
    void TearDown() override {
        for (const FileLock& lock : held_)
            platform::FileLockRelease(lock.handle);
        PodTest::TearDown();
    }

    // A lock taken for the test, released at its end unless released before.
    FileLockOutcome take(bool exclusive, int32_t timeout_ms = kBrief) {
        const FileLock lock = platform::FileLockTake(file_.c_str(), exclusive, timeout_ms);
        if (lock.outcome == FileLockOutcome::held) held_.push_back(lock);
        return lock.outcome;
    }
    platform::FileLockHandle handle(size_t i) const { return held_.at(i).handle; }
    void release(size_t i) {
        platform::FileLockRelease(held_.at(i).handle);
        held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    }

    std::string file_;
    std::vector<FileLock> held_;
};

TEST_F(LockService, ExclusiveKeepsEveryOtherHolderOutUntilReleased) {
    ASSERT_EQ(take(true), FileLockOutcome::held);
    EXPECT_EQ(take(false), FileLockOutcome::busy);
    EXPECT_EQ(take(true), FileLockOutcome::busy);
    release(0);
    EXPECT_EQ(take(false), FileLockOutcome::held);
}

TEST_F(LockService, SharedHoldersShareAndKeepAnExclusiveOneOut) {
    ASSERT_EQ(take(false), FileLockOutcome::held);
    ASSERT_EQ(take(false), FileLockOutcome::held);
    EXPECT_EQ(take(true), FileLockOutcome::busy);
    EXPECT_EQ(platform::FileLockTake(path("missing.pod").c_str(), false, kBrief).outcome,
              FileLockOutcome::absent);
}

// A take that asks for the status gets the file's as the lock found it (where the back end
// looks at the file behind the lock; else it is left missing for the caller to ask). Nothing
// but a regular file is locked.
TEST_F(LockService, TakeGivesTheStatusAndLocksOnlyRegularFiles) {
    ASSERT_EQ(FILESETTIME(file_.c_str(), 1234567), 0);
    platform::FileStatus status;
    const FileLock lock = platform::FileLockTake(file_.c_str(), true, kBrief, &status);
    ASSERT_EQ(lock.outcome, FileLockOutcome::held);
    held_.push_back(lock);
#ifndef _WIN32
    ASSERT_EQ(status.kind, platform::FileKind::regular);
#endif
    if (status.kind != platform::FileKind::missing) {
        EXPECT_EQ(status.length, 64);
        EXPECT_EQ(status.modified, 1234567);
    }
    const std::string folder = path("folder");
    std::filesystem::create_directory(folder);
    EXPECT_EQ(platform::FileLockTake(folder.c_str(), true, kBrief, &status).outcome,
              FileLockOutcome::absent);
    EXPECT_EQ(status.kind, platform::FileKind::missing);
}

TEST_F(LockService, ChangingKeepsTheLockWhileItWaits) {
    ASSERT_EQ(take(false), FileLockOutcome::held);
    ASSERT_EQ(take(false), FileLockOutcome::held);
    // The other shared holder stays: the change gives up, and the lock is still shared.
    EXPECT_FALSE(platform::FileLockChange(handle(0), true, kBrief));
    EXPECT_EQ(take(true), FileLockOutcome::busy);
    release(1);
    ASSERT_TRUE(platform::FileLockChange(handle(0), true, kBrief));
    EXPECT_EQ(take(false), FileLockOutcome::busy);
    ASSERT_TRUE(platform::FileLockChange(handle(0), false, kBrief));
    EXPECT_EQ(take(false), FileLockOutcome::held);
    EXPECT_EQ(take(true), FileLockOutcome::busy);
}

TEST_F(LockService, HeldLocksLeaveTheLibrarysOwnTransfersAlone) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        ASSERT_EQ(take(exclusive), FileLockOutcome::held);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(FILEWRITESTRING(bytes, 60, 4, file_.c_str()), 4);
        uint8_t back[64] = {};
        EXPECT_EQ(FILEREADSTRING(back, 0, 64, file_.c_str()), 64);
        EXPECT_EQ(back[63], 4);
        EXPECT_EQ(FILESETSIZE(file_.c_str(), 64), -1);
        release(0);
    }
}

// Puts another file at the path: the locked one is moved away first, since Windows renames
// nothing over a file that is open.
void replace_at(const std::string& file, const std::string& moved_away) {
    const std::string other = file + ".new";
    podtest::write_all(other, podtest::Bytes(64, 0x22));
    std::filesystem::rename(file, moved_away);
    std::filesystem::rename(other, file);
}

// A lock holds a file, not a name: the question whether the path still names it is answered by
// what the file is (any name of it will do), not by the path's letters.
TEST_F(LockService, PathNamesTheLockedFileUntilAnotherTakesItsPlace) {
    ASSERT_EQ(take(false), FileLockOutcome::held);
    const std::string spelled = (dir_ / "." / "archive.pod").string();
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), file_.c_str()),
              platform::FileLockMatch::same);
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), spelled.c_str()),
              platform::FileLockMatch::same);
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), path("missing.pod").c_str()),
              platform::FileLockMatch::other);
    const std::string other = path("other.pod");
    podtest::write_all(other, podtest::Bytes(64, 0x22));
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), other.c_str()),
              platform::FileLockMatch::other);
    replace_at(file_, path("moved.pod"));
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), file_.c_str()),
              platform::FileLockMatch::other);
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), path("moved.pod").c_str()),
              platform::FileLockMatch::same);
    HOSTSETFAULT(HOST_FAULT_FILE_STATUS, 0);
    EXPECT_EQ(platform::FileLockMatchPath(held_.at(0), file_.c_str()),
              platform::FileLockMatch::unknown);
}

// A take that waits while another holder renames a new file over the path ends with the lock
// on the file now at the path, not on the one it opened first.
TEST_F(LockService, TakeWaitingWhileAnotherFileTakesThePathLocksTheNewOne) {
    ASSERT_EQ(take(true), FileLockOutcome::held);
    const std::string path_name = file_;
    auto waiting = std::async(std::launch::async, [path_name] {
        return platform::FileLockTake(path_name.c_str(), true, 10000);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    replace_at(file_, path("moved.pod"));
    release(0);
    const FileLock lock = waiting.get();
    ASSERT_EQ(lock.outcome, FileLockOutcome::held);
    held_.push_back(lock);
    EXPECT_EQ(platform::FileLockMatchPath(lock, file_.c_str()), platform::FileLockMatch::same);
}

// An exclusive take or a change to exclusive waits its time once in all, however many steps
// it waits through: another holder turning its lock exclusive meanwhile (for most of the
// wait) must not add a second wait behind the first. The bounds are far apart: the one wait
// against two.
TEST_F(LockService, ExclusiveWaitsItsTimeOnceInAll) {
    using Clock = std::chrono::steady_clock;
    constexpr int32_t kWait = 1000, kOtherWait = 600;
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "change to exclusive" : "exclusive take");
        ASSERT_EQ(take(false), FileLockOutcome::held);  // keeps every exclusive lock out
        ASSERT_EQ(take(false), FileLockOutcome::held);  // turns exclusive for kOtherWait
        if (change) {
            ASSERT_EQ(take(false), FileLockOutcome::held);
        }
        const platform::FileLockHandle other = handle(1);
        auto turning = std::async(std::launch::async, [other] {
            return platform::FileLockChange(other, true, kOtherWait);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const Clock::time_point start = Clock::now();
        if (change) {
            EXPECT_FALSE(platform::FileLockChange(handle(2), true, kWait));
        } else {
            EXPECT_EQ(take(true, kWait), FileLockOutcome::busy);
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        EXPECT_FALSE(turning.get());
        EXPECT_GE(waited, kWait - 100);
        EXPECT_LT(waited, kWait + (kOtherWait - 50) / 2) << "a second wait behind the first";
        while (!held_.empty())
            release(0);
    }
}

}  // namespace
