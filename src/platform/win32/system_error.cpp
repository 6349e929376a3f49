/*
 * Passes the thread's last Win32 error to SetSystemError; call immediately after failure.
 */
#include "platform/system_error.h"

#include <windows.h>

namespace platform {

void NoteSystemError() {
    SetSystemError(static_cast<int32_t>(GetLastError()));
}

}  // namespace platform
