// Windows: the files the tool reads by offset, through the C run time's descriptors. A
// reparse point (a symbolic link or a junction) is refused when links are not followed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>

#include "cli.h"
#include "input_file.h"

namespace podcli {

InputFile::InputFile(const std::string& path, bool no_links) : path_(path) {
    if (no_links) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            fail(path + ": a symbolic link, not followed");
    }
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(path + ": a folder, not a regular file");
    fd_ = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) fail(path + ": cannot be opened (" + system_reason(errno) + ")");
    struct _stat64 facts {};
    if (_fstat64(fd_, &facts) != 0) {
        const int error = errno;
        _close(fd_);
        fail_system(path, error);
    }
    if ((facts.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd_);
        fail(path + ": a device or a pipe, not a regular file");
    }
    size_ = facts.st_size;
}

InputFile::~InputFile() {
    if (fd_ >= 0) _close(fd_);
}

int64_t InputFile::read_at(int64_t offset, uint8_t* buffer, size_t count) const {
    if (offset < 0) return -1;
    // ReadFile with an offset does not move a shared position, as pread does.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    if (ReadFile(handle, buffer, asked, &got, &at)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

pod::ReadAt InputFile::reader() const {
    return [this](int64_t offset, uint8_t* buffer, size_t count) {
        return read_at(offset, buffer, count);
    };
}

}  // namespace podcli
