// The archive lock's faults, checked in front of either back end, and the take's look at what
// the path names once the lock is held.
#include "platform/lock.h"

#include <chrono>
#include <thread>

#include "platform/fault.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

int32_t remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int32_t>(left.count());
}

}  // namespace

FileLock FileLockTake(const char* path, bool exclusive, int32_t timeout_ms, FileStatus* status) {
    if (status) *status = FileStatus{};
    FileLock busy;
    busy.outcome = FileLockOutcome::busy;
    if (fault_hit(Fault::archive_lock)) return busy;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    // A file renamed over the path while this take waited has the path now; the lock on the
    // file that was opened would guard nothing that anyone else opens by that path.
    for (auto pause = std::chrono::milliseconds(1);;) {
        const FileLock lock = FileLockTakeDirect(path, exclusive, remaining_ms(deadline), status);
        if (lock.outcome != FileLockOutcome::held) return lock;
        if (FileLockMatchPath(lock, path) == FileLockMatch::same) return lock;
        FileLockRelease(lock.handle);
        if (status) *status = FileStatus{};
        if (Clock::now() >= deadline) return busy;
        // A path that keeps changing (or cannot be looked at) is not asked again at once.
        std::this_thread::sleep_for(pause);
        if (pause < std::chrono::milliseconds(20)) pause *= 2;
    }
}

bool FileLockChange(FileLockHandle lock, bool exclusive, int32_t timeout_ms) {
    if (exclusive && fault_hit(Fault::archive_lock)) return false;
    return FileLockChangeDirect(lock, exclusive, timeout_ms);
}

FileLockMatch FileLockMatchPath(const FileLock& lock, const char* path) {
    if (fault_hit(Fault::file_status)) return FileLockMatch::unknown;
    if (lock.handle == kNoFileLock) return FileLockMatch::unknown;
    const FileId held = lock.file.known ? lock.file : FileIdOfLock(lock.handle);
    if (!held.known) return FileLockMatch::unknown;
    bool missing = false;
    const FileId named = FileIdAtPath(path, missing);
    if (!named.known) return missing ? FileLockMatch::other : FileLockMatch::unknown;
    return held.volume == named.volume && held.index == named.index ? FileLockMatch::same
                                                                    : FileLockMatch::other;
}

}  // namespace platform
