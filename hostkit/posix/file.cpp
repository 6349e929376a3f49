/*
 * Opens regular files for reading at given offsets, copies ranges of them to another descriptor
 * and takes identities from stat facts. open fills the descriptor and size that the reads, copies
 * and identity then use, and close clears them. Reads carry their own offset, so they neither use
 * nor move a shared file position. Copying starts with the kernel's own calls and falls back to a
 * buffer filled by read_at. A separate probe tells whether a path can be opened for writing.
 */
#include "hostkit/file.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "hostkit/system_reason.h"
#include "podkit/podkit.h"

namespace hostkit {
namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

FileIdentity identity_of(const struct stat& facts) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(facts.st_dev);
    id.inode = static_cast<uint64_t>(facts.st_ino);
    id.size = static_cast<int64_t>(facts.st_size);
    // Seconds and nanoseconds join into one count of nanoseconds: 2 s and 5 ns give 2000000005.
    id.modified = static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    return id;
}

}  // namespace

ReadFile::~ReadFile() {
    close();
}

// Setting fd_ to -1 makes a second call harmless, so open and the destructor can both call this at
// any time. path_ and copy_way_ are left as they are.
void ReadFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

// The old file is closed first, so after a failure the object holds no file, while path_ already
// names the one that was tried.
Status ReadFile::open(const std::string& path, bool no_links) {
    close();
    path_ = path;
    // Non-blocking, so that opening a pipe does not wait for a writer; a regular file reads
    // the same either way.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_links ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // errno is kept at once, because the calls that follow may change it.
        const int error = errno;
        // With O_NOFOLLOW, a link as the last part of the path makes open fail with ELOOP.
        if (no_links && error == ELOOP)
            return Status::failure(POD_ERR_OPEN, "a symbolic link, not followed", error);
        return Status::failure(POD_ERR_OPEN, "cannot be opened (" + system_reason(error) + ")",
                               error);
    }
    struct stat facts {};
    // The facts come from the descriptor and not from the path, so they describe the very file
    // that was opened even if the path is replaced meanwhile.
    if (::fstat(fd, &facts) != 0) {
        const int error = errno;
        ::close(fd);
        return Status::failure(POD_ERR_OPEN, system_reason(error), error);
    }
    if (!S_ISREG(facts.st_mode)) {
        ::close(fd);
        return Status::failure(POD_ERR_OPEN,
                               std::string(kind_of(facts.st_mode)) + ", not a regular file");
    }
    fd_ = fd;
    size_ = facts.st_size;
    return {};
}

// May return fewer bytes than asked, and 0 at the end of the file. A negative offset or a closed
// file gives -1 without setting errno.
int64_t ReadFile::read_at(int64_t offset, uint8_t* buffer, size_t count) const {
    if (offset < 0 || fd_ < 0) return -1;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

namespace {

// The order is the order of trying: copy_to moves on with ++copy_way_, so kBuffer has to stay
// last.
enum CopyWay { kCopyRange, kSendFile, kBuffer };

// One step of the system's own copy: the bytes moved, 0 at the end of the file, -1 when this
// way refuses the pair of files (or failed: the buffer then tells the reason).
ssize_t system_copy(int way, int from, int64_t offset, int to, size_t count) {
    for (;;) {
        ssize_t moved = -1;
        if (way == kCopyRange) {
            // The call advances this local copy of the offset, not the position of `from`; the
            // output is written at its own current position.
            loff_t at = offset;
            moved = copy_file_range(from, &at, to, nullptr, count, 0);
        } else {
            off_t at = static_cast<off_t>(offset);
            moved = sendfile(to, from, &at, count);
        }
        if (moved >= 0 || errno != EINTR) return moved;
    }
}

}  // namespace

// Returns the bytes copied, fewer than count if the file ends first, or -1 with errno set.
// `writing` is true only when the output failed, so the caller can tell which side to blame. Bytes
// written before a failure stay in the output.
int64_t ReadFile::copy_to(int64_t offset, int64_t count, int to, bool& writing) const {
    writing = false;
    if (offset < 0 || count < 0) {
        errno = EINVAL;
        return -1;
    }
    // A regular file, a pipe or a terminal take the system's copy (copy_file_range between two
    // files, sendfile to anything else); an output opened for appending refuses both.
    constexpr size_t kStep = size_t{1} << 30;
    int64_t done = 0;
    while (copy_way_ != kBuffer && done < count) {
        // A count of 2.5 GiB is asked for as 1, 1 and 0.5 GiB; a step that moves less simply leads
        // to another one.
        const auto want = static_cast<size_t>(std::min<int64_t>(count - done, kStep));
        const ssize_t moved = system_copy(copy_way_, fd_, offset + done, to, want);
        if (moved < 0) {
            // The refused way is remembered in the object, so later copies do not try it again.
            // `done` is unchanged, and the next way resumes at the same byte.
            ++copy_way_;
            continue;
        }
        if (moved == 0) break;  // the end of the file, as the buffer below finds too
        done += moved;
    }
    if (done == count) return done;
    // Here done < count, so the buffer has at least one byte: 10 bytes left take a buffer of 10, 3
    // MiB left take one of 1 MiB.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count - done, 1 << 20)));
    while (done < count) {
        const auto want = static_cast<size_t>(std::min<int64_t>(count - done, buffer.size()));
        const int64_t got = read_at(offset + done, buffer.data(), want);
        if (got < 0) return -1;
        if (got == 0) break;
        // write may accept only part of the buffer, as a pipe can, so the rest is offered again
        // until all that was read is out.
        for (int64_t put = 0; put < got;) {
            const ssize_t wrote = ::write(to, buffer.data() + put, static_cast<size_t>(got - put));
            if (wrote < 0 && errno == EINTR) continue;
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

pod::ReadAt ReadFile::reader() const {
    // The function holds `this`, so the ReadFile must outlive it and stay at the same address.
    return [this](int64_t offset, uint8_t* buffer, size_t count) {
        return read_at(offset, buffer, count);
    };
}

bool ReadFile::identity(FileIdentity& out) const {
    struct stat facts {};
    if (fd_ < 0 || ::fstat(fd_, &facts) != 0) return false;
    out = identity_of(facts);
    return true;
}

// stat follows symbolic links, so a link yields the identity of its target. `out` is untouched on
// failure.
bool ReadFile::path_identity(const std::string& path, FileIdentity& out) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return false;
    out = identity_of(facts);
    return true;
}

}  // namespace hostkit

namespace hostkit {

// Returns 0 or the errno of the refusal. Without O_CREAT and O_TRUNC the probe neither creates a
// missing file nor empties an existing one, and O_NONBLOCK keeps it from waiting on a pipe that
// has no reader.
int write_refusal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace hostkit
