// Arbitrary strings through the text and path exports. Output buffers are exactly the size
// each export states, on the heap, so that AddressSanitizer catches any write beyond them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

// A NUL-terminated copy of part of the input.
std::string take(const uint8_t*& data, size_t& size, size_t most) {
    size_t n = 0;
    while (n < size && n < most && data[n] != 0)
        ++n;
    std::string text(reinterpret_cast<const char*>(data), n);
    const size_t used = n < size ? n + 1 : n;
    data += used;
    size -= used;
    return text;
}

void check_split(int16_t (*split)(char*, const char*), size_t out_size, const std::string& path) {
    auto out = std::make_unique<char[]>(out_size);
    const int16_t length = split(out.get(), path.c_str());
    podfuzz::check(length >= 0 && static_cast<size_t>(length) < out_size, "split result too long");
    podfuzz::check(std::strlen(out.get()) == static_cast<size_t>(length), "split length wrong");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool sorted = data[0] & 1;
    const int32_t capacity = static_cast<int32_t>(data[1]) * 8;
    data += 2;
    size -= 2;

    // Text round trip: every line that arrives comes back, in order, ended by CR LF.
    const podkit_handle list = HOSTLISTCREATE(sorted ? 1 : 0);
    const int16_t lines =
        LISTBLOADFROMSTRING(list, reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    podfuzz::check(lines >= 0, "negative line count");
    podfuzz::check(HOSTSENDMESSAGE(list, LB_GETCOUNT, 0, 0) == lines, "lines lost");
    auto out = std::make_unique<char[]>(static_cast<size_t>(capacity) + 1);
    const int32_t saved = LISTBSAVETOSTRING(list, out.get(), capacity);
    if (capacity >= 1 && lines > 0) {
        podfuzz::check(saved >= 0 && saved < capacity, "saved text overruns its capacity");
        podfuzz::check(std::strlen(out.get()) == static_cast<size_t>(saved), "saved length wrong");
        const podkit_handle again = HOSTLISTCREATE(0);
        const int16_t reloaded = LISTBLOADFROMSTRING(again, out.get(), saved);
        podfuzz::check(reloaded <= lines, "a round trip made lines");
        HOSTLISTDESTROY(again);
    }
    HOSTLISTDESTROY(list);

    // Paths: the split and merge exports with out buffers of their stated sizes.
    const std::string path = take(data, size, 400);
    const std::string file = take(data, size, 400);
    check_split(DIRSPLITDIR, POD_SPLITDIR_SIZE, path);
    check_split(DIRSPLITFILE, POD_SPLITFILE_SIZE, path);
    check_split(DIRSPLITROOT, POD_SPLITROOT_SIZE, path);
    auto merged = std::make_unique<char[]>(POD_MAKEPATH_SIZE);
    const int16_t length = DIRMAKEPATH(merged.get(), path.c_str(), file.c_str());
    podfuzz::check(length >= 0 && length < POD_MAKEPATH_SIZE, "made path too long");
    podfuzz::check(std::strlen(merged.get()) == static_cast<size_t>(length), "made length wrong");
    return 0;
}
