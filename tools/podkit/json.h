// JSON output of the tool's --json modes (ls, verify, ...): one spelling of strings for all.
#pragma once

#include <string>

namespace podcli {

// A JSON string; bytes outside printable ASCII are escaped as the code page's byte values, so
// that the output is plain ASCII whatever the names hold.
std::string json_string(const std::string& text);

}  // namespace podcli
