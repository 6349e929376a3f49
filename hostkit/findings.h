// Words for what the archive survey finds: verify prints them, restore and history use the
// same words for a damaged backup chain.
#pragma once

#include <string>

#include "pod/survey.h"

namespace hostkit {

// Why a backup chain cannot be undone to its first data, or empty when it can.
std::string chain_problem(const pod::Chain& chain);

// A short name for the kind of finding, for --json: "head", "outside", "in-head", "beyond",
// "overlap", "chain", "trailer", "name-twin".
const char* finding_kind(pod::FindingKind kind);

// One line (without the archive's name) that says what was found; names shown printable.
std::string finding_text(const pod::Survey& survey, const pod::Finding& finding);

// One line (without the archive's name) on what an unfinished replacement left, when the
// survey found one; empty otherwise.
std::string unfinished_text(const pod::Survey& survey);

}  // namespace hostkit
