#include "cli.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {

void fail(const std::string& file, int32_t code) {
    throw CommandError(file + ": " + HOSTRESULTTEXT(code) + " (" + std::to_string(code) + ")");
}

void fail(const std::string& message) {
    throw CommandError(message);
}

Archive open_archive(const std::string& path) {
    Archive archive;
    archive.path = path;
    check_path_length(path);
    const int16_t count = PODINITDIR(path.c_str());
    if (count < 0) fail(path, count);

    uint8_t header[POD_HEADER_SIZE] = {};
    if (FILEREADSTRING(header, 0, POD_HEADER_SIZE, path.c_str()) == POD_HEADER_SIZE) {
        const char* comment = reinterpret_cast<const char*>(header + 4);
        archive.comment.assign(comment, strnlen(comment, POD_HEADER_SIZE - 4));
    }
    for (int16_t i = 0; i < count; ++i) {
        EntryInfo entry;
        entry.index = i;
        const int16_t found = PODGETDIRENTRY(&entry.offset, &entry.size, i);
        if (found < 0) fail(path, found);
        char raw[POD_DIRENTRY_SIZE] = {};
        const int32_t at = POD_HEADER_SIZE + POD_DIRENTRY_SIZE * i;
        const int32_t got = FILEREADSTRING(raw, at, POD_DIRENTRY_SIZE, path.c_str());
        if (got < 0) fail(path, got);
        entry.name.assign(raw, strnlen(raw, POD_NAME_SIZE));
        archive.entries.push_back(std::move(entry));
    }
    return archive;
}

int16_t find_entry(const Archive& archive, const std::string& which) {
    const hostkit::Lookup lookup = hostkit::find_entry(archive.entries, which);
    if (lookup.index < 0) fail(archive.path + ": " + lookup.error);
    return lookup.index;
}

std::vector<int16_t> find_entries(const Archive& archive, const std::vector<std::string>& words) {
    std::string error;
    std::vector<int16_t> found = hostkit::find_entries(archive.entries, words, error);
    if (!error.empty()) fail(archive.path + ": " + error);
    return found;
}

void check_overwrite(const std::string& path, bool force) {
    std::error_code error;
    if (!force && std::filesystem::exists(path, error)) {
        fail(path + ": exists already (use --force to overwrite it)");
    }
}

void check_path_length(const std::string& path) {
    if (path.size() > 255) fail(path.substr(0, 40) + "...: path longer than 255 characters");
}

}  // namespace podcli
