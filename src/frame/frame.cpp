#include "frame/frame.h"

#include "platform/system_error.h"
#include "podkit/podkit.h"

namespace frame {

char g_scratch[kScratchSize];

size_t copy_bounded(char* out, const char* text, size_t size) {
    size_t n = 0;
    if (text) {
        while (n + 1 < size && text[n] != '\0') {
            out[n] = text[n];
            ++n;
        }
    }
    out[n] = '\0';
    return n;
}

char* to_scratch(const char* text) {
    copy_bounded(g_scratch, text, kScratchSize);
    return g_scratch;
}

}  // namespace frame

// The run time needs no exit processing of ours: every resource is released within a call.
PODKIT_EXPORT int16_t WEP(int16_t /*exit_kind*/) {
    platform::ClearSystemError();
    return 1;
}
