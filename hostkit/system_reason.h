// The system's reason for a failed call (an errno value) as words inside a message: "no such
// file or directory". The one place where hostkit and the tool turn errno into text.
#pragma once

#include <string>

namespace hostkit {

std::string system_reason(int error);

}  // namespace hostkit
