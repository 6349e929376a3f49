// The archive lock service on its own: two holders in one process conflict as two programs
// would (each lock lives on a handle of its own), a lock changes between shared and exclusive
// without letting another holder in, and a held lock never stands in the way of the library's
// own transfers of the file (on Windows, where byte-range locks are mandatory, it must not
// cover the archive's bytes).
#include "platform/lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

}  // namespace
