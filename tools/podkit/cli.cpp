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
        EntryInfo entry{i, 0, 0, {}};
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

namespace {

std::string normalise(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    for (char& c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

bool parse_index(const std::string& text, long& value) {
    if (text.empty() || text.size() > 6) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    value = std::stol(text);
    return true;
}

}  // namespace

int16_t find_entry(const Archive& archive, const std::string& which) {
    long index = -1;
    const bool marked = !which.empty() && which[0] == '@';
    if (parse_index(marked ? which.substr(1) : which, index)) {
        if (index >= static_cast<long>(archive.entries.size())) {
            fail(archive.path + ": no entry with index " + std::to_string(index) + " (it has " +
                 std::to_string(archive.entries.size()) + ")");
        }
        return static_cast<int16_t>(index);
    }
    if (marked) fail("not an entry index: " + which);
    const std::string wanted = normalise(which);
    for (const EntryInfo& entry : archive.entries) {
        if (normalise(entry.name) == wanted) return entry.index;
    }
    fail(archive.path + ": no entry named " + which);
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
