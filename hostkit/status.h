// The outcome of a host-kit call: a result code of podkit.h (1 or more for success, a
// POD_ERR_ code for failure), the system's reason when a system call refused (errno; 0 when
// none did), and one line of text that says what went wrong, without the file's name (the
// host puts that in front).
#pragma once

#include <cstdint>
#include <string>

namespace hostkit {

struct Status {
    int32_t code = 1;
    int system_error = 0;
    std::string text;

    bool ok() const { return code > 0; }

    // A failure with its code and text; `system_error` the errno behind it, if any.
    static Status failure(int32_t code, std::string text, int system_error = 0) {
        return Status{code, system_error, std::move(text)};
    }
};

}  // namespace hostkit
