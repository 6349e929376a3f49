// Windows: the files the kit reads by offset, through the C run time's descriptors. A reparse
// point (a symbolic link or a junction) is refused when links are not followed.
#include "hostkit/file.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "hostkit/system_reason.h"
#include "podkit/podkit.h"

namespace hostkit {
namespace {

// Volume serial number and file index together tell whether two handles reach the same file. The
// time stays a raw FILETIME count of 100-nanosecond ticks, so it compares only with values made
// here.
bool identity_of(HANDLE handle, FileIdentity& out) {
    BY_HANDLE_FILE_INFORMATION facts{};
    if (!GetFileInformationByHandle(handle, &facts)) return false;
    out.device = facts.dwVolumeSerialNumber;
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32: high 1
    // and low 2 give 0x100000002.
    out.inode = (static_cast<uint64_t>(facts.nFileIndexHigh) << 32) | facts.nFileIndexLow;
    out.size = static_cast<int64_t>((static_cast<uint64_t>(facts.nFileSizeHigh) << 32) |
                                    facts.nFileSizeLow);
    out.modified =
        static_cast<int64_t>((static_cast<uint64_t>(facts.ftLastWriteTime.dwHighDateTime) << 32) |
                             facts.ftLastWriteTime.dwLowDateTime);
    return true;
}

}  // namespace

ReadFile::~ReadFile() {
    close();
}

void ReadFile::close() {
    if (fd_ >= 0) _close(fd_);
    fd_ = -1;
    size_ = 0;
}

// Any file already open is closed first. fd_ and size_ are set only after every check has passed,
// so after a failure the object counts as closed and read_at gives -1.
Status ReadFile::open(const std::string& path, bool no_links) {
    close();
    path_ = path;
    // When the attributes cannot be read, both tests below are passed over and _open supplies the
    // reason.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (no_links && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return Status::failure(POD_ERR_OPEN, "a symbolic link, not followed");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Status::failure(POD_ERR_OPEN, "a folder, not a regular file");
    const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        const int error = errno;
        return Status::failure(POD_ERR_OPEN, "cannot be opened (" + system_reason(error) + ")",
                               error);
    }
    struct _stat64 facts {};
    if (_fstat64(fd, &facts) != 0) {
        // errno is saved before _close, which may change it.
        const int error = errno;
        _close(fd);
        return Status::failure(POD_ERR_OPEN, system_reason(error), error);
    }
    if ((facts.st_mode & _S_IFMT) != _S_IFREG) {
        // The descriptor is still a local here, so the destructor would not close it.
        _close(fd);
        return Status::failure(POD_ERR_OPEN, "a device or a pipe, not a regular file");
    }
    fd_ = fd;
    size_ = facts.st_size;
    return {};
}

// Gives the number of bytes read, 0 at the end of the file, or -1 on failure. It can be fewer than
// asked, so callers that need them all must loop, as copy_to does.
int64_t ReadFile::read_at(int64_t offset, uint8_t* buffer, size_t count) const {
    if (offset < 0 || fd_ < 0) return -1;
    // ReadFile with an offset does not move a shared position, as pread does.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    OVERLAPPED at{};
    // The 64-bit offset travels as two halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
    DWORD got = 0;
    // One call takes a 32-bit count; capping at 1 GiB keeps a larger size_t from being cut, where
    // 4 GiB would turn into 0.
    const DWORD asked = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    if (::ReadFile(handle, buffer, asked, &got, &at)) return got;
    // A read that starts at or past the end can fail with this error instead of giving 0 bytes.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

// Returns the bytes copied, fewer than count when the source ends early, or -1 with errno set;
// writing then tells whether the target or the source failed.
int64_t ReadFile::copy_to(int64_t offset, int64_t count, int to, bool& writing) const {
    writing = false;
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    (void)copy_way_;  // Windows copies through the buffer only
    // The buffer holds at most 1 MiB: a count of 3,000,000 goes in pieces of 1,048,576, 1,048,576
    // and 902,848 bytes.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 20)));
    int64_t done = 0;
    while (done < count) {
        const auto want = static_cast<size_t>(std::min<int64_t>(count - done, buffer.size()));
        const int64_t got = read_at(offset + done, buffer.data(), want);
        if (got < 0) {
            // read_at leaves its reason in GetLastError, not errno, so a general I/O error stands
            // in for it.
            errno = EIO;
            return -1;
        }
        if (got == 0) break;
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

// The returned function keeps a pointer to this object, which must outlive it.
pod::ReadAt ReadFile::reader() const {
    return [this](int64_t offset, uint8_t* buffer, size_t count) {
        return read_at(offset, buffer, count);
    };
}

bool ReadFile::identity(FileIdentity& out) const {
    if (fd_ < 0) return false;
    return identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(fd_)), out);
}

// Backup semantics let folders be opened too. A link is followed, so the identity is its target's.
bool ReadFile::path_identity(const std::string& path, FileIdentity& out) {
    // Opened for no access at all: a file that another program holds open can still be asked.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = identity_of(handle, out);
    CloseHandle(handle);
    return known;
}

}  // namespace hostkit

namespace hostkit {

// Gives 0 when the file can be opened for writing, else errno. Without _O_CREAT or _O_TRUNC the
// trial neither makes a missing file nor empties an existing one.
int write_refusal(const std::string& path) {
    const int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return errno;
    _close(fd);
    return 0;
}

}  // namespace hostkit
