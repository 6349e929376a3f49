// The archive a mount shows, behind the few calls the mount makes of it, over the host kit's
// Archive: its directory with full names, reads of entry data by offset through its one open
// file, a look at whether another program changed it, and one replacement of an entry under
// the archive's lock.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "hostkit/archive.h"

namespace podmount {

using Entry = hostkit::Entry;

inline bool same_entry(const Entry& a, const Entry& b) {
    return a.index == b.index && a.offset == b.offset && a.size == b.size && a.name == b.name;
}

class MountArchive {
public:
    // Opens the archive at `path` (absolute, as the mount runs from the root folder) and reads
    // its directory. False with `error` set when it is no archive or cannot be read.
    bool open(const std::string& path, std::string& error);

    // Looks at the archive file: when its identity, size or time moved and its header or
    // directory are no longer the ones read, reads them again. True when the directory changed.
    // A directory that cannot be read now keeps the last one shown.
    bool refresh();

    const std::vector<Entry>& entries() const { return archive_.entries(); }
    // The archive's modification time, which every file and folder of the mount shows.
    timespec time() const { return time_; }

    // Reads up to `count` bytes at `at` of `entry` as a file opened it: the count read (0 at its
    // end), or -errno: EIO when the archive no longer holds the entry there (another program
    // changed it; opened again, the file reads the new bytes) or ends inside its data.
    ssize_t read(const Entry& entry, int64_t at, void* buffer, size_t count);

    // Gives the entry `base.index` the bytes as one undoable replacement through the library,
    // under the archive's exclusive lock, when the entry on disk is still `base`. 0, or an errno
    // value: EIO when the entry or the archive changed meanwhile, or (without `allow_trailer`)
    // bytes lie behind its data that the replacement would destroy; ENOSPC and the others as
    // the system gave them. Nothing changed then.
    int replace(const Entry& base, const std::vector<uint8_t>& bytes, bool allow_trailer);

private:
    void take_time();

    hostkit::Archive archive_;
    timespec time_{};
};

}  // namespace podmount
