// The platform profile: an INI file of sections and keys that the host's user keeps. Its path
// is PODKIT_PROFILE, else $XDG_CONFIG_HOME/podkit/profile.ini, else
// ~/.config/podkit/profile.ini; it is read afresh at every call.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Reads the value of key in section into buffer (at most size - 1 characters, NUL-terminated)
// and returns the number of characters placed; fallback takes the value's place when the
// profile, the section or the key is missing. Section and key names compare without regard to
// letter case, surrounding blanks are trimmed, and a value in double quotes is taken verbatim
// without them; the first of several keys of one name counts.
int32_t ReadProfileString(const char* section, const char* key, const char* fallback, char* buffer,
                          int32_t size);

}  // namespace platform
