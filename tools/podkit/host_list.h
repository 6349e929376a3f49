// A list box of the tool's own, made through the host API and destroyed on every way out.
#pragma once

#include <cstdint>
#include <string>

#include "podkit/podkit.h"

namespace podcli {

class HostList {
public:
    explicit HostList(bool sorted);  // fails the command when no list box can be made
    ~HostList();
    HostList(const HostList&) = delete;
    HostList& operator=(const HostList&) = delete;

    podkit_handle handle() const { return handle_; }
    intptr_t count() const;
    std::string text(intptr_t row) const;  // empty for a row it does not hold
    intptr_t data(intptr_t row) const;     // LB_ERR for a row it does not hold

private:
    podkit_handle handle_;
};

}  // namespace podcli
