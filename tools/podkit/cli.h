// Shared pieces of the podkit command-line tool: errors, the loaded archive and entry lookup.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostkit/archive.h"
#include "hostkit/entry_lookup.h"
#include "hostkit/names.h"
#include "hostkit/status.h"
#include "hostkit/wave.h"

// CLI11 itself only where commands are defined: every file that includes it builds CLI11's
// global validators anew at each start.
namespace CLI {
class App;
}  // namespace CLI

namespace podcli {

// The host kit's rules for names and sounds, as the commands call them.
using hostkit::printable;
using hostkit::safe_parts;
using hostkit::wave_seconds;

// What --version and the manual page say.
constexpr const char* kVersion = "podkit 0.1.0";

// Exit statuses: 0 success, 1 the operation failed, 2 the command line is wrong.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;  // stopped by Ctrl-C (128 + SIGINT)

// A failure that ends the command with one line on stderr.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that asks for something impossible: one line on stderr, exit status 2.
struct UsageError : CommandError {
    using CommandError::CommandError;
};

// The user stopped the command with Ctrl-C; it cleaned up and ends with one line on stderr.
struct Interrupted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Set by --verbose: messages also give the library's result codes.
extern bool g_verbose;

// Set by -q/--quiet: commands print no progress and no notes, only what was asked for and
// errors.
extern bool g_quiet;

// Where notes go ("wrote x.png", "palette: ..."): standard output, or nowhere under --quiet.
std::ostream& notes();

// Gives the command the -q/--quiet flag.
void add_quiet_flag(CLI::App* command);

// "FILE: text of the result code", with " (code)" under --verbose.
[[noreturn]] void fail(const std::string& file, int32_t code);
[[noreturn]] void fail(const std::string& message);
// The same for a failed file operation of the library: the system's reason when the system
// gave one (system_error, errno right after the call), else the result's text.
[[noreturn]] void fail(const std::string& file, int32_t code, int system_error);
// The same for an export that just failed: the system's reason the library kept
// (HOSTLASTSYSTEMERROR), e.g. "no space left on device" for a change that met a full disk.
[[noreturn]] void fail_export(const std::string& file, int32_t code);
[[noreturn]] void fail_usage(const std::string& message);
// "FILE: the kit's text", with " (code)" or " (code, errno N)" under --verbose.
[[noreturn]] void fail(const std::string& file, const hostkit::Status& status);

// The system's own reason for an errno value, e.g. "no space left on device": the one place
// where the system's errors become words.
std::string system_reason(int error);

// "FILE: the system's reason".
[[noreturn]] void fail_system(const std::string& file, int error);

// What messages call the standard output stream.
constexpr const char* kStandardOutput = "standard output";

// Sends std::cout through stdout's buffer in a way that keeps the system's reason of a failed
// write for finish_standard_output; called once, first thing.
void watch_standard_output();

// Writes text to standard output through its buffer (as std::cout does); fails naming
// standard output with the system's reason when the system refuses the bytes. For the large
// results, so that a full disk or a closed pipe ends the command where it happens.
void print(std::string_view text);

// Flushes standard output now (a note the user should see at once); a failure is told at the
// end.
void flush_standard_output();

// Flushes standard output as the program ends. A write that failed on the way (a full disk, a
// closed pipe or descriptor) is told on stderr, once, and turns a success into a failure: a
// result that did not arrive is no success.
int finish_standard_output(int status);

// index, offset, size and the full stored name of one entry.
using EntryInfo = hostkit::Entry;

// The archive a command works on: the host kit's Archive, and its path, comment and entries
// as the commands read them.
struct Archive {
    explicit Archive(std::unique_ptr<hostkit::Archive> opened)
        : kit(std::move(opened)),
          path(kit->path()),
          comment(kit->comment()),
          entries(kit->entries()) {}

    std::unique_ptr<hostkit::Archive> kit;
    const std::string& path;
    const std::string& comment;
    const std::vector<EntryInfo>& entries;
};

// What a command does to the archive: it holds the archive's lock for its whole run, shared
// to read, exclusive to change.
using hostkit::Access;

// Opens the archive with the host kit, loads the library's directory and locks the archive
// (both stay for the rest of the command); the header and every entry's full name are
// confirmed under the lock, and a change that slipped in before it is met by loading again.

Archive open_archive(const std::string& path, Access access = Access::read);

// The bytes behind the end of the archive's data (the directory and every entry's data): a
// trailer that some programs append. A replacement writes over them, and no restore brings them
// back.
int64_t trailer_length(const Archive& archive);

// What an unfinished replacement left behind the end of data, if that is what is there (the
// survey's rule).
pod::Unfinished unfinished_left(const Archive& archive);

// Refuses a change of an archive with a trailer, unless forced. What an unfinished replacement
// left is no trailer: the change reclaims it, and says so.
void check_trailer(const Archive& archive, bool force);

// Fails when the entry's place is damaged (a negative offset or size, more than one transfer
// moves, a start beyond where transfers reach) or the archive ends inside its data: checked
// before anything is allocated for its bytes.
void check_entry_place(const Archive& archive, const EntryInfo& entry);

class Output;

// Copies the entry's bytes from the archive's open file into the output (inside the system
// where it can), all of them wherever in the archive they lie (check_entry_place first). The
// bytes are the archive's as the command found it only once check_unchanged passes after them.
void copy_entry(const Archive& archive, const EntryInfo& entry, Output& out);

// Fails when another program changed the archive since it was read: bytes copied straight from
// its file since then may be another entry's.
void check_unchanged(const Archive& archive);

// Appends the number right-aligned in `width` columns, as printf's %*ld does.
void append_right(std::string& text, long value, size_t width);

// Appends the line that info and ls --long give an entry: index, offset and size right-aligned
// in 5, 10 and 10 columns, two spaces, the name shown printable. Lines are made in memory and
// written together: printf's formatting was a tenth of ls --long and info on 1024 entries.
void append_entry_row(std::string& text, const EntryInfo& entry);

// Finds an entry by "@12", "12", its full name (letter case ignored, '/' for '\'), its bare
// file name when only one entry has it, or a pattern that matches one entry (hostkit).
int16_t find_entry(const Archive& archive, const std::string& which);

// Every entry the words name, patterns included, in order and each once (hostkit).
std::vector<int16_t> find_entries(const Archive& archive, const std::vector<std::string>& words);

// Refuses to overwrite an existing file unless forced.
void check_overwrite(const std::string& path, bool force);

// Refuses a path longer than the library keeps (255 characters): cut, it would name another file.
void check_path_length(const std::string& path);

// Only the command being run is defined in full, with its options and its action: the others
// are listed by name and description alone, which is all that the program's help and a wrong
// command line show, at a fraction of the start-up time. define_only(name) narrows defines()
// from every command (the default) to that one. Each add function adds its command with
// add_command and returns right away when it does not define it.
void define_only(const std::string& name);
bool defines(const CLI::App& command);
CLI::App* add_command(CLI::App& app, const std::string& name, const std::string& description);

// Command registration, one function per command file.
void add_demo_command(CLI::App& app);
void add_pack_command(CLI::App& app);
void add_info_command(CLI::App& app);
void add_ls_command(CLI::App& app);
void add_text_command(CLI::App& app);
void add_play_command(CLI::App& app);
void add_open_command(CLI::App& app);
void add_extract_command(CLI::App& app);
void add_replace_command(CLI::App& app);
void add_restore_command(CLI::App& app);
void add_history_command(CLI::App& app);
void add_pic_command(CLI::App& app);
void add_import_command(CLI::App& app);
void add_sheet_command(CLI::App& app);
void add_cat_command(CLI::App& app);
void add_completion_command(CLI::App& app);  // last: it describes the others
void add_verify_command(CLI::App& app);
void add_rebuild_commands(CLI::App& app);  // rebuild, add, remove, rename
void add_mount_commands(CLI::App& app);    // mount, umount: where libfuse3 is (Linux)

}  // namespace podcli
