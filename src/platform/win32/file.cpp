// Files through the C run time: streams opened over _open descriptors, so that an exclusive
// create is _O_EXCL and every stream is _O_BINARY (no line-end translation), 64-bit positions
// and lengths, _stat64 and _utime64.
#include "platform/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/fault.h"
#include "platform/system_error.h"

namespace platform {

std::FILE* FileOpen(const char* path, OpenMode mode) {
    if (fault_hit(Fault::file_open)) return nullptr;
    int flags = _O_BINARY | _O_NOINHERIT;
    const char* how = "rb";
    switch (mode) {
        case OpenMode::read:
            flags |= _O_RDONLY;
            how = "rb";
            break;
        case OpenMode::update:
            flags |= _O_RDWR;
            how = "r+b";
            break;
        case OpenMode::write:
            flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
            how = "wb";
            break;
        case OpenMode::create:
            flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
            how = "wb";
            break;
    }
    // A folder does not open here (the run time refuses it), so it is never taken for a file.
    const int fd = ::_open(path, flags, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        NoteSystemError();
        return nullptr;
    }
    std::FILE* stream = ::_fdopen(fd, how);
    if (!stream) {
        NoteSystemError();
        ::_close(fd);
    }
    return stream;
}

bool FileSetBuffer(std::FILE* stream, char* buffer, size_t size) {
    return std::setvbuf(stream, size ? buffer : nullptr, size ? _IOFBF : _IONBF, size) == 0;
}

bool FileSeek(std::FILE* stream, int64_t offset) {
    if (fault_hit(Fault::file_position)) return false;
    if (offset < 0) return false;  // no place in a file, on every system
    if (::_fseeki64(stream, offset, SEEK_SET) == 0) return true;
    NoteSystemError();
    return false;
}

size_t FileRead(std::FILE* stream, void* buffer, size_t count) {
    if (fault_hit(Fault::file_read)) return 0;
    const size_t got = std::fread(buffer, 1, count, stream);
    if (got < count && std::ferror(stream)) NoteSystemError();
    return got;
}

namespace {

// Reads wanted bytes at the descriptor's position; the bytes delivered.
size_t read_direct(std::FILE* stream, void* buffer, size_t wanted) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    const int fd = ::_fileno(stream);
    size_t got = 0;
    while (got < wanted) {
        const size_t part = std::min<size_t>(wanted - got, 0x40000000);  // _read takes an int
        const int read = ::_read(fd, bytes + got, static_cast<unsigned>(part));
        if (read < 0) NoteSystemError();
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    return got;
}

}  // namespace

// The run time has no positioned transfer: its descriptor is positioned, then read or written.
size_t FileReadDirectAt(std::FILE* stream, int64_t offset, void* buffer, size_t wanted,
                        size_t /*chunk*/) {
    if (::_lseeki64(::_fileno(stream), offset, SEEK_SET) != offset) {
        NoteSystemError();
        return 0;
    }
    return read_direct(stream, buffer, wanted);
}

size_t FileWriteDirectAt(std::FILE* stream, int64_t offset, const void* buffer, size_t wanted,
                         size_t /*chunk*/) {
    const int fd = ::_fileno(stream);
    if (::_lseeki64(fd, offset, SEEK_SET) != offset) {
        NoteSystemError();
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t put = 0;
    while (put < wanted) {
        const size_t part = std::min<size_t>(wanted - put, 0x40000000);  // _write takes an int
        const int written = ::_write(fd, bytes + put, static_cast<unsigned>(part));
        if (written < 0) NoteSystemError();  // a full disk, say
        if (written <= 0) break;
        put += static_cast<size_t>(written);
    }
    return put;
}

size_t FileWriteDirectPairAt(std::FILE* stream, int64_t offset, const void* first,
                             size_t first_wanted, const void* second, size_t second_wanted,
                             size_t chunk) {
    const size_t put = FileWriteDirectAt(stream, offset, first, first_wanted, chunk);
    if (put < first_wanted || second_wanted == 0) return put;
    return put + FileWriteDirectAt(stream, offset + static_cast<int64_t>(put), second,
                                   second_wanted, chunk);
}

int64_t FileRegularLength(std::FILE* stream) {
    struct _stat64 info {};
    if (::_fstat64(::_fileno(stream), &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

int64_t FileLength(std::FILE* stream) {
    if (fault_hit(Fault::file_position)) return -1;
    const int64_t end = ::_fseeki64(stream, 0, SEEK_END) == 0 ? ::_ftelli64(stream) : -1;
    if (end < 0) NoteSystemError();
    return end < 0 ? -1 : end;
}

namespace {

bool cut(int fd, int64_t length) {
    if (::_chsize_s(fd, length) == 0) return true;
    NoteSystemError();
    return false;
}

}  // namespace

bool FileTruncate(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    // A file that has the length already is left alone.
    const int fd = ::_fileno(stream);
    if (::_filelengthi64(fd) == length) return true;
    return cut(fd, length);
}

bool FileCut(std::FILE* stream, int64_t length) {
    if (!FileFlush(stream) || length < 0) return false;
    if (fault_hit(Fault::file_length)) return false;
    return cut(::_fileno(stream), length);
}

bool FileCanCopy() {
    return false;  // the C run time's descriptors have no copy between files
}

int64_t FileCopyAt(std::FILE*, int64_t, std::FILE*, size_t) {
    return -1;
}

std::FILE* FileOpenMeasured(const char* path, int64_t& length) {
    length = -1;
    std::FILE* stream = FileOpen(path, OpenMode::read);
    if (!stream) return nullptr;
    FileSetBuffer(stream, nullptr, 0);
    length = FileLength(stream);
    return stream;
}

namespace {

FileStatus status_of(const struct _stat64& info) {
    FileStatus status;
    if ((info.st_mode & _S_IFMT) == _S_IFREG) {
        status.kind = FileKind::regular;
    } else if ((info.st_mode & _S_IFMT) == _S_IFDIR) {
        status.kind = FileKind::directory;
    } else {
        status.kind = FileKind::other;
    }
    status.modified = static_cast<int64_t>(info.st_mtime);
    if ((info.st_mode & _S_IFMT) == _S_IFREG) status.length = static_cast<int64_t>(info.st_size);
    return status;
}

}  // namespace

FileStatus FileStat(const char* path) {
    FileStatus status;
    if (fault_hit(Fault::file_status)) return status;
    // The run time's stat refuses a folder named with a separator at its end ("C:\\games\\"):
    // the separators go, except the one of a root.
    char trimmed[MAX_PATH];
    size_t length = path ? std::strlen(path) : 0;
    if (length == 0 || length >= sizeof trimmed) return status;
    std::memcpy(trimmed, path, length + 1);
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    const size_t root = length >= 2 && trimmed[1] == ':' ? 3 : 1;
    const size_t named = length;
    while (length > root && separator(trimmed[length - 1]))
        trimmed[--length] = '\0';
    struct _stat64 info {};
    if (::_stat64(trimmed, &info) != 0) {
        NoteSystemError();
        return status;
    }
    // Only a folder can be named with a separator at its end.
    if (length != named && (info.st_mode & _S_IFMT) != _S_IFDIR) return status;
    return status_of(info);
}

FileStatus FileStatOf(std::FILE* stream) {
    if (fault_hit(Fault::file_status)) return {};
    struct _stat64 info {};
    if (::_fstat64(::_fileno(stream), &info) != 0) {
        NoteSystemError();
        return {};
    }
    return status_of(info);
}

bool FileSetTime(const char* path, int64_t time) {
    if (fault_hit(Fault::file_time)) return false;
    struct __utimbuf64 times {};
    times.actime = time;
    times.modtime = time;
    if (::_utime64(path, &times) == 0) return true;
    NoteSystemError();
    return false;
}

bool FileSetTimeOf(std::FILE* stream, int64_t time) {
    if (fault_hit(Fault::file_time)) return false;
    struct __utimbuf64 times {};
    times.actime = time;
    times.modtime = time;
    if (::_futime64(::_fileno(stream), &times) == 0) return true;
    NoteSystemError();
    return false;
}

}  // namespace platform
