#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "hostkit/system_reason.h"
#include "output.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {

bool g_verbose = false;
bool g_quiet = false;

std::ostream& notes() {
    // A stream without a buffer fails every write: what goes to it is dropped.
    static std::ostream nowhere(nullptr);
    return g_quiet ? nowhere : std::cout;
}

void add_quiet_flag(CLI::App* command) {
    command->add_flag("-q,--quiet", g_quiet, "Print no progress and no notes, only errors");
}

void fail(const std::string& file, int32_t code) {
    std::string message = file + ": " + HOSTRESULTTEXT(code);
    if (g_verbose) message += " (" + std::to_string(code) + ")";
    throw CommandError(message);
}

void fail(const std::string& message) {
    throw CommandError(message);
}

void fail(const std::string& file, int32_t code, int system_error) {
    const bool file_operation = code == POD_ERR_OPEN || code == POD_ERR_SEEK ||
                                code == POD_ERR_READ || code == POD_ERR_WRITE;
    if (!file_operation || system_error == 0) fail(file, code);
    std::string message = file + ": " + system_reason(system_error);
    if (g_verbose)
        message += " (" + std::to_string(code) + ", errno " + std::to_string(system_error) + ")";
    throw CommandError(message);
}

void fail_usage(const std::string& message) {
    throw UsageError(message);
}

std::string system_reason(int error) {
    return hostkit::system_reason(error);
}

void fail_system(const std::string& file, int error) {
    std::string message = file + ": " + system_reason(error);
    if (g_verbose) message += " (errno " + std::to_string(error) + ")";
    throw CommandError(message);
}

namespace {

// Opens the archive as the library will, to say in the system's words why it cannot be read.
void check_readable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail_system(path, errno);
    struct stat file {};
    const bool is_folder = fstat(fd, &file) == 0 && S_ISDIR(file.st_mode);
    close(fd);
    if (is_folder) fail_system(path, EISDIR);
}

}  // namespace

Archive open_archive(const std::string& path) {
    Archive archive;
    archive.path = path;
    check_path_length(path);
    check_readable(path);
    const int16_t count = PODINITDIR(path.c_str());
    // A file that opens but whose header or directory do not hold is no archive of this kind.
    if (count == POD_ERR_INVALID || count == POD_ERR_READ) {
        fail(path + ": not a POD archive" +
             (g_verbose ? " (" + std::to_string(count) + ")" : std::string()));
    }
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

void check_entry_place(const Archive& archive, const EntryInfo& entry) {
    if (entry.offset < 0 || entry.size < 0 || entry.size > POD_MAX_TRANSFER ||
        entry.offset > POD_MAX_OFFSET) {
        fail(entry.name + ": damaged directory entry (" + std::to_string(entry.size) +
             " bytes at " + std::to_string(entry.offset) + ")");
    }
    const int64_t length = FILEGETSIZE(archive.path.c_str());
    if (length >= 0 && static_cast<int64_t>(entry.offset) + entry.size > length) {
        const int64_t held = std::clamp<int64_t>(length - entry.offset, 0, entry.size);
        fail(entry.name + ": incomplete: the archive holds " + std::to_string(held) + " of its " +
             std::to_string(entry.size) + " bytes");
    }
}

void copy_entry(const Archive& archive, const EntryInfo& entry, Output& out) {
    constexpr int32_t kPiece = 1 << 20;
    std::vector<uint8_t> piece(static_cast<size_t>(std::clamp(entry.size, 0, kPiece)));
    for (int32_t done = 0; done < entry.size;) {
        const int32_t want = std::min(kPiece, entry.size - done);
        errno = 0;
        const int32_t got =
            FILEREADSTRING(piece.data(), entry.offset + done, want, archive.path.c_str());
        if (got < 0) fail(archive.path, got, errno);
        if (got < want) fail(entry.name + ": incomplete: the archive ends inside its data");
        out.write(piece.data(), static_cast<size_t>(got));
        done += got;
    }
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
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        fail(path + ": exists already (use --force to overwrite it)");
    }
}

void check_path_length(const std::string& path) {
    if (path.size() > 255) fail(path.substr(0, 40) + "...: path longer than 255 characters");
}

}  // namespace podcli
