/*
 * Holds one error code for the whole process; each store replaces the last.
 */
#include "platform/system_error.h"

#include "frame/frame.h"
#include "podkit/host.h"

namespace platform {
namespace {

int32_t g_system_error = 0;

}  // namespace

int32_t LastSystemError() {
    return g_system_error;
}

void SetSystemError(int32_t error) {
    g_system_error = error;
}

}  // namespace platform

// Clearing the code first here would make this return 0.
PODKIT_EXPORT int32_t HOSTLASTSYSTEMERROR(void) {
    return platform::LastSystemError();
}
