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
#include "platform/posix/status.h"
#include "platform/system_error.h"

namespace platform {

namespace {

// FileOpen without its fault; for reading, the file's kind and length go into shape.
std::FILE* open_file(const char* path, OpenMode mode, Shape& shape) {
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
    if (fd < 0) {
        NoteSystemError();
        return nullptr;
    }
    // A directory opens for reading on this system, and only the reads fail; it is no file.
    if (mode == OpenMode::read) {
        shape = shape_of(fd);
        if (!shape.known || shape.directory) {
            ::close(fd);
            errno = EISDIR;
            NoteSystemError();
            return nullptr;
        }
    }
    std::FILE* stream = ::fdopen(fd, how);
    if (!stream) {
        NoteSystemError();
        ::close(fd);
    }
    return stream;
}

int64_t length_by_seeking(std::FILE* stream) {
    const off_t end = fseeko(stream, 0, SEEK_END) == 0 ? ftello(stream) : -1;
    if (end < 0) NoteSystemError();
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

}  // namespace

std::FILE* FileOpen(const char* path, OpenMode mode) {
    if (fault_hit(Fault::file_open)) return nullptr;
    Shape shape;
    return open_file(path, mode, shape);
}

std::FILE* FileOpenMeasured(const char* path, int64_t& length) {
    length = -1;
    if (fault_hit(Fault::file_open)) return nullptr;
    Shape shape;
    std::FILE* stream = open_file(path, OpenMode::read, shape);
    if (!stream) return nullptr;
    FileSetBuffer(stream, nullptr, 0);
    if (fault_hit(Fault::file_position)) return stream;
    length = shape.regular ? shape.length : length_by_seeking(stream);
    return stream;
}

bool FileSetBuffer(std::FILE* stream, char* buffer, size_t size) {
    if (size == 0 || !buffer) return std::setvbuf(stream, nullptr, _IONBF, 0) == 0;
    return std::setvbuf(stream, buffer, _IOFBF, size) == 0;
}

bool FileSeek(std::FILE* stream, int64_t offset) {
    if (fault_hit(Fault::file_position)) return false;
    if (offset < 0) return false;  // no place in a file, on every system
    if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0) return true;
    NoteSystemError();
    return false;
}

size_t FileRead(std::FILE* stream, void* buffer, size_t count) {
    if (fault_hit(Fault::file_read)) return 0;
    // Without the stream's lock: a stream lives within one call of the library, on one thread.
    const size_t got = fread_unlocked(buffer, 1, count, stream);
    if (got < count && ferror_unlocked(stream)) NoteSystemError();
    return got;
}

namespace {

constexpr int kBatch = 1024;  // the system's limit of elements in one vector

// Bytes to move, cut into chunks counted from the start of the piece.
struct Piece {
    const uint8_t* bytes;
    size_t length;
};

// The chunks of the pieces, laid back to back, from byte `at` on, as the elements of one
// vector, each chunk an element of its own (the first may be the rest of one): how many, at
// most kBatch.
int gather(const Piece* pieces, int count, size_t at, size_t chunk, iovec* vector) {
    int used = 0;
    size_t start = 0;  // of the piece in the pieces laid back to back
    for (int p = 0; p < count && used < kBatch; start += pieces[p].length, ++p) {
        const Piece& piece = pieces[p];
        for (size_t in = at > start ? at - start : 0; in < piece.length && used < kBatch; ++used) {
            const size_t size = std::min(chunk - in % chunk, piece.length - in);
            vector[used] = {const_cast<uint8_t*>(piece.bytes + in), size};
            in += size;
        }
    }
    return used;
}

// Moves the pieces as vectors of chunks through `call` (a vector read or write, given the
// vector and the bytes moved so far), again where the system took fewer; the bytes moved.
template <typename Call>
size_t move_chunks(const Piece* pieces, int count, size_t chunk, Call call) {
    size_t wanted = 0;
    for (int p = 0; p < count; ++p)
        wanted += pieces[p].length;
    size_t done = 0;
    while (done < wanted) {
        iovec vector[kBatch];
        const int used = gather(pieces, count, done, chunk, vector);
        const ssize_t moved = call(vector, used, done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) NoteSystemError();  // a full disk, say; the file's end reads 0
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
    const Piece piece{static_cast<const uint8_t*>(buffer), wanted};
    return move_chunks(&piece, 1, chunk, [&](iovec* vector, int count, size_t done) {
        return ::preadv(fd, vector, count, position_of(offset, done));
    });
}

size_t FileWriteDirectAt(std::FILE* stream, int64_t offset, const void* buffer, size_t wanted,
                         size_t chunk) {
    return FileWriteDirectPairAt(stream, offset, buffer, wanted, nullptr, 0, chunk);
}

size_t FileWriteDirectPairAt(std::FILE* stream, int64_t offset, const void* first,
                             size_t first_wanted, const void* second, size_t second_wanted,
                             size_t chunk) {
    const int fd = fileno(stream);
    const Piece pieces[] = {{static_cast<const uint8_t*>(first), first_wanted},
                            {static_cast<const uint8_t*>(second), second_wanted}};
    return move_chunks(pieces, 2, chunk, [&](iovec* vector, int count, size_t done) {
        return ::pwritev(fd, vector, count, position_of(offset, done));
    });
}

int64_t FileRegularLength(std::FILE* stream) {
    const Shape shape = shape_of(fileno(stream));
    return shape.known && shape.regular ? shape.length : -1;
}

int64_t FileLength(std::FILE* stream) {
    if (fault_hit(Fault::file_position)) return -1;
    // A regular file's length is its status; anything else (a device) is measured by seeking.
    const int64_t regular = FileRegularLength(stream);
    return regular >= 0 ? regular : length_by_seeking(stream);
}

namespace {

bool cut(std::FILE* stream, int64_t length) {
    if (ftruncate(fileno(stream), static_cast<off_t>(length)) == 0) return true;
    NoteSystemError();
    return false;
}

}  // namespace

bool FileTruncate(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    // A file that has the length already is left alone: the system's length change costs
    // several times the status query even when nothing changes.
    if (FileRegularLength(stream) == length) return true;
    return cut(stream, length);
}

bool FileCanCopy() {
    return true;
}

int64_t FileCopyAt(std::FILE* from, int64_t offset, std::FILE* to, size_t length) {
    auto in = static_cast<off_t>(offset);
    off_t out = 0;
    size_t done = 0;
    while (done < length) {
        const ssize_t copied =
            copy_file_range(fileno(from), &in, fileno(to), &out, length - done, 0);
        if (copied < 0 && errno == EINTR) continue;
        if (copied < 0 && done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
             errno == EBADF)) {
            return -1;
        }
        if (copied <= 0) break;  // the end of from's file, or a failure part way
        done += static_cast<size_t>(copied);
    }
    return static_cast<int64_t>(done);
}

bool FileCut(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    return cut(stream, length);
}

namespace {

FileStatus status_of(const struct stat& info) {
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileKind::regular;
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileKind::directory;
    } else {
        status.kind = FileKind::other;
    }
    status.modified = static_cast<int64_t>(info.st_mtime);
    if (S_ISREG(info.st_mode)) status.length = static_cast<int64_t>(info.st_size);
    return status;
}

}  // namespace

FileStatus FileStat(const char* path) {
    if (fault_hit(Fault::file_status)) return {};
    struct stat info {};
    if (::stat(path, &info) != 0) {
        NoteSystemError();
        return {};
    }
    return status_of(info);
}

FileStatus FileStatOf(std::FILE* stream) {
    if (fault_hit(Fault::file_status)) return {};
    struct stat info {};
    if (::fstat(fileno(stream), &info) != 0) {
        NoteSystemError();
        return {};
    }
    return status_of(info);
}

bool FileSetTime(const char* path, int64_t time) {
    if (fault_hit(Fault::file_time)) return false;
    struct timeval times[2] = {};
    times[0].tv_sec = static_cast<time_t>(time);
    times[1].tv_sec = static_cast<time_t>(time);
    if (::utimes(path, times) == 0) return true;
    NoteSystemError();
    return false;
}

bool FileSetTimeOf(std::FILE* stream, int64_t time) {
    if (fault_hit(Fault::file_time)) return false;
    const timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    if (::futimens(fileno(stream), times) == 0) return true;
    NoteSystemError();
    return false;
}

}  // namespace platform
