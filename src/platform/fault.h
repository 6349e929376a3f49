// Fault injection for every platform operation, so that each failure path of the library can
// be reached in tests. HOSTSETFAULT arms one operation; the platform asks fault_hit() before
// doing the real work and fails the call when it answers true.
#pragma once

#include <cstdint>

namespace platform {

enum class Fault : int16_t {
    mem_alloc = 1,
    mem_lock = 2,
    palette_create = 3,
    palette_select = 4,
    device_bitmap = 5,
    file_open = 6,
    file_position = 7,
    file_read = 8,
    file_write = 9,
    list_add = 10,
    file_close = 11,
    file_length = 12,
    file_status = 13,
    file_time = 14,
    file_flush = 15,
    archive_lock = 16,
};

// True when this call of the operation must fail; counts the call otherwise.
bool fault_hit(Fault operation);

// True while a fault of the operation is armed and has not fired yet (for tests that fail the
// 1st, 2nd, ... call until an operation needs no more calls).
bool fault_armed(Fault operation);

// True while a fault of any operation is armed: a caller may then take a way that asks fewer
// operations only while this is false.
bool any_fault_armed();

// Crash tests: while set, a call that an armed fault hits ends the process at once with
// kFaultExitStatus instead of failing, as if the process were killed just before that call.
// Internal, for tests that run the library in a child process; never set by the library.
constexpr int kFaultExitStatus = 86;
void fault_set_fatal(bool fatal);

}  // namespace platform
