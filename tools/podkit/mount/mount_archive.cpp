#include "mount_archive.h"

#include <cerrno>

#include "podkit/podkit.h"

namespace podmount {

bool MountArchive::open(const std::string& path, std::string& error) {
    const hostkit::Status opened = archive_.open(path);
    if (!opened.ok()) {
        error = opened.text;
        return false;
    }
    take_time();
    return true;
}

void MountArchive::take_time() {
    hostkit::FileIdentity identity;
    if (!archive_.file().identity(identity)) return;
    time_.tv_sec = static_cast<time_t>(identity.modified / 1000000000);
    time_.tv_nsec = static_cast<long>(identity.modified % 1000000000);
}

bool MountArchive::refresh() {
    if (archive_.check_current().ok()) {
        take_time();
        return false;
    }
    const std::vector<Entry> before = archive_.entries();
    if (!archive_.reload().ok()) return false;
    take_time();
    const std::vector<Entry>& now = archive_.entries();
    return !std::equal(before.begin(), before.end(), now.begin(), now.end(), same_entry);
}

ssize_t MountArchive::read(const Entry& entry, int64_t at, void* buffer, size_t count) {
    // The file's entry must still be the archive's: after another program's change its bytes
    // may no longer be there (a restore cuts them, a file written anew moves them).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Entry* now = archive_.entry(entry.index);
        if (now == nullptr || !same_entry(*now, entry)) return -EIO;
        size_t got = 0;
        const hostkit::Status read = archive_.read(entry.index, at, buffer, count, got);
        if (read.ok()) return static_cast<ssize_t>(got);
        if (read.code != POD_ERR_CHANGED)
            return -(read.system_error != 0 ? read.system_error : EIO);
        refresh();
    }
    return -EIO;
}

int MountArchive::replace(const Entry& base, const std::vector<uint8_t>& bytes,
                          bool allow_trailer) {
    refresh();
    const Entry* now = archive_.entry(base.index);
    if (now == nullptr || !same_entry(*now, base)) return EIO;
    // A trailer would be lost for good under the new data.
    if (!allow_trailer && archive_.trailer_length() > 0) return EIO;
    // Under the exclusive lock the kit confirms that the archive on disk is still the one
    // read, or gives POD_ERR_CHANGED: another program changed it meanwhile.
    const hostkit::Status replaced = archive_.replace(
        base.index, bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(bytes.size()));
    take_time();
    if (replaced.ok()) return 0;
    return replaced.code != POD_ERR_CHANGED && replaced.system_error != 0 ? replaced.system_error
                                                                          : EIO;
}

}  // namespace podmount
