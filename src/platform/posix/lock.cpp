// Open-file-description locks: they belong to the descriptor that took them, not to the
// process, so closing another descriptor of the same file (each ranged transfer does) leaves
// them in place, and they nest with nothing else the process does.
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/fault.h"
#include "platform/lock.h"
#include "platform/posix/status.h"

namespace platform {
namespace {

// The system call ends only with the lock had or refused, so waiting is a polling loop: short
// pauses first, since most holders finish within milliseconds, then longer ones.
constexpr long kFirstPauseNs = 1000000L;  // 1 ms
constexpr long kLongestPauseNs = 20000000L;

enum class Try { done, busy, unsupported };

Try try_lock(int fd, bool exclusive) {
    struct flock region {};
    region.l_type = exclusive ? F_WRLCK : F_RDLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;  // to the end of the file, however long it grows
    while (fcntl(fd, F_OFD_SETLK, &region) != 0) {
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EACCES ? Try::busy : Try::unsupported;
    }
    return Try::done;
}

// The streams made over lock descriptors, closed with their locks.
std::mutex g_mutex;
std::map<int, std::FILE*> g_streams;

int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Try wait_lock(int fd, bool exclusive, int32_t timeout_ms) {
    const int64_t deadline = now_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    long pause = kFirstPauseNs;
    for (;;) {
        const Try outcome = try_lock(fd, exclusive);
        if (outcome != Try::busy || now_ms() >= deadline) return outcome;
        const timespec interval{0, pause};
        nanosleep(&interval, nullptr);
        pause = pause * 2 > kLongestPauseNs ? kLongestPauseNs : pause * 2;
    }
}

}  // namespace

FileLock FileLockTakeDirect(const char* path, bool exclusive, int32_t timeout_ms,
                            FileStatus* status) {
    FileLock lock;
    // A write lock needs a descriptor open for writing; a file that only reads is locked
    // shared.
    // Opening never waits (a named pipe would); only a regular file is locked.
    int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        exclusive = false;
    }
    if (fd < 0) return lock;
    // Most locks are had at the first try, and the file is looked at behind it, where no other
    // holder can change what the look finds any more. Only a regular file is waited for.
    Try outcome = try_lock(fd, exclusive);
    if (outcome == Try::busy) {
        const Shape shape = shape_of(fd);
        outcome =
            shape.known && shape.regular ? wait_lock(fd, exclusive, timeout_ms) : Try::unsupported;
    }
    const Shape shape = outcome == Try::done ? shape_of(fd, status != nullptr) : Shape{};
    if (outcome != Try::done || !shape.known || !shape.regular) {
        close(fd);  // gives back a lock taken on something that is no regular file
        lock.outcome = outcome == Try::busy ? FileLockOutcome::busy : FileLockOutcome::absent;
        return lock;
    }
    if (status) {
        status->kind = FileKind::regular;
        status->modified = shape.modified;
        status->length = shape.length;
    }
    lock.outcome = FileLockOutcome::held;
    lock.handle = fd;
    lock.file = {true, shape.device, shape.inode};
    return lock;
}

FileId FileIdOfLock(FileLockHandle lock) {
    const Shape shape = shape_of(static_cast<int>(lock));
    if (!shape.known) return {};
    return {true, shape.device, shape.inode};
}

FileId FileIdAtPath(const char* path, bool& missing) {
    missing = false;
    struct statx facts {};
    if (::statx(AT_FDCWD, path, 0, STATX_INO, &facts) == 0 && (facts.stx_mask & STATX_INO)) {
        return {true, device_of(facts.stx_dev_major, facts.stx_dev_minor), facts.stx_ino};
    }
    // A system without the query, or a path that names nothing.
    struct stat named {};
    if (::stat(path, &named) != 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        return {};
    }
    return {true, device_of(major(named.st_dev), minor(named.st_dev)),
            static_cast<uint64_t>(named.st_ino)};
}

bool FileLockChangeDirect(FileLockHandle lock, bool exclusive, int32_t timeout_ms) {
    const int fd = static_cast<int>(lock);
    if (exclusive && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return true;
    return wait_lock(fd, exclusive, timeout_ms) == Try::done;
}

std::FILE* FileLockStream(FileLockHandle lock) {
    if (lock == kNoFileLock) return nullptr;
    const int fd = static_cast<int>(lock);
    const std::lock_guard<std::mutex> guard(g_mutex);
    std::FILE** slot = nullptr;
    try {
        slot = &g_streams[fd];  // recorded first: a stream must never go unrecorded
    } catch (...) {
        return nullptr;
    }
    if (*slot) return *slot;
    std::FILE* stream = nullptr;
    if (!fault_hit(Fault::file_open)) {
        // A descriptor that only reads refuses the update mode.
        stream = fdopen(fd, "r+b");
        if (!stream) stream = fdopen(fd, "rb");
    }
    if (!stream) {
        g_streams.erase(fd);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IONBF, 0);
    *slot = stream;
    return stream;
}

void FileLockRelease(FileLockHandle lock) {
    if (lock == kNoFileLock) return;
    const int fd = static_cast<int>(lock);
    std::FILE* stream = nullptr;
    {
        const std::lock_guard<std::mutex> guard(g_mutex);
        const auto found = g_streams.find(fd);
        if (found != g_streams.end()) {
            stream = found->second;
            g_streams.erase(found);
        }
    }
    // Closing drops the lock; a stream closes the descriptor with it.
    if (stream) {
        std::fclose(stream);
    } else {
        close(fd);
    }
}

}  // namespace platform
