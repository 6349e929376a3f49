#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include "platform/fault.h"

namespace platform {

std::FILE* FileOpen(const char* path, OpenMode mode) {
    if (fault_hit(Fault::file_open)) return nullptr;
    // The system's own open: its exclusive create is no extension of the C library's mode
    // letters, which a run time that does not know them ignores, emptying an existing file.
    int flags = O_CLOEXEC | O_NOCTTY;
    const char* how = "rb";
    switch (mode) {
        case OpenMode::read:
            flags |= O_RDONLY;
            break;
        case OpenMode::update:
            flags |= O_RDWR;
            how = "r+b";
            break;
        case OpenMode::write:
            flags |= O_WRONLY | O_CREAT | O_TRUNC;
            how = "wb";
            break;
        case OpenMode::create:
            flags |= O_WRONLY | O_CREAT | O_EXCL;
            how = "wb";
            break;
    }
    const int fd = ::open(path, flags, 0666);
    if (fd < 0) return nullptr;
    // A directory opens for reading on this system, and only the reads fail; it is no file.
    struct stat info {};
    if (mode == OpenMode::read && (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))) {
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, how);
    if (!stream) ::close(fd);
    return stream;
}

bool FileSetBuffer(std::FILE* stream, char* buffer, size_t size) {
    if (size == 0 || !buffer) return std::setvbuf(stream, nullptr, _IONBF, 0) == 0;
    return std::setvbuf(stream, buffer, _IOFBF, size) == 0;
}

bool FileSeek(std::FILE* stream, int64_t offset) {
    if (fault_hit(Fault::file_position)) return false;
    return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

size_t FileRead(std::FILE* stream, void* buffer, size_t count) {
    if (fault_hit(Fault::file_read)) return 0;
    // Without the stream's lock: a stream lives within one call of the library, on one thread.
    return fread_unlocked(buffer, 1, count, stream);
}

namespace {

constexpr int kBatch = 1024;  // the system's limit of elements in one vector

// The chunks of the bytes from `at` on, up to `wanted`, as the elements of one vector, each
// chunk an element of its own (the first may be the rest of one): how many, at most kBatch.
int gather(const uint8_t* bytes, size_t at, size_t wanted, size_t chunk, iovec* pieces) {
    int count = 0;
    for (; at < wanted && count < kBatch; ++count) {
        const size_t size = std::min(chunk - at % chunk, wanted - at);
        pieces[count] = {const_cast<uint8_t*>(bytes + at), size};
        at += size;
    }
    return count;
}

// Moves wanted bytes as vectors of chunks through `call` (a vector read or write, given the
// vector and the bytes moved so far), again where the system took fewer; the bytes moved.
template <typename Call>
size_t move_chunks(const void* buffer, size_t wanted, size_t chunk, Call call) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        iovec pieces[kBatch];
        const int count = gather(bytes, done, wanted, chunk, pieces);
        const ssize_t moved = call(pieces, count, done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += static_cast<size_t>(moved);
    }
    return done;
}

off_t position_of(int64_t offset, size_t done) {
    return static_cast<off_t>(offset + static_cast<int64_t>(done));
}

}  // namespace

size_t FileReadDirectAt(std::FILE* stream, int64_t offset, void* buffer, size_t wanted,
                        size_t chunk) {
    const int fd = fileno(stream);
    return move_chunks(buffer, wanted, chunk, [&](iovec* pieces, int count, size_t done) {
        return ::preadv(fd, pieces, count, position_of(offset, done));
    });
}

size_t FileWriteDirectAt(std::FILE* stream, int64_t offset, const void* buffer, size_t wanted,
                         size_t chunk) {
    const int fd = fileno(stream);
    return move_chunks(buffer, wanted, chunk, [&](iovec* pieces, int count, size_t done) {
        return ::pwritev(fd, pieces, count, position_of(offset, done));
    });
}

int64_t FileLength(std::FILE* stream) {
    if (fault_hit(Fault::file_position)) return -1;
    // A regular file's length is its status; anything else (a device) is measured by seeking.
    struct stat info {};
    if (::fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode)) {
        return static_cast<int64_t>(info.st_size);
    }
    if (fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(stream);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

bool FileTruncate(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    // A file that has the length already is left alone: the system's length change costs
    // several times the status query even when nothing changes.
    const int fd = fileno(stream);
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == length) return true;
    return ftruncate(fd, static_cast<off_t>(length)) == 0;
}

FileStatus FileStat(const char* path) {
    FileStatus status;
    if (fault_hit(Fault::file_status)) return status;
    struct stat info {};
    if (::stat(path, &info) != 0) return status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileKind::regular;
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileKind::directory;
    } else {
        status.kind = FileKind::other;
    }
    status.modified = static_cast<int64_t>(info.st_mtime);
    return status;
}

bool FileSetTime(const char* path, int64_t time) {
    if (fault_hit(Fault::file_time)) return false;
    struct timeval times[2] = {};
    times[0].tv_sec = static_cast<time_t>(time);
    times[1].tv_sec = static_cast<time_t>(time);
    return ::utimes(path, times) == 0;
}

}  // namespace platform
