// The loaded archive's advisory lock, shared by the exports and the host (HOSTARCHIVELOCK).
//
// One system lock serves the whole process: the first hold takes it, later holds nest inside
// it, and the last release gives it back. It is exclusive while the host asked for exclusive or
// an export that changes the archive runs, and shared otherwise. While it is exclusive no other
// program that uses the library can change the archive, so a check that the archive on disk is
// still the table's stays valid until the lock turns shared or goes, or the library writes the
// archive on the host's behalf (note_write_to).
//
// The lock holds a file, not a name: every hold makes sure that the archive's path still names
// the file that the system lock is on. A take opens the path again when another program
// renamed a new file over it meanwhile; a hold nested in an older lock (the host's) has no
// such way out and is not had.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/file.h"
#include "podkit/podkit.h"

namespace pod {

// How long a call waits for a lock that another program holds before it gives -24.
constexpr int32_t kLockWaitMs = 10000;

// Changes the wait, for tests that must not sit out ten seconds; a negative value restores
// kLockWaitMs.
void set_lock_wait(int32_t wait_ms);

// One export's hold on the archive lock, for its whole run. Without a path it locks the loaded
// archive (when no directory is loaded there is nothing to lock and it counts as held). A file
// that cannot be opened, or whose file system keeps no locks, has nothing to lock either: the
// export goes on and meets that file's failure itself.
class ArchiveLock {
public:
    // With `timed`, the export asks for the archive's status (status()).
    explicit ArchiveLock(bool exclusive, const char* path = nullptr, bool timed = false);
    ~ArchiveLock();
    ArchiveLock(const ArchiveLock&) = delete;
    ArchiveLock& operator=(const ArchiveLock&) = delete;

    // False when the lock could not be had within the wait, or when the lock held already is
    // on a file that the archive's path no longer names (the export gives -24).
    bool held() const { return held_; }

    // The archive as the lock opened it, for the export's transfers, when this hold took the
    // system lock itself: then the lock's handle was opened at the export's start, as the
    // export would open the archive. Null otherwise (a hold nested in an older one, whose
    // handle may name a file that was since replaced at the path, or nothing locked): the
    // export opens the archive by its path. Never closed by the export.
    std::FILE* stream() const;

    // Whether stream() has a handle to give (it may still fail to make the stream): this hold
    // took the system lock on a file that keeps locks.
    bool opened() const;

    // Under the same terms as stream(), and when the export asked for it: the archive's status
    // as the lock found it once held, before the export changed anything. Null otherwise.
    const platform::FileStatus* status() const;

private:
    bool exclusive_;
    bool held_ = false;
    bool counted_ = false;
    bool took_ = false;  // this hold took the system lock
};

// True while the archive's header and directory were found on disk as the table holds them and
// the lock has stayed exclusive since, and nothing but the changing exports' own steps wrote
// the archive since.
bool disk_checked();
void set_disk_checked();
void forget_disk_check();  // the library's own write may have left the directory changed

// Every write of the library to a path that the host names (FILEWRITESTRING, FILESETSIZE,
// FILESETTIME, PODSAVEENTRY, PODSAVEPIC) reports it here once done: when the path names the
// locked archive, by any name (the same file, not the same string), or when that cannot be
// told, the check above has to be made again.
void note_write_to(const char* path);

// How an export uses the loaded archive: reading it (a shared lock), or changing it (an
// exclusive one), with the archive's status as the lock found it (ArchiveLock::status).
enum class Access { read, change, change_with_status };

// The opening of every export that works on one entry of the loaded archive: the entry looked
// up (PODGETDIRENTRY), then the archive's lock held for the export's run. A negative `refusal`
// is the export's own verdict on its other arguments, given once the entry is found and before
// any lock is waited for.
class LockedEntry {
public:
    LockedEntry(int16_t index, Access access, int16_t refusal = 0);

    // False when the export must return result().
    bool ok() const { return result_ >= 0; }
    // The index; or POD_ERR_STATE, POD_ERR_RANGE, POD_ERR_LOCK (the lookup), the refusal, or
    // POD_ERR_CHANGED (the lock was not had within the wait, or the archive's path no longer
    // names the file that the host's lock holds).
    int16_t result() const { return result_; }
    int32_t offset() const { return offset_; }
    int32_t size() const { return size_; }
    // The hold; only when ok().
    const ArchiveLock& lock() const { return *lock_; }

private:
    int16_t result_ = POD_ERR_STATE;
    int32_t offset_ = 0;
    int32_t size_ = 0;
    std::optional<ArchiveLock> lock_;
};

// Gives every hold back, the host's included (PODFREEDIR).
void drop_archive_lock();

}  // namespace pod
