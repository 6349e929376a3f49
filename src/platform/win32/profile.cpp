// The profile through the platform's own profile calls: the file PODKIT_PROFILE names when it
// is set (GetPrivateProfileStringA; a relative name is taken in the current folder), else the
// user's win.ini (GetProfileStringA, which the system may keep in the registry). Both compare
// section and key names without regard to case, trim blanks and take a value out of its double
// quotes, as the contract asks.
#include "platform/profile.h"

#include <windows.h>

#include <cstdlib>

#include "frame/frame.h"

namespace platform {

int32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          int32_t size) {
    if (!buffer || size <= 0) return 0;
    const char* file = std::getenv("PODKIT_PROFILE");
    const DWORD room = static_cast<DWORD>(size);
    if (!file || !*file) {
        return static_cast<int32_t>(::GetProfileStringA(section, key, fallback, buffer, room));
    }
    // GetPrivateProfileStringA looks a name without a folder up in the Windows folder: the
    // profile named is the one in the current folder, as everywhere else.
    char full[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(file, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        return static_cast<int32_t>(frame::copy_bounded(buffer, fallback, size));
    }
    return static_cast<int32_t>(
        ::GetPrivateProfileStringA(section, key, fallback, buffer, room, full));
}

}  // namespace platform
