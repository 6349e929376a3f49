#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "frame/bytes.h"
#include "hostkit/system_reason.h"
#include "input_file.h"
#include "output.h"
#include "pod/format.h"
#include "pod/survey.h"

#ifdef _WIN32
#define O_CLOEXEC _O_NOINHERIT  // descriptors kept from child programs
#endif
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

namespace {

bool g_define_every_command = true;
std::string g_defined_command;

}  // namespace

void define_only(const std::string& name) {
    g_define_every_command = false;
    g_defined_command = name;
}

bool defines(const CLI::App& command) {
    return g_define_every_command || command.get_name() == g_defined_command;
}

namespace {

// A command only listed: nothing is ever parsed into it, so it goes without the help flags and
// the settings that a subcommand takes over from the program.
class ListedCommand : public CLI::App {
public:
    ListedCommand(const std::string& name, const std::string& description)
        : CLI::App(description, name, nullptr) {}
};

}  // namespace

CLI::App* add_command(CLI::App& app, const std::string& name, const std::string& description) {
    if (g_define_every_command || name == g_defined_command) {
        return app.add_subcommand(name, description);
    }
    return app.add_subcommand(std::make_shared<ListedCommand>(name, description));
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

namespace {

std::string system_message(const std::string& file, int error) {
    std::string message = file + ": " + system_reason(error);
    if (g_verbose) message += " (errno " + std::to_string(error) + ")";
    return message;
}

// The system's reason for the first failed write to standard output, and whether it has been
// told.
int g_output_error = 0;
bool g_output_failure_told = false;

}  // namespace

void fail_system(const std::string& file, int error) {
    throw CommandError(system_message(file, error));
}

namespace {

void note_output_error(int error) {
    if (g_output_error == 0) g_output_error = error != 0 ? error : EIO;
}

// std::cout straight into stdout's buffer, as the synchronised stream does, but keeping the
// system's reason when a write fails: by the end of the program it is gone.
class StandardOutputBuffer : public std::streambuf {
protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        errno = 0;
        if (std::fputc(c, stdout) != EOF) return c;
        note_output_error(errno);
        return traits_type::eof();
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        errno = 0;
        const size_t put = std::fwrite(text, 1, static_cast<size_t>(count), stdout);
        if (put < static_cast<size_t>(count)) note_output_error(errno);
        return static_cast<std::streamsize>(put);
    }
    int sync() override {
        errno = 0;
        if (std::fflush(stdout) == 0) return 0;
        note_output_error(errno);
        return -1;
    }
};

}  // namespace

void watch_standard_output() {
    // Never destroyed: std::cout is flushed once more after every static object is gone.
    static StandardOutputBuffer* const buffer = new StandardOutputBuffer;
    std::cout.rdbuf(buffer);
}

void print(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size()) return;
    note_output_error(errno);
    g_output_failure_told = true;
    fail_system(kStandardOutput, g_output_error);
}

void flush_standard_output() {
    errno = 0;
    if (std::fflush(stdout) != 0) note_output_error(errno);
}

int finish_standard_output(int status) {
    flush_standard_output();
    if (!std::ferror(stdout) && !std::cout.bad()) return status;
    if (!g_output_failure_told) {
        g_output_failure_told = true;
        // Only a write past the tool's own paths (none is known) leaves no reason behind.
        const std::string message = g_output_error != 0
                                        ? system_message(kStandardOutput, g_output_error)
                                        : std::string(kStandardOutput) + ": a write failed";
        std::cerr << "podkit: " << message << '\n';
    }
    return status == 0 ? kExitFailure : status;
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

// Opens the archive for writing, to name the system's reason (a read-only file or file
// system) before anything else is read or changed.
void check_writable(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) fail_system(path, errno);
    close(fd);
}

}  // namespace

namespace {

// Reads the header and the directory in one piece and takes each entry's name from it. False
// when the bytes are no longer the loaded directory: another program changed the archive
// between the load and the lock.
bool read_loaded_directory(Archive& archive, int16_t count) {
    using namespace pod;
    const int32_t length = kHeaderSize + kEntrySize * count;
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    errno = 0;
    const int32_t got = FILEREADSTRING(bytes.data(), 0, length, archive.path.c_str());
    if (got < 0) fail(archive.path, got, errno);
    if (got != length || frame::get_le32(bytes.data() + kCountField) != count) return false;
    const char* comment = reinterpret_cast<const char*>(bytes.data() + kCommentField);
    archive.comment.assign(comment, strnlen(comment, kCommentSize));
    archive.entries.clear();
    for (int16_t i = 0; i < count; ++i) {
        EntryInfo entry;
        entry.index = i;
        const int16_t found = PODGETDIRENTRY(&entry.offset, &entry.size, i);
        if (found < 0) fail(archive.path, found);
        const uint8_t* field = bytes.data() + kHeaderSize + kEntrySize * i;
        if (frame::get_le32(field + kEntrySizeField) != entry.size ||
            frame::get_le32(field + kEntryOffsetField) != entry.offset) {
            return false;
        }
        const char* name = reinterpret_cast<const char*>(field + kEntryName);
        entry.name.assign(name, strnlen(name, kEntryNameSize));
        archive.entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace

Archive open_archive(const std::string& path, Access access) {
    Archive archive;
    archive.path = path;
    check_path_length(path);
    check_readable(path);
    if (access == Access::change) check_writable(path);
    // Each new attempt follows a change that another program completed, so some program always
    // gets on; the bound is the one the lock itself waits.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        const int16_t count = PODINITDIR(path.c_str());
        // A file that opens but whose header or directory do not hold is no archive of this kind.
        if (count == POD_ERR_INVALID || count == POD_ERR_READ) {
            fail(path + ": not a POD archive" +
                 (g_verbose ? " (" + std::to_string(count) + ")" : std::string()));
        }
        if (count < 0) fail(path, count);
        // Held for the whole command: exclusive where it changes the archive, shared otherwise.
        const int16_t locked = HOSTARCHIVELOCK(access == Access::change ? 1 : 0);
        if (locked == POD_ERR_CHANGED) {
            fail(path + ": in use by another program (its lock was not released within 10 s)");
        }
        if (locked < 0) fail(path, locked);
        if (read_loaded_directory(archive, count)) return archive;
        PODFREEDIR();  // and with it the lock: load again
        if (std::chrono::steady_clock::now() > give_up) {
            fail(path + ": keeps changing while it is read");
        }
    }
}

int64_t trailer_length(const Archive& archive) {
    // The end of data as the library computes it: where a replacement or a restore cuts.
    std::vector<pod::ArchiveEntry> places;
    for (const EntryInfo& entry : archive.entries)
        places.push_back({entry.name, entry.offset, entry.size});
    const int64_t end = pod::data_end(places);
    const int64_t length = FILEGETSIZE(archive.path.c_str());
    return length > end ? length - end : 0;
}

void check_trailer(const Archive& archive, bool force) {
    const int64_t trailer = trailer_length(archive);
    if (trailer == 0 || force) return;
    fail(archive.path + ": " + std::to_string(trailer) +
         " bytes behind the end of its data (a trailer another program added) would be lost "
         "for good by this change; --force changes it all the same");
}

void check_entry_place(const Archive& archive, const EntryInfo& entry) {
    check_entry_place(entry, FILEGETSIZE(archive.path.c_str()));
}

void check_entry_place(const EntryInfo& entry, int64_t length) {
    if (entry.offset < 0 || entry.size < 0 || entry.size > POD_MAX_TRANSFER ||
        entry.offset > POD_MAX_OFFSET) {
        fail(entry.name + ": damaged directory entry (" + std::to_string(entry.size) +
             " bytes at " + std::to_string(entry.offset) + ")");
    }
    if (length >= 0 && static_cast<int64_t>(entry.offset) + entry.size > length) {
        const int64_t held = std::clamp<int64_t>(length - entry.offset, 0, entry.size);
        fail(entry.name + ": incomplete: the archive holds " + std::to_string(held) + " of its " +
             std::to_string(entry.size) + " bytes");
    }
}

void copy_entry(const InputFile& archive, const EntryInfo& entry, Output& out) {
    if (out.copy_from(archive, entry.offset, entry.size) < entry.size) {
        fail(entry.name + ": incomplete: the archive ends inside its data");
    }
}

void append_right(std::string& text, long value, size_t width) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    if (length < width) text.append(width - length, ' ');
    text.append(digits, length);
}

void append_entry_row(std::string& text, const EntryInfo& entry) {
    append_right(text, entry.index, 5);
    text += ' ';
    append_right(text, entry.offset, 10);
    text += ' ';
    append_right(text, entry.size, 10);
    text += "  ";
    text += printable(entry.name);
    text += '\n';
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
