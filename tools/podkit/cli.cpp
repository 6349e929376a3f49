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

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {

bool g_verbose = false;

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
    std::string reason = std::strerror(error);
    // The C library's texts start with a capital; inside a line they read better without.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

void fail_system(const std::string& file, int error) {
    std::string message = file + ": " + system_reason(error);
    if (g_verbose) message += " (errno " + std::to_string(error) + ")";
    throw CommandError(message);
}

namespace {

// The length of the UTF-8 sequence at text[at] of a character that may be shown: 0 for a byte
// that starts no valid sequence, or one of a control character (C0, DEL, C1).
size_t shown_sequence(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7F) return 1;
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F) return 0;  // the C1 controls: a terminal obeys them, too
    return length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = shown_sequence(text, at);
        if (length > 0) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(text[at]));
        out += escaped;
        ++at;
    }
    return out;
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
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        fail(path + ": exists already (use --force to overwrite it)");
    }
}

void check_path_length(const std::string& path) {
    if (path.size() > 255) fail(path.substr(0, 40) + "...: path longer than 255 characters");
}

}  // namespace podcli
