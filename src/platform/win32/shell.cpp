// The shell is the platform's own ShellExecuteA: a program is started with its parameters, any
// other file is opened by the program the system associates with it. Nothing waits for what is
// started, and nothing goes through a command interpreter.
#include "platform/shell.h"

#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

#include <cstring>
#include <string>

namespace platform {
namespace {

bool is_file(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string variable(const char* name) {
    const DWORD needed = ::GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return {};
    std::string value(needed, '\0');
    const DWORD got = ::GetEnvironmentVariableA(name, value.data(), needed);
    value.resize(got < needed ? got : 0);
    return value;
}

// A program of that bare name in a folder of PATH, trying the extensions of PATHEXT when the
// name has none. Empty entries are skipped: the host's current folder is no place to look for
// programs (ShellExecuteA's own search would look there, and in the working folder, first).
bool find_in_path(const char* name, std::string& found) {
    const bool has_extension = std::strchr(name, '.') != nullptr;
    std::string extensions = has_extension ? std::string() : variable("PATHEXT");
    if (!has_extension && extensions.empty()) extensions = ".COM;.EXE;.BAT;.CMD";
    const std::string folders = variable("PATH");
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(';', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) continue;
        if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
        const std::string base = folder + name;
        if (has_extension) {
            if (is_file(base)) {
                found = base;
                return true;
            }
            continue;
        }
        for (size_t at = 0; at <= extensions.size();) {
            size_t stop = extensions.find(';', at);
            if (stop == std::string::npos) stop = extensions.size();
            const std::string candidate = base + extensions.substr(at, stop - at);
            at = stop + 1;
            if (candidate.size() > base.size() && is_file(candidate)) {
                found = candidate;
                return true;
            }
        }
    }
    return false;
}

bool is_bare(const char* name) {
    return std::strpbrk(name, "\\/:") == nullptr;
}

}  // namespace

// A bare name asked for search path first is looked up in PATH here and handed over with its
// folder; otherwise the platform searches by its own rules (the working folder first, then the
// system's folders and PATH), which is the directory first that EXECOPENFILE wants.
uint16_t ShellOpen(const char* file, const char* parameters, const char* directory,
                   ShellLookup lookup) {
    if (!file || !*file) return kShellFileNotFound;
    std::string program;
    try {
        if (lookup == ShellLookup::search_path_first && is_bare(file) &&
            find_in_path(file, program)) {
            file = program.c_str();
        }
    } catch (...) {
        return kShellOutOfMemory;
    }
    const HINSTANCE result =
        ::ShellExecuteA(nullptr, nullptr, file, parameters && *parameters ? parameters : nullptr,
                        directory && *directory ? directory : nullptr, SW_SHOW);
    // The result is a code in a handle's clothing: 32 or more for success.
    const auto code = reinterpret_cast<uintptr_t>(result);
    return code > 32 ? kShellStarted : static_cast<uint16_t>(code);
}

}  // namespace platform
