// The text a host can show for each result code. The table is written by the build from the
// comments of the POD_ERR_ constants in podkit.h (cmake/results.cmake), so that the header and
// these texts cannot disagree.
#include "frame/frame.h"
#include "podkit/host.h"

namespace {

struct ResultText {
    int32_t code;
    const char* text;
};

constexpr ResultText kResults[] = {
#include "result_texts.inc"
};

}  // namespace

PODKIT_EXPORT const char* HOSTRESULTTEXT(int32_t code) {
    for (const ResultText& result : kResults) {
        if (result.code == code) return result.text;
    }
    return "unknown result";
}
