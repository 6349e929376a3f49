#include "pod/lock.h"

#include "frame/frame.h"
#include "platform/lock.h"
#include "pod/directory.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace pod {
namespace {

int32_t g_wait_ms = kLockWaitMs;

// The system lock held now; its handle is none also for a file without locks.
platform::FileLock g_lock;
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

// True while the archive's path still names the file under the system lock. The lock may be
// older than the call that asks: between calls the host (or a program that does not ask for
// the lock) may have put another file at the path, and a change made by the path would then
// go into a file that no lock guards. With nothing locked there is nothing to compare.
bool path_names_locked_file(const char* path) {
    return g_lock.handle == platform::kNoFileLock ||
           platform::FileLockMatchPath(g_lock, path) == platform::FileLockMatch::same;
}

// Takes the lock or nests a hold inside it; false (and nothing counted) when it is not had, or
// when the lock held already is on a file that the path no longer names. A take asked for
// `timed` keeps the file's status.
bool hold(const char* path, bool exclusive, bool timed = false) {
    if (holds() == 0) {
        // The take itself makes sure that it locked the file at the path.
        const platform::FileLock lock =
            platform::FileLockTake(path, exclusive, g_wait_ms, timed ? &g_status : nullptr);
        if (!timed) g_status = platform::FileStatus{};
        if (lock.outcome == platform::FileLockOutcome::busy) return false;
        g_lock = lock;
        g_exclusive = exclusive;
        g_checked = false;
        return true;
    }
    bool turned = false;
    if (exclusive && !g_exclusive) {
        if (g_lock.handle != platform::kNoFileLock &&
            !platform::FileLockChange(g_lock.handle, true, g_wait_ms)) {
            return false;
        }
        g_exclusive = true;
        turned = true;
    }
    if (!path_names_locked_file(path)) {
        if (turned) {
            platform::FileLockChange(g_lock.handle, false, 0);
            g_exclusive = false;
        }
        g_checked = false;
        return false;
    }
    return true;
}

// After one hold fewer: gives the lock back when none is left, or turns it shared when nobody
// needs it exclusive any more.
void settle() {
    if (holds() == 0) {
        platform::FileLockRelease(g_lock.handle);
        g_lock = platform::FileLock{};
        g_exclusive = false;
        g_checked = false;
    } else if (g_exclusive && !wanted_exclusive()) {
        if (g_lock.handle != platform::kNoFileLock)
            platform::FileLockChange(g_lock.handle, false, 0);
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
    return platform::FileLockStream(g_lock.handle);
}

bool ArchiveLock::opened() const {
    return took_ && counted_ && g_export_holds > 0 && g_lock.handle != platform::kNoFileLock;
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

void note_write_to(const char* path) {
    if (!g_checked) return;
    // Where it cannot be told that the file written is another one, it may be the archive.
    if (g_lock.handle == platform::kNoFileLock ||
        platform::FileLockMatchPath(g_lock, path) != platform::FileLockMatch::other) {
        g_checked = false;
    }
}

LockedEntry::LockedEntry(int16_t index, Access access, int16_t refusal) {
    result_ = PODGETDIRENTRY(&offset_, &size_, index);
    if (result_ < 0) return;
    if (refusal < 0) {
        result_ = refusal;
        return;
    }
    lock_.emplace(access != Access::read, nullptr, access == Access::change_with_status);
    if (!lock_->held()) result_ = POD_ERR_CHANGED;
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
