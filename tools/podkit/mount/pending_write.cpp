/*
 * Collects bytes written at arbitrary offsets, first in a vector and, once the length would pass
 * the memory bound, in an unlinked temporary file. Writes and resizes check the limits, let
 * spill() move the bytes if needed, then change whichever store is in use. A valid fd_ marks the
 * file as that store, and length_ is the length in both cases.
 */
#include "pending_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace podmount {
namespace {

// A new file in $TMPDIR (else /tmp), removed from its folder at once: -errno when none can be
// made.
int anonymous_file() {
    const char* folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkostemp fills in the X's inside this string, so unlink
    // below gets the real name.
    std::string name =
        std::string(folder != nullptr && *folder ? folder : "/tmp") + "/podkit-mount-XXXXXX";
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -errno;
    unlink(name.c_str());
    return fd;
}

int write_fully(int fd, int64_t offset, const void* data, size_t count) {
    size_t done = 0;
    while (done < count) {
        // A short write goes on from where it stopped.
        const ssize_t put =
            pwrite(fd, static_cast<const char*>(data) + done, count - done, offset + done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return -errno;
        done += static_cast<size_t>(put);
    }
    return 0;
}

}  // namespace

PendingWrite::~PendingWrite() {
    if (fd_ >= 0) close(fd_);
}

int PendingWrite::spill(int64_t length_after) {
    // Exactly 1048576 bytes stay in memory and one more spills. Once spilled, the bytes stay in
    // the file even if they are cut short again.
    if (fd_ >= 0 || length_after <= static_cast<int64_t>(kMemoryBound)) return 0;
    const int fd = anonymous_file();
    if (fd < 0) return fd;
    const int written = write_fully(fd, 0, memory_.data(), memory_.size());
    if (written < 0) {
        close(fd);
        return written;
    }
    // Switched over only after the whole copy succeeded, so a failure above leaves memory_ intact
    // and in use.
    fd_ = fd;
    memory_.clear();
    memory_.shrink_to_fit();
    return 0;
}

int PendingWrite::write(int64_t offset, const void* data, size_t count) {
    if (offset < 0) return -EINVAL;
    const int64_t end = offset + static_cast<int64_t>(count);
    if (end > kMaxLength) return -EFBIG;
    if (const int spilled = spill(end); spilled < 0) return spilled;
    if (fd_ >= 0) {
        if (const int written = write_fully(fd_, offset, data, count); written < 0) return written;
    } else {
        // Only grows, and the new bytes are zero: 4 bytes written at offset 10 of an empty file
        // give 14, the first 10 zero.
        if (static_cast<size_t>(end) > memory_.size()) memory_.resize(static_cast<size_t>(end));
        std::memcpy(memory_.data() + offset, data, count);
    }
    // Overwriting bytes in the middle must not shorten the file.
    length_ = std::max(length_, end);
    return 0;
}

int PendingWrite::resize(int64_t length) {
    if (length < 0) return -EINVAL;
    if (length > kMaxLength) return -EFBIG;
    if (const int spilled = spill(length); spilled < 0) return spilled;
    if (fd_ >= 0) {
        while (ftruncate(fd_, length) != 0) {
            if (errno != EINTR) return -errno;
        }
    } else {
        memory_.resize(static_cast<size_t>(length));
    }
    length_ = length;
    return 0;
}

ssize_t PendingWrite::read(int64_t offset, void* buffer, size_t count) const {
    if (offset < 0) return -EINVAL;
    if (offset >= length_) return 0;
    // With length 10, 5 bytes asked for at offset 8 become 2.
    const size_t want = static_cast<size_t>(std::min<int64_t>(count, length_ - offset));
    if (fd_ < 0) {
        std::memcpy(buffer, memory_.data() + offset, want);
        return static_cast<ssize_t>(want);
    }
    size_t done = 0;
    while (done < want) {
        const ssize_t got = pread(fd_, static_cast<char*>(buffer) + done, want - done,
                                  offset + static_cast<int64_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -errno;
        if (got == 0) {
            // A gap written past the end reads as zero bytes.
            std::memset(static_cast<char*>(buffer) + done, 0, want - done);
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(want);
}

int PendingWrite::take_all(std::vector<uint8_t>& bytes) const {
    bytes.resize(static_cast<size_t>(length_));
    // A successful read fills the whole range up to length_, so only an error needs checking.
    const ssize_t got = read(0, bytes.data(), bytes.size());
    return got < 0 ? static_cast<int>(got) : 0;
}

}  // namespace podmount
