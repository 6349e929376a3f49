// Windows: the files the tool reads by offset, through the C run time's descriptors. A
// reparse point (a symbolic link or a junction) is refused when links are not followed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "cli.h"
#include "input_file.h"

namespace podcli {

// Opens a regular file and keeps its descriptor and size for reads at explicit offsets. Reading is
// done in read_at alone: copy_to and the callback from reader() both go through it.
InputFile::InputFile(const std::string& path, bool no_links) : path_(path) {
    if (no_links) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            fail(path + ": a symbolic link, not followed");
    }
    // _open reports a folder as a mere permission error, so it is caught first. A missing path
    // passes here, and _open gives the reason.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        fail(path + ": a folder, not a regular file");
    fd_ = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) fail(path + ": cannot be opened (" + system_reason(errno) + ")");
    struct _stat64 facts {};
    if (_fstat64(fd_, &facts) != 0) {
        // Saved before _close, which may change errno. The destructor does not run for a
        // constructor that fails, so the descriptor is closed here.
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
    // The offset goes in as two 32-bit halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    // At most 1 GiB per call, so the count fits a DWORD; callers must accept fewer bytes than they
    // asked for.
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    if (ReadFile(handle, buffer, asked, &got, &at)) return got;
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// Returns the bytes copied, fewer where the file ends, or -1 with errno set; `writing` then tells
// a failed write from a failed read.
int64_t InputFile::copy_to(int64_t offset, int64_t count, int to, bool& writing) const {
    writing = false;
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    (void)copy_way_;  // Windows copies through the buffer only
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t done = 0;
    while (done < count) {
        // A count of 2,500,000 goes as two pieces of 1,048,576 bytes and one of 402,848.
        const auto want = static_cast<size_t>(std::min<int64_t>(count - done, buffer.size()));
        const int64_t got = read_at(offset + done, buffer.data(), want);
        if (got < 0) {
            errno = EIO;
            return -1;
        }
        if (got == 0) break;
        // _write may take only part of the piece, so the rest is offered again.
        for (int64_t put = 0; put < got;) {
            const int wrote = _write(to, buffer.data() + put, static_cast<unsigned>(got - put));
            if (wrote < 0) {
                writing = true;
                return -1;
            }
            put += wrote;
        }
        done += got;
    }
    return done;
}

pod::ReadAt InputFile::reader() const {
    // The callback holds `this`, so the InputFile must outlive it.
    return [this](int64_t offset, uint8_t* buffer, size_t count) {
        return read_at(offset, buffer, count);
    };
}

}  // namespace podcli
