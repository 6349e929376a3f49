// The shell: opens a file in a working directory, running it when it is a program. Nothing is
// ever handed to a command interpreter.
#pragma once

#include <cstdint>

namespace platform {

// Results of ShellOpen: 32 or more when the request was carried out, a code below 32 when
// not.
constexpr uint16_t kShellStarted = 33;
constexpr uint16_t kShellFailed = 0;        // the system refused for another reason
constexpr uint16_t kShellFileNotFound = 2;  // no such file (also an empty name)
constexpr uint16_t kShellPathNotFound = 3;  // the working directory does not exist
constexpr uint16_t kShellAccessDenied = 5;
constexpr uint16_t kShellOutOfMemory = 8;  // memory or processes cannot be had
constexpr uint16_t kShellBadFormat = 11;   // the system cannot start the program
constexpr uint16_t kShellNoOpener = 31;    // the opener program cannot be found

// How a name without a slash is looked up.
enum class ShellLookup {
    directory_first,    // a file of that name in the directory when it exists there, else PATH
    search_path_first,  // a program of that name in PATH, else a file in the directory
};

// Opens file in directory (null or empty: the current one) without waiting.
//
// A name without a slash is looked up as `lookup` says; any other relative path is taken
// relative to the directory. An executable regular file is a program: it is started directly
// with the parameters (null: none) split into words, blanks separating them and double quotes
// grouping them, and nothing expanded. Anything else is handed, as one argument, to the opener
// named by PODKIT_OPENER (split into words the same way; default xdg-open); parameters are then
// not used. Either is started in the directory, with default signal handling, and leaves no
// child process behind.
uint16_t ShellOpen(const char* file, const char* parameters, const char* directory,
                   ShellLookup lookup);

}  // namespace platform
