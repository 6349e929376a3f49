#include "hostkit/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
    id.modified = static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
    return id;
}

}  // namespace

ReadFile::~ReadFile() {
    close();
}

void ReadFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

Status ReadFile::open(const std::string& path, bool no_links) {
    close();
    path_ = path;
    // Non-blocking, so that opening a pipe does not wait for a writer; a regular file reads
    // the same either way.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_links ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        const int error = errno;
        if (no_links && error == ELOOP)
            return Status::failure(POD_ERR_OPEN, "a symbolic link, not followed", error);
        return Status::failure(POD_ERR_OPEN, "cannot be opened (" + system_reason(error) + ")",
                               error);
    }
    struct stat facts {};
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

int64_t ReadFile::read_at(int64_t offset, uint8_t* buffer, size_t count) const {
    if (offset < 0 || fd_ < 0) return -1;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

pod::ReadAt ReadFile::reader() const {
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

bool ReadFile::path_identity(const std::string& path, FileIdentity& out) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return false;
    out = identity_of(facts);
    return true;
}

}  // namespace hostkit

namespace hostkit {

int write_refusal(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

}  // namespace hostkit
