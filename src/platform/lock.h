// Advisory locks on whole files, so that two programs that use the library never change one
// archive at the same time.
//
// A lock lives on a handle of the file opened for the lock alone and kept open while the lock is
// held. The library's own opening and closing of the file for its transfers does not touch it
// (a record lock that any close of the file drops would not serve), and the system drops it
// when the handle is closed or the process ends, also when the process is killed. Locks are
// advisory: they hold back only programs that ask for them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/file.h"

namespace platform {

// A held lock: the system's descriptor or handle of the file, opened for the lock.
using FileLockHandle = intptr_t;
constexpr FileLockHandle kNoFileLock = -1;

enum class FileLockOutcome {
    held,    // the lock is held through the handle
    absent,  // nothing to lock: the file cannot be opened, or its file system keeps no locks
    busy,    // another holder kept a conflicting lock for the whole wait
};

// What tells one file from another, whatever its names: the device and inode number, on
// Windows the volume serial number and the file index.
struct FileId {
    bool known = false;
    uint64_t volume = 0;
    uint64_t index = 0;
};

struct FileLock {
    FileLockOutcome outcome = FileLockOutcome::absent;
    FileLockHandle handle = kNoFileLock;  // set only when held
    FileId file;  // the locked file's, where the back end's look at it once held told it
};

// Opens the file at path for the lock and takes a shared or an exclusive lock on all of it,
// waiting at most timeout_ms milliseconds in all. A lock holds a file, not a name: once it is
// held, the path must still name the file that was opened (another program may have renamed a
// new file over it while this one waited); when it does not, the lock is let go and the path
// opened and locked again, within the same time, and a lock that never holds the file at the
// path is busy. A file that can only be read is locked shared when an exclusive lock is asked:
// nothing can change it through this process anyway. An armed fault of the archive lock
// (HOSTSETFAULT) makes the call busy. Where status is given and the back end looks at the file
// once the lock is held, that look's status (time and length) goes there; else its kind stays
// missing.
FileLock FileLockTake(const char* path, bool exclusive, int32_t timeout_ms,
                      FileStatus* status = nullptr);

enum class FileLockMatch {
    same,     // the path names the locked file
    other,    // the path names another file, or none
    unknown,  // the question cannot be answered
};

// Whether path names the file the lock holds: the same FileId. An armed fault of the file
// status query (HOSTSETFAULT) makes the answer unknown.
FileLockMatch FileLockMatchPath(const FileLock& lock, const char* path);

// The back end's parts of it: the locked file's id, asked of the lock's handle, and the id of
// the file at path, where `missing` tells that nothing is there when the id is unknown.
FileId FileIdOfLock(FileLockHandle lock);
FileId FileIdAtPath(const char* path, bool& missing);

// Turns a held lock shared or exclusive, waiting at most timeout_ms milliseconds in all; while it
// waits, the lock stays as it was. False when it stayed as it was: busy for the whole wait, or
// an armed fault of the archive lock (which only a change to exclusive asks for; turning a lock
// shared always succeeds). A lock on a file that can only be read stays shared.
bool FileLockChange(FileLockHandle lock, bool exclusive, int32_t timeout_ms);

// The back end's parts of FileLockTake (one open and lock of the path, without the look at
// what the path names afterwards) and of FileLockChange, without the fault.
FileLock FileLockTakeDirect(const char* path, bool exclusive, int32_t timeout_ms,
                            FileStatus* status);
bool FileLockChangeDirect(FileLockHandle lock, bool exclusive, int32_t timeout_ms);

// The lock's own handle as an unbuffered stream, for transfers of the locked file while the
// lock is held, so that they need no open of their own: it reads, and writes when the handle
// was opened for writing (a file that could only be read gives a stream that only reads).
// Made at the first call and kept with the lock: FileLockRelease closes it, its user never
// does. Null when no stream can be made; an armed fault of the file open (HOSTSETFAULT) makes
// the call that would make it fail.
std::FILE* FileLockStream(FileLockHandle lock);

// Releases the lock and closes its handle (and the lock's stream, when one was made).
void FileLockRelease(FileLockHandle lock);

}  // namespace platform
