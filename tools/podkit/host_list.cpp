/*
 * Checks the base list straight after building it, before anything uses it.
 */
#include "host_list.h"

#include "cli.h"

namespace podcli {

HostList::HostList(bool sorted) : hostkit::HostList(sorted) {
    if (!valid()) fail("no list box can be made");
}

}  // namespace podcli
