// The profile through the platform's own profile calls: the file PODKIT_PROFILE names when it
// is set (GetPrivateProfileStringA), else the user's win.ini (GetProfileStringA, which the
// system may keep in the registry). Both compare section and key names without regard to case,
// trim blanks and take a value out of its double quotes, as the contract asks.
#include "platform/profile.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

int32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          int32_t size) {
    if (!buffer || size <= 0) return 0;
    const char* file = std::getenv("PODKIT_PROFILE");
    const DWORD room = static_cast<DWORD>(size);
    const DWORD count = file && *file
                            ? ::GetPrivateProfileStringA(section, key, fallback, buffer, room, file)
                            : ::GetProfileStringA(section, key, fallback, buffer, room);
    return static_cast<int32_t>(count);
}

}  // namespace platform
