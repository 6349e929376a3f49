/*
 * Words system error numbers for use in the middle of a message, with strerror's text or, for
 * Windows library errors, FormatMessage's.
 */
#include "hostkit/system_reason.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cctype>
#include <cstring>

namespace hostkit {
namespace {

// The system's texts start with a capital; inside a line they read better without.
std::string inside_a_line(std::string reason) {
    // Only a capital followed by a small letter is lowered: "No such file" becomes "no such file",
    // while a text that opens with an acronym stays as it is.
    if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
        std::islower(static_cast<unsigned char>(reason[1]))) {
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    return reason;
}

}  // namespace

std::string system_reason(int error) {
    return inside_a_line(std::strerror(error));
}

std::string library_reason(int32_t error) {
#ifdef _WIN32
    char text[512];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, text, sizeof text, nullptr);
    std::string reason(text, length);
    // Windows ends its texts with a full stop and a line break, which would split the surrounding
    // message.
    while (!reason.empty() &&
           (std::isspace(static_cast<unsigned char>(reason.back())) || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) return "system error " + std::to_string(error);
    return inside_a_line(reason);
#else
    return system_reason(error);
#endif
}

}  // namespace hostkit
