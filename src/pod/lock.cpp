#include "pod/lock.h"

#include "frame/frame.h"
#include "platform/lock.h"
#include "pod/directory.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace pod {
namespace {

int32_t g_wait_ms = kLockWaitMs;

platform::FileLockHandle g_handle = platform::kNoFileLock;  // none also for a file without locks
int32_t g_host_holds = 0;
bool g_host_exclusive = false;  // the host asked for exclusive since its first hold
int32_t g_export_holds = 0;
int32_t g_export_exclusive = 0;
bool g_exclusive = false;  // the mode of the lock held now
bool g_checked = false;
platform::FileStatus g_status;  // as the system lock's take found the file

int32_t holds() {
    return g_host_holds + g_export_holds;
}

bool wanted_exclusive() {
    return g_host_exclusive || g_export_exclusive > 0;
}

// Takes the lock or nests a hold inside it; false (and nothing counted) when it is not had.
// A take asked for `timed` keeps the file's status.
bool hold(const char* path, bool exclusive, bool timed = false) {
    if (holds() == 0) {
        const platform::FileLock lock =
            platform::FileLockTake(path, exclusive, g_wait_ms, timed ? &g_status : nullptr);
        if (!timed) g_status = platform::FileStatus{};
        if (lock.outcome == platform::FileLockOutcome::busy) return false;
        g_handle = lock.handle;
        g_exclusive = exclusive;
        g_checked = false;
    } else if (exclusive && !g_exclusive) {
        if (g_handle != platform::kNoFileLock &&
            !platform::FileLockChange(g_handle, true, g_wait_ms)) {
            return false;
        }
        g_exclusive = true;
    }
    return true;
}

// After one hold fewer: gives the lock back when none is left, or turns it shared when nobody
// needs it exclusive any more.
void settle() {
    if (holds() == 0) {
        platform::FileLockRelease(g_handle);
        g_handle = platform::kNoFileLock;
        g_exclusive = false;
        g_checked = false;
    } else if (g_exclusive && !wanted_exclusive()) {
        if (g_handle != platform::kNoFileLock) platform::FileLockChange(g_handle, false, 0);
        g_exclusive = false;
        g_checked = false;
    }
}

}  // namespace

void set_lock_wait(int32_t wait_ms) {
    g_wait_ms = wait_ms < 0 ? kLockWaitMs : wait_ms;
}

ArchiveLock::ArchiveLock(bool exclusive, const char* path, bool timed) : exclusive_(exclusive) {
    if (!path && !g_dir_loaded) {
        held_ = true;  // nothing loaded, nothing to lock: the export gives -4 itself
        return;
    }
    const bool first = holds() == 0;
    held_ = hold(path ? path : g_archive_path, exclusive, timed);
    if (!held_) return;
    took_ = first;
    counted_ = true;
    ++g_export_holds;
    if (exclusive) ++g_export_exclusive;
}

std::FILE* ArchiveLock::stream() const {
    if (!took_ || !counted_ || g_export_holds == 0) return nullptr;
    return platform::FileLockStream(g_handle);
}

bool ArchiveLock::opened() const {
    return took_ && counted_ && g_export_holds > 0 && g_handle != platform::kNoFileLock;
}

const platform::FileStatus* ArchiveLock::status() const {
    if (!took_ || !counted_ || g_export_holds == 0) return nullptr;
    return g_status.kind == platform::FileKind::missing ? nullptr : &g_status;
}

ArchiveLock::~ArchiveLock() {
    if (!counted_ || g_export_holds == 0) return;  // dropped by PODFREEDIR meanwhile
    --g_export_holds;
    if (exclusive_) --g_export_exclusive;
    settle();
}

bool disk_checked() {
    return g_checked && g_exclusive;
}

void set_disk_checked() {
    g_checked = g_exclusive;
}

void forget_disk_check() {
    g_checked = false;
}

void drop_archive_lock() {
    g_host_holds = 0;
    g_host_exclusive = false;
    g_export_holds = 0;
    g_export_exclusive = 0;
    settle();
}

}  // namespace pod

using namespace pod;

PODKIT_EXPORT int16_t HOSTARCHIVELOCK(int16_t exclusive) {
    if (!g_dir_loaded) return POD_ERR_STATE;
    if (!hold(g_archive_path, exclusive != 0)) return POD_ERR_CHANGED;
    ++g_host_holds;
    if (exclusive) g_host_exclusive = true;
    return 1;
}

PODKIT_EXPORT int16_t HOSTARCHIVEUNLOCK(void) {
    if (g_host_holds == 0) return 0;
    if (--g_host_holds == 0) g_host_exclusive = false;
    settle();
    return 1;
}
