/*
 * Opens a file, checks that it is a regular one and then serves reads by offset. The type and size
 * are taken from the open descriptor rather than the path, so they describe the very file that is
 * read later. Reads use pread and share no file position.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli.h"

namespace podcli {
namespace {

const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

}  // namespace

InputFile::InputFile(const std::string& path, bool no_links) : path_(path) {
    // Non-blocking, so that opening a pipe does not wait for a writer; a regular file reads
    // the same either way.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_links ? O_NOFOLLOW : 0);
    fd_ = ::open(path.c_str(), flags);
    if (fd_ < 0) {
        if (no_links && errno == ELOOP) fail(path + ": a symbolic link, not followed");
        fail(path + ": cannot be opened (" + system_reason(errno) + ")");
    }
    struct stat facts {};
    if (::fstat(fd_, &facts) != 0) {
        // close may change errno, so the reason is kept first. The descriptor is closed by hand
        // because the destructor does not run when a constructor throws.
        const int error = errno;
        ::close(fd_);
        fail_system(path, error);
    }
    if (!S_ISREG(facts.st_mode)) {
        ::close(fd_);
        fail(path + ": " + kind_of(facts.st_mode) + ", not a regular file");
    }
    size_ = facts.st_size;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// A signal that interrupts the read only repeats it. Fewer bytes than asked for can come back, so
// callers must look at the count.
int64_t InputFile::read_at(int64_t offset, uint8_t* buffer, size_t count) const {
    if (offset < 0) return -1;
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return got;
        if (errno != EINTR) return -1;
    }
}

// The function returned holds this object's address, so the InputFile must outlive it.
pod::ReadAt InputFile::reader() const {
    return [this](int64_t offset, uint8_t* buffer, size_t count) {
        return read_at(offset, buffer, count);
    };
}

}  // namespace podcli
