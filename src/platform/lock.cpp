// The archive lock's fault, checked in front of either back end.
#include "platform/lock.h"

#include "platform/fault.h"

namespace platform {

FileLock FileLockTake(const char* path, bool exclusive, int32_t timeout_ms, FileStatus* status) {
    if (status) *status = FileStatus{};
    if (fault_hit(Fault::archive_lock)) {
        FileLock lock;
        lock.outcome = FileLockOutcome::busy;
        return lock;
    }
    return FileLockTakeDirect(path, exclusive, timeout_ms, status);
}

bool FileLockChange(FileLockHandle lock, bool exclusive, int32_t timeout_ms) {
    if (exclusive && fault_hit(Fault::archive_lock)) return false;
    return FileLockChangeDirect(lock, exclusive, timeout_ms);
}

}  // namespace platform
