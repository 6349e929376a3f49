// The kind and length of an open file, for the back end's own checks.
#pragma once

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

struct Shape {
    bool known = false;  // false when the system could not say
    bool regular = false;
    bool directory = false;
    int64_t length = 0;    // for a regular file
    int64_t modified = 0;  // seconds since 1970, when asked for
    uint64_t device = 0;   // device_of the file's device
    uint64_t inode = 0;
};

// One number for a device, the same from either query.
inline uint64_t device_of(unsigned major_number, unsigned minor_number) {
    return static_cast<uint64_t>(major_number) << 32 | minor_number;
}

// Asks for the type and the length, and the modification time only when `timed`. A query that
// includes the times makes some file systems stamp the next write with a fresh fine-grained
// time, one more inode update per write; most checks need no time.
inline Shape shape_of(int fd, bool timed = false) {
    Shape shape;
    struct statx facts {};
    const unsigned wanted = STATX_TYPE | STATX_SIZE | STATX_INO | (timed ? STATX_MTIME : 0U);
    if (::statx(fd, "", AT_EMPTY_PATH, wanted, &facts) == 0 &&
        (facts.stx_mask & wanted) == wanted) {
        shape.known = true;
        shape.regular = S_ISREG(facts.stx_mode);
        shape.directory = S_ISDIR(facts.stx_mode);
        shape.length = static_cast<int64_t>(facts.stx_size);
        shape.modified = static_cast<int64_t>(facts.stx_mtime.tv_sec);
        shape.device = device_of(facts.stx_dev_major, facts.stx_dev_minor);
        shape.inode = facts.stx_ino;
        return shape;
    }
    // A system without the query (an old kernel or a filter of system calls).
    struct stat info {};
    if (::fstat(fd, &info) != 0) return shape;
    shape.known = true;
    shape.regular = S_ISREG(info.st_mode);
    shape.directory = S_ISDIR(info.st_mode);
    shape.length = static_cast<int64_t>(info.st_size);
    shape.modified = static_cast<int64_t>(info.st_mtime);
    shape.device = device_of(major(info.st_dev), minor(info.st_dev));
    shape.inode = static_cast<uint64_t>(info.st_ino);
    return shape;
}

}  // namespace platform
