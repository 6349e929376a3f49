// The shell is the platform's own ShellExecuteA: a program is started with its parameters, any
// other file is opened by the program the system associates with it. Nothing waits for what is
// started, and nothing goes through a command interpreter.
#include "platform/shell.h"

#include <windows.h>
// after <windows.h>, which it needs
#include <shellapi.h>

namespace platform {

// The platform searches for a bare name by its own rules (the working directory, then the
// system's folders and PATH), so the lookup order asked for is not used.
uint16_t ShellOpen(const char* file, const char* parameters, const char* directory,
                   ShellLookup /*lookup*/) {
    if (!file || !*file) return kShellFileNotFound;
    const HINSTANCE result =
        ::ShellExecuteA(nullptr, nullptr, file, parameters && *parameters ? parameters : nullptr,
                        directory && *directory ? directory : nullptr, SW_SHOWNORMAL);
    // The result is a code in a handle's clothing: 32 or more for success.
    const auto code = reinterpret_cast<uintptr_t>(result);
    return code > 32 ? kShellStarted : static_cast<uint16_t>(code);
}

}  // namespace platform
