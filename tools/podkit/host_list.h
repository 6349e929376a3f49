// A list box of the tool's own (the host kit's HostList): a list that cannot be made ends the
// command.
#pragma once

#include "hostkit/host_objects.h"

namespace podcli {

class HostList : public hostkit::HostList {
public:
    explicit HostList(bool sorted);
};

}  // namespace podcli
