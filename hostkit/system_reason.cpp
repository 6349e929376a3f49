#include "hostkit/system_reason.h"

#include <cctype>
#include <cstring>

namespace hostkit {

std::string system_reason(int error) {
    std::string reason = std::strerror(error);
    // The C library's texts start with a capital; inside a line they read better without.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

}  // namespace hostkit
