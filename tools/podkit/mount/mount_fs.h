// An archive as a folder through FUSE: entries as files, every write on the last close one
// undoable replacement. Single-threaded: the library keeps one loaded directory per process
// and its calls are not to run at the same time.
#pragma once

#include <string>

namespace podmount {

struct MountOptions {
    std::string archive;  // absolute
    std::string folder;   // absolute
    bool read_only = false;
    bool foreground = false;
    bool keep_trailer_out = true;  // writes refused where a trailer would be lost (no --force)
};

// The extended attribute of the mount's top folder that gives the process serving it, for
// `podkit umount`.
constexpr const char* kPidAttribute = "user.podkit.pid";

// Mounts the archive on the folder and serves it until it is unmounted or a SIGTERM, SIGINT or
// SIGHUP ends it; without `foreground` the program goes into the background once the folder
// is mounted. Writes still open at the end are dropped: the archive stays as it was. Returns
// 0 on a clean end; otherwise 1 with `error` saying why (what libfuse said itself is on
// stderr already).
int run_mount(const MountOptions& options, std::string& error);

}  // namespace podmount
