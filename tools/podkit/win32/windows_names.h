// Windows: names the file system would read as something else, and Win32 errors as messages.
#pragma once

#include <windows.h>

#include <string>

namespace podcli {

// Why Windows would not keep the folder or file name as it is (a device such as CON or
// NUL.TXT, a ':' that names a stream, one of <>"|?*, a trailing dot or blank that it drops), or
// null when it would.
const char* name_problem(const std::string& part);

// The name changed as little as needed for Windows to keep it: '_' for each character it does
// not allow, after a trailing dot or blank, before a device name.
std::string kept_name(std::string part);

// "PATH: the reason" for a failed Win32 call about path, in the system's words where errno has
// them, else "PATH: what (Windows error N)".
[[noreturn]] void fail_windows(const std::string& path, DWORD error, const std::string& what);

}  // namespace podcli
