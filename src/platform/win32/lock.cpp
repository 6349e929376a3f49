// Archive locks through LockFileEx. The platform's byte-range locks are mandatory for the
// bytes they cover, also against the library's own transfers through other handles, so they
// are taken on two bytes far behind the end of any archive, where no transfer reaches:
//   kPendingByte  held exclusive by every exclusive holder, and for a moment shared by
//                 every shared taker: while an exclusive holder or a holder turning exclusive
//                 has it, no new shared lock comes in
//   kSharedByte   the lock itself: shared or exclusive
// The platform cannot turn a lock shared or exclusive in one step; with the pending byte held,
// the lock on the shared byte can be let go and taken anew without any other holder getting in
// between. The system drops all of it when the handle is closed or the process ends.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/fault.h"
#include "platform/lock.h"

namespace platform {
namespace {

constexpr uint64_t kPendingByte = 0x7FFFFFFF00000000ull;
constexpr uint64_t kSharedByte = kPendingByte + 1;
constexpr DWORD kFirstPauseMs = 1;
constexpr DWORD kLongestPauseMs = 20;

struct Held {
    bool read_only = false;  // the file could only be opened for reading
    bool exclusive = false;
    int fd = -1;                  // the run time's descriptor over the handle; owns it once made
    std::FILE* stream = nullptr;  // FileLockStream's, over the descriptor; closes both
};

std::mutex g_mutex;
std::map<FileLockHandle, Held> g_held;

HANDLE native(FileLockHandle lock) {
    return reinterpret_cast<HANDLE>(lock);
}

OVERLAPPED at(uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

bool try_lock(HANDLE file, uint64_t offset, bool exclusive) {
    OVERLAPPED where = at(offset);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return ::LockFileEx(file, flags, 0, 1, 0, &where) != FALSE;
}

void unlock(HANDLE file, uint64_t offset) {
    OVERLAPPED where = at(offset);
    ::UnlockFileEx(file, 0, 1, 0, &where);
}

// The moment a wait of timeout_ms milliseconds from now ends: one for a whole take or change,
// however many bytes it waits for.
ULONGLONG deadline_after(int32_t timeout_ms) {
    return ::GetTickCount64() + static_cast<ULONGLONG>(timeout_ms < 0 ? 0 : timeout_ms);
}

// Calls attempt until it succeeds or the deadline has passed, short pauses first; at least
// once, also when the deadline has passed already.
template <typename Attempt>
bool wait_until(ULONGLONG deadline, Attempt attempt) {
    DWORD pause = kFirstPauseMs;
    for (;;) {
        if (attempt()) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(pause);
        pause = pause * 2 > kLongestPauseMs ? kLongestPauseMs : pause * 2;
    }
}

bool take(HANDLE file, bool exclusive, int32_t timeout_ms) {
    const ULONGLONG deadline = deadline_after(timeout_ms);
    if (exclusive) {
        if (!wait_until(deadline, [&] { return try_lock(file, kPendingByte, true); })) {
            return false;
        }
        if (wait_until(deadline, [&] { return try_lock(file, kSharedByte, true); })) return true;
        unlock(file, kPendingByte);
        return false;
    }
    return wait_until(deadline, [&] {
        if (!try_lock(file, kPendingByte, false)) return false;
        const bool had = try_lock(file, kSharedByte, false);
        unlock(file, kPendingByte);
        return had;
    });
}

Held held(FileLockHandle lock) {
    std::lock_guard<std::mutex> guard(g_mutex);
    const auto it = g_held.find(lock);
    return it == g_held.end() ? Held{} : it->second;
}

void remember(FileLockHandle lock, Held state) {
    std::lock_guard<std::mutex> guard(g_mutex);
    g_held[lock] = state;
}

}  // namespace

// The status is left to the caller's own query.
FileLock FileLockTakeDirect(const char* path, bool exclusive, int32_t timeout_ms,
                            FileStatus* /*status*/) {
    FileLock lock;
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    bool writable = true;
    HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        writable = false;
        file = ::CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) return lock;
    // A file that only reads is locked shared: nothing can change it through this process.
    if (!take(file, exclusive && writable, timeout_ms)) {
        ::CloseHandle(file);
        lock.outcome = FileLockOutcome::busy;
        return lock;
    }
    lock.outcome = FileLockOutcome::held;
    lock.handle = reinterpret_cast<FileLockHandle>(file);
    try {
        remember(lock.handle, Held{!writable, exclusive && writable});
    } catch (...) {
        ::CloseHandle(file);
        return FileLock{};
    }
    return lock;
}

FileId FileIdOfLock(FileLockHandle lock) {
    BY_HANDLE_FILE_INFORMATION held{};
    if (!::GetFileInformationByHandle(native(lock), &held)) return {};
    return {true, held.dwVolumeSerialNumber,
            static_cast<uint64_t>(held.nFileIndexHigh) << 32 | held.nFileIndexLow};
}

FileId FileIdAtPath(const char* path, bool& missing) {
    missing = false;
    // Opened for no access at all: only what it is, not its bytes, is asked.
    HANDLE file = ::CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return {};
    }
    BY_HANDLE_FILE_INFORMATION named{};
    const BOOL known = ::GetFileInformationByHandle(file, &named);
    ::CloseHandle(file);
    if (!known) return {};
    return {true, named.dwVolumeSerialNumber,
            static_cast<uint64_t>(named.nFileIndexHigh) << 32 | named.nFileIndexLow};
}

bool FileLockChangeDirect(FileLockHandle lock, bool exclusive, int32_t timeout_ms) {
    HANDLE file = native(lock);
    Held state = held(lock);
    if (exclusive) {
        if (state.read_only || state.exclusive) return true;
        const ULONGLONG deadline = deadline_after(timeout_ms);
        if (!wait_until(deadline, [&] { return try_lock(file, kPendingByte, true); })) {
            return false;
        }
        // With the pending byte held nobody else can take the lock byte exclusive, so letting
        // the shared lock go for a moment loses nothing.
        const bool had = wait_until(deadline, [&] {
            unlock(file, kSharedByte);
            if (try_lock(file, kSharedByte, true)) return true;
            try_lock(file, kSharedByte, false);
            return false;
        });
        if (!had) {
            unlock(file, kPendingByte);
            return false;
        }
    } else {
        if (!state.exclusive) return true;
        unlock(file, kSharedByte);
        try_lock(file, kSharedByte, false);
        unlock(file, kPendingByte);
    }
    state.exclusive = exclusive;
    remember(lock, state);
    return true;
}

std::FILE* FileLockStream(FileLockHandle lock) {
    if (lock == kNoFileLock) return nullptr;
    const std::lock_guard<std::mutex> guard(g_mutex);
    const auto found = g_held.find(lock);
    if (found == g_held.end()) return nullptr;
    Held& state = found->second;
    if (state.stream) return state.stream;
    if (fault_hit(Fault::file_open)) return nullptr;
    // The run time's descriptor over the handle, and a stream over that; closing the stream
    // closes both.
    if (state.fd < 0) {
        const int flags = _O_BINARY | (state.read_only ? _O_RDONLY : _O_RDWR);
        state.fd = ::_open_osfhandle(lock, flags);
        if (state.fd < 0) return nullptr;
    }
    // Without a stream the descriptor stays, owning the handle (and the lock) until release.
    std::FILE* stream = ::_fdopen(state.fd, state.read_only ? "rb" : "r+b");
    if (!stream) return nullptr;
    std::setvbuf(stream, nullptr, _IONBF, 0);
    state.stream = stream;
    return stream;
}

void FileLockRelease(FileLockHandle lock) {
    if (lock == kNoFileLock) return;
    Held state;
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        const auto found = g_held.find(lock);
        if (found != g_held.end()) state = found->second;
        g_held.erase(lock);
    }
    // Closing drops the locks; a stream or a descriptor closes the handle with it.
    if (state.stream) {
        std::fclose(state.stream);
    } else if (state.fd >= 0) {
        ::_close(state.fd);
    } else {
        ::CloseHandle(native(lock));
    }
}

}  // namespace platform
