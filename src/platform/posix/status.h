// The kind and length of an open file, for the back end's own checks.
#pragma once

#include <cstdint>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

struct Shape {
    bool known = false;  // false when the system could not say
    bool regular = false;
    bool directory = false;
    int64_t length = 0;    // for a regular file
    int64_t modified = 0;  // seconds since 1970, when asked for
};

// Asks for the type and the length, and the modification time only when `timed`. A query that
// includes the times makes some file systems stamp the next write with a fresh fine-grained
// time, one more inode update per write; most checks need no time.
inline Shape shape_of(int fd, bool timed = false) {
    Shape shape;
    struct statx facts {};
    const unsigned wanted = STATX_TYPE | STATX_SIZE | (timed ? STATX_MTIME : 0U);
    if (::statx(fd, "", AT_EMPTY_PATH, wanted, &facts) == 0 &&
        (facts.stx_mask & wanted) == wanted) {
        shape.known = true;
        shape.regular = S_ISREG(facts.stx_mode);
        shape.directory = S_ISDIR(facts.stx_mode);
        shape.length = static_cast<int64_t>(facts.stx_size);
        shape.modified = static_cast<int64_t>(facts.stx_mtime.tv_sec);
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
    return shape;
}

}  // namespace platform
