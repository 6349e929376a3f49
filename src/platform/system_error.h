// The system's reason for a failed platform call, kept for HOSTLASTSYSTEMERROR: errno on
// Linux, GetLastError() on Windows, as the system call that failed left it. A platform
// operation whose system call fails keeps it; an injected fault (HOSTSETFAULT) keeps none.
// Every export clears it first, so that after an export it names what made that export fail,
// or is 0.
#pragma once

#include <cstdint>

namespace platform {

// Keeps the reason the system gave the call that failed just now (the back end's own).
void NoteSystemError();

int32_t LastSystemError();
void SetSystemError(int32_t error);

inline void ClearSystemError() {
    SetSystemError(0);
}

}  // namespace platform
