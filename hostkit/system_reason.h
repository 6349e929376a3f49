// The system's reason for a failed call (an errno value) as words inside a message: "no such
// file or directory". The one place where hostkit and the tool turn the system's errors into
// text.
#pragma once

#include <cstdint>
#include <string>

namespace hostkit {

std::string system_reason(int error);

// The same for the library's HOSTLASTSYSTEMERROR(): errno on Linux, a GetLastError() value on
// Windows (worded by FormatMessage there).
std::string library_reason(int32_t error);

}  // namespace hostkit
