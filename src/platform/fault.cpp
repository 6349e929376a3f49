/*
 * Keeps a countdown for each platform operation to decide which call is to fail. HOSTSETFAULT sets
 * it, fault_hit() uses it up, and the query functions only read it. The fatal flag applies to all
 * operations alike.
 */
#include "platform/fault.h"

#include <unistd.h>

#include "frame/frame.h"
#include "podkit/host.h"

namespace platform {
namespace {

constexpr int kOperations = 16;

// Calls still to succeed before the armed one fails; -1 when nothing is armed.
int32_t g_pending[kOperations + 1] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1};
bool g_fatal = false;

}  // namespace

bool fault_hit(Fault operation) {
    int32_t& pending = g_pending[static_cast<int>(operation)];
    if (pending < 0) return false;
    if (pending == 0) {
        // Disarming makes the fault fire once: armed with 2, two calls pass, the third fails, the
        // fourth passes.
        pending = -1;
        // _exit skips exit handlers and stdio flushing, so buffered data is lost as in a kill.
        if (g_fatal) _exit(kFaultExitStatus);
        return true;
    }
    --pending;
    return false;
}

bool fault_armed(Fault operation) {
    return g_pending[static_cast<int>(operation)] >= 0;
}

bool any_fault_armed() {
    for (const int32_t pending : g_pending) {
        if (pending >= 0) return true;
    }
    return false;
}

void fault_set_fatal(bool fatal) {
    g_fatal = fatal;
}

}  // namespace platform

PODKIT_EXPORT int16_t HOSTSETFAULT(int16_t operation, int32_t after) {
    if (operation < 1 || operation > platform::kOperations) return 0;
    platform::g_pending[operation] = after < 0 ? -1 : after;
    return 1;
}
