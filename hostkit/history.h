// An entry's replacements as hosts tell them: the chain of backup records that restore steps
// back through (pod::walk_chain), newest first.
#pragma once

#include <cstdint>
#include <string>

#include "pod/survey.h"

namespace hostkit {

// The archive time a record kept, as "2024-01-02 03:04:05 UTC" (any 32-bit time, also before
// 1970).
std::string utc_text(int32_t time);

// Whether the chain has anything to tell: a replacement, or a record of another entry in front
// of the data. A damaged record alone is no record to restore: the data count as the first.
bool has_history(const pod::Chain& chain);

// Why restore stops before the entry's first data, or empty when it does not.
std::string history_problem(const pod::Chain& chain);

}  // namespace hostkit
