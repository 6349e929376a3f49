/*
 * Wraps host objects so that scope exit is their only cleanup: each constructor makes one object,
 * or takes the lock, and the destructor gives back just what was obtained. HostList turns its
 * calls into list box messages sent to its handle. Copying is deleted, so no two wrappers release
 * the same handle.
 */
#include "hostkit/host_objects.h"

#include <algorithm>

#include "podkit/host.h"

namespace hostkit {

HostList::HostList(bool sorted) : handle_(HOSTLISTCREATE(sorted ? 1 : 0)) {}

HostList::~HostList() {
    if (handle_ != 0) HOSTLISTDESTROY(handle_);
}

intptr_t HostList::count() const {
    if (handle_ == 0) return 0;
    const intptr_t count = HOSTSENDMESSAGE(handle_, LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : count;
}

std::string HostList::text(intptr_t row) const {
    const intptr_t length = HOSTSENDMESSAGE(handle_, LB_GETTEXTLEN, row, 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length), '\0');  // and its terminating zero
    // LB_GETTEXT writes the characters and a closing zero. For a length of 5 that is six bytes,
    // and the sixth lands on the string's own terminator.
    const intptr_t got =
        HOSTSENDMESSAGE(handle_, LB_GETTEXT, row, reinterpret_cast<intptr_t>(text.data()));
    if (got < 0) return {};
    text.resize(std::min(static_cast<size_t>(got), text.size()));
    return text;
}

intptr_t HostList::data(intptr_t row) const {
    return HOSTSENDMESSAGE(handle_, LB_GETITEMDATA, row, 0);
}

void HostList::reset() {
    HOSTSENDMESSAGE(handle_, LB_RESETCONTENT, 0, 0);
}

bool HostList::append(std::string_view text) {
    // A string_view need not end in a zero, which the message's C string needs.
    const std::string terminated(text);
    return HOSTSENDMESSAGE(handle_, LB_INSERTSTRING, -1,
                           reinterpret_cast<intptr_t>(terminated.c_str())) >= 0;
}

// The range is tested before the narrowing cast, since 65537 would wrap to 1 as an int16_t. width_
// and height_ keep the requested size even when no dc is made.
HostDc::HostDc(int width, int height)
    : handle_(width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX
                  ? HOSTDCCREATE(static_cast<int16_t>(width), static_cast<int16_t>(height))
                  : 0),
      width_(width),
      height_(height) {}

HostDc::~HostDc() {
    if (handle_ != 0) HOSTDCDESTROY(handle_);
}

const uint32_t* HostDc::bits() const {
    return handle_ != 0 ? HOSTDCGETBITS(handle_) : nullptr;
}

HostBlock::HostBlock(int32_t size) : handle_(HOSTMEMALLOC(size)) {}

HostBlock::~HostBlock() {
    if (handle_ != 0) HOSTMEMFREE(handle_);
}

ArchiveLock::ArchiveLock(bool exclusive) : result_(HOSTARCHIVELOCK(exclusive ? 1 : 0)) {}

ArchiveLock::~ArchiveLock() {
    if (held()) HOSTARCHIVEUNLOCK();
}

}  // namespace hostkit
