/*
 * Backs the commands with one way to report errors, write to standard output and reach an
 * archive's entries. Failures become exceptions: the fail functions build one line of text and
 * throw, so code after a failed check does not run. Output reaches stdout's buffer through
 * std::cout or print(), and both record the system's first error in shared state that
 * finish_standard_output turns into a message and an exit status. The archive helpers pass work to
 * the host kit and turn its results into those same exceptions. define_only must run before the
 * commands are added, since add_command consults what it set.
 */
#include "cli.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>

#include "hostkit/system_reason.h"
#include "output.h"

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace podcli {

bool g_verbose = false;
bool g_quiet = false;

// The choice is made at each call, so a reference kept from before the command line is parsed
// would miss --quiet.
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

// A command that fails this test is a ListedCommand, so the add functions return before giving it
// options or a callback.
bool defines(const CLI::App& command) {
    return g_define_every_command || command.get_name() == g_defined_command;
}

namespace {

// A command only listed: nothing is ever parsed into it, so it goes without the help flags and
// the settings that a subcommand takes over from the program.
class ListedCommand : public CLI::App {
public:
    // The null parent is what keeps the program's settings from being inherited; the base
    // constructor is protected, hence the derived class.
    ListedCommand(const std::string& name, const std::string& description)
        : CLI::App(description, name, nullptr) {}
};

}  // namespace

// Both branches hand ownership to the program, so the returned pointer is valid for as long as app
// lives.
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
    fail(file, hostkit::library_status(code, system_error));
}

void fail_export(const std::string& file, int32_t code) {
    fail(file, hostkit::export_status(code));
}

void fail_usage(const std::string& message) {
    throw UsageError(message);
}

// With text "no space left on device", code -5 and errno 28, --verbose gives "FILE: no space left
// on device (-5, errno 28)"; a system_error of 0 leaves out the errno part.
void fail(const std::string& file, const hostkit::Status& status) {
    std::string message = file + ": " + status.text;
    if (g_verbose) {
        message += " (" + std::to_string(status.code);
        if (status.system_error != 0) message += ", errno " + std::to_string(status.system_error);
        message += ")";
    }
    throw CommandError(message);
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

// Keeps the first error, as later ones may only follow from it. An errno of 0 is stored as EIO,
// because 0 in g_output_error means that nothing has failed.
void note_output_error(int error) {
    if (g_output_error == 0) g_output_error = error != 0 ? error : EIO;
}

// std::cout straight into stdout's buffer, as the synchronised stream does, but keeping the
// system's reason when a write fails: by the end of the program it is gone.
class StandardOutputBuffer : public std::streambuf {
protected:
    // The buffer never sets up a put area, so each single character written to std::cout arrives
    // here. A call with eof carries no character and reports success.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        // Cleared first, so that a value left by an earlier call is not taken for the reason of
        // this write.
        errno = 0;
        if (std::fputc(c, stdout) != EOF) return c;
        note_output_error(errno);
        return traits_type::eof();
    }
    // A short count makes std::cout set its badbit, which finish_standard_output looks at.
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
    // Set before the throw: the exception already carries the message, and finish_standard_output
    // must not tell it a second time.
    g_output_failure_told = true;
    fail_system(kStandardOutput, g_output_error);
}

void flush_standard_output() {
    errno = 0;
    if (std::fflush(stdout) != 0) note_output_error(errno);
}

// The flush comes first because a full disk may show only when the buffered bytes leave. The error
// flags of stdout and std::cout stay set, so an early failure still counts here. A status of 0
// becomes 1, while one such as 2 is kept.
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

Archive open_archive(const std::string& path, Access access) {
    check_path_length(path);
    auto kit = std::make_unique<hostkit::Archive>();
    const hostkit::Status opened = kit->open_locked(path, access);
    if (!opened.ok()) fail(path, opened);
    // The path, comment and entries of the result are references into the kit's object; moving the
    // unique_ptr leaves that object where it is, so they stay valid.
    return Archive(std::move(kit));
}

int64_t trailer_length(const Archive& archive) {
    return archive.kit->trailer_length();
}

pod::Unfinished unfinished_left(const Archive& archive) {
    return archive.kit->unfinished();
}

void check_trailer(const Archive& archive, bool force) {
    const int64_t trailer = trailer_length(archive);
    if (trailer == 0) return;
    // What a killed change left is no one's: this change takes its place.
    const pod::Unfinished unfinished = unfinished_left(archive);
    // Tested before force, so the reclaiming note appears with or without --force.
    if (unfinished.found) {
        notes() << "reclaiming the " << unfinished.count << " bytes an unfinished replacement of "
                << printable(archive.entries.at(static_cast<size_t>(unfinished.entry)).name)
                << " left\n";
        return;
    }
    if (force) return;
    fail(archive.path + ": " + std::to_string(trailer) +
         " bytes behind the end of its data (a trailer another program added) would be lost "
         "for good by this change; --force changes it all the same");
}

void check_entry_place(const Archive& archive, const EntryInfo& entry) {
    // Nothing read: the kit's checks of the entry's place and of the archive's length.
    size_t got = 0;
    uint8_t none = 0;
    const hostkit::Status checked = archive.kit->read(entry.index, entry.size, &none, 0, got);
    if (!checked.ok()) fail(entry.name, checked);
    const int64_t length = archive.kit->file().size();
    // Added in 64 bits, so a large offset and size cannot wrap around. With offset 1000, size 500
    // and a length of 1200, held is 200; with a length of 900 the difference is -100 and held is
    // 0.
    if (static_cast<int64_t>(entry.offset) + entry.size > length) {
        const int64_t held = std::clamp<int64_t>(length - entry.offset, 0, entry.size);
        fail(entry.name + ": incomplete: the archive holds " + std::to_string(held) + " of its " +
             std::to_string(entry.size) + " bytes");
    }
}

void copy_entry(const Archive& archive, const EntryInfo& entry, Output& out) {
    // A short copy is known only after its bytes have gone to out, so the caller must drop that
    // output when this throws.
    if (out.copy_from(archive.kit->file(), entry.offset, entry.size) < entry.size) {
        fail(entry.name + ": incomplete: the archive ends inside its data");
    }
}

void check_unchanged(const Archive& archive) {
    const hostkit::Status current = archive.kit->check_current();
    if (!current.ok()) fail(archive.path, current);
}

void append_right(std::string& text, long value, size_t width) {
    // A 64-bit long needs at most 20 characters with its sign, so the conversion always fits.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    // 42 in width 5 gets three spaces; a number wider than the column is written whole and pushes
    // the rest of the row along.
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
    // A negative index means that no single entry was found, and lookup.error then says why.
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
    // symlink_status looks at the link itself, so even a link whose target is gone counts as
    // existing. The error_code form keeps a failed look from throwing.
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        fail(path + ": exists already (use --force to overwrite it)");
    }
}

void check_path_length(const std::string& path) {
    // Exactly 255 bytes still pass. The message shows only the first 40, to stay readable.
    if (path.size() > 255) fail(path.substr(0, 40) + "...: path longer than 255 characters");
}

}  // namespace podcli
