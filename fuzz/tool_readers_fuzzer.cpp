// Arbitrary bytes through what the tool reads from entries by itself: the WAVE head that gives
// a sound's length, the entry name that becomes a path below a folder, and the escaping that
// every printed name goes through. The input sits in a heap buffer of exactly its size, so that
// AddressSanitizer catches any read beyond it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "hostkit/names.h"
#include "hostkit/wave.h"

namespace {

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto copy = std::make_unique<uint8_t[]>(size);
    for (size_t i = 0; i < size; ++i)
        copy[i] = data[i];
    const double seconds = hostkit::wave_seconds(copy.get(), size);
    podfuzz::check(seconds == -1 || (seconds >= 0 && std::isfinite(seconds)),
                   "a length that is no length");

    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string shown = hostkit::printable(text);
    for (const char c : shown)
        podfuzz::check(!is_control(static_cast<unsigned char>(c)), "a control byte printed raw");
    if (hostkit::printable(shown) != shown) podfuzz::fail("escaped text escaped again");

    const auto parts = hostkit::safe_parts(text, 7);
    podfuzz::check(!parts.empty(), "a name of no parts");
    for (const std::string& part : parts) {
        podfuzz::check(!part.empty() && part != "." && part != "..", "a part that leaves");
        for (const char c : part) {
            podfuzz::check(c != '/' && c != '\\' && c != '\0', "a separator inside a part");
            podfuzz::check(!is_control(static_cast<unsigned char>(c)), "a control byte in a name");
        }
    }
    return 0;
}
