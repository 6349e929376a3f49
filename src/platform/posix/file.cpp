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

size_t FileReadDirect(std::FILE* stream, void* buffer, size_t wanted, size_t chunk) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const int fd = fileno(stream);
    size_t got = 0;
    while (got < wanted) {
        // One vector read of up to kBatch chunks (the system's limit of elements), each an
        // element of its own.
        constexpr size_t kBatch = 1024;
        struct iovec pieces[kBatch];
        int count = 0;
        for (size_t at = got; at < wanted && count < static_cast<int>(kBatch); ++count) {
            const size_t size = std::min(chunk - at % chunk, wanted - at);
            pieces[count] = {bytes + at, size};
            at += size;
        }
        const ssize_t read = ::readv(fd, pieces, count);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    return got;
}

int64_t FileLength(std::FILE* stream) {
    if (fault_hit(Fault::file_position)) return -1;
    if (fseeko(stream, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(stream);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

bool FileTruncate(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    return ftruncate(fileno(stream), static_cast<off_t>(length)) == 0;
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
