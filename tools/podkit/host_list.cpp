/*
 * Owns one list box handle from construction to destruction and reads its rows by sending list box
 * messages. Negative replies become an empty text, while count and data pass the reply on
 * unchanged.
 */
#include "host_list.h"

#include <algorithm>

#include "cli.h"
#include "podkit/host.h"

namespace podcli {

HostList::HostList(bool sorted) : handle_(HOSTLISTCREATE(sorted ? 1 : 0)) {
    if (handle_ == 0) fail("no list box can be made");
}

HostList::~HostList() {
    HOSTLISTDESTROY(handle_);
}

intptr_t HostList::count() const {
    return HOSTSENDMESSAGE(handle_, LB_GETCOUNT, 0, 0);
}

std::string HostList::text(intptr_t row) const {
    const intptr_t length = HOSTSENDMESSAGE(handle_, LB_GETTEXTLEN, row, 0);
    if (length < 0) return {};
    std::string text(static_cast<size_t>(length), '\0');  // and its terminating zero
    const intptr_t got =
        HOSTSENDMESSAGE(handle_, LB_GETTEXT, row, reinterpret_cast<intptr_t>(text.data()));
    if (got < 0) return {};
    // The text may be shorter than the length announced; min keeps resize from ever growing it.
    text.resize(std::min(static_cast<size_t>(got), text.size()));
    return text;
}

intptr_t HostList::data(intptr_t row) const {
    return HOSTSENDMESSAGE(handle_, LB_GETITEMDATA, row, 0);
}

}  // namespace podcli
