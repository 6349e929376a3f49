/*
 * Copies errno at once, before a later call can overwrite it.
 */
#include "platform/system_error.h"

#include <cerrno>

namespace platform {

void NoteSystemError() {
    SetSystemError(errno);
}

}  // namespace platform
