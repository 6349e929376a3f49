// Shared pieces of the podkit command-line tool: errors, the loaded archive and entry lookup.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace podcli {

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

// "FILE: text of the result code", with " (code)" under --verbose.
[[noreturn]] void fail(const std::string& file, int32_t code);
[[noreturn]] void fail(const std::string& message);
// The same for a failed file operation of the library: the system's reason when the system
// gave one (system_error, errno right after the call), else the result's text.
[[noreturn]] void fail(const std::string& file, int32_t code, int system_error);
[[noreturn]] void fail_usage(const std::string& message);

// The system's own reason for an errno value, e.g. "no space left on device": the one place
// where the system's errors become words.
std::string system_reason(int error);

// "FILE: the system's reason".
[[noreturn]] void fail_system(const std::string& file, int error);

// The text as it may reach a terminal: control bytes, and bytes that are not valid UTF-8 (a
// code page's letters), written as \xNN; every name and comment read from an archive is shown
// through it.
std::string printable(const std::string& text);

struct EntryInfo {
    int16_t index;
    int32_t offset;
    int32_t size;
    std::string name;  // the full 32-byte name as stored
};

struct Archive {
    std::string path;
    std::string comment;
    std::vector<EntryInfo> entries;
};

// Loads the archive's directory (it stays loaded for the rest of the command) and reads every
// entry's full name.
Archive open_archive(const std::string& path);

// Finds an entry by "@12", "12" or its full name (letter case ignored, '/' for '\').
int16_t find_entry(const Archive& archive, const std::string& which);

// Refuses to overwrite an existing file unless forced.
void check_overwrite(const std::string& path, bool force);

// Refuses a path longer than the library keeps (255 characters): cut, it would name another file.
void check_path_length(const std::string& path);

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

}  // namespace podcli
