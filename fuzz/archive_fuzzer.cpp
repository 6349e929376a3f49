// Arbitrary bytes as an archive: load, list, and hand every entry to each export that reads
// one. Nothing may crash, and no block or drawing object may outlive the run.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

constexpr int16_t kEntriesRead = 12;
// Entries above this size still go through the picture and palette readers (which refuse them
// or read a fixed part); exporting or scanning megabytes of the zeros a short read leaves would
// only slow the search down.
constexpr int32_t kLargestCopied = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = podfuzz::scratch_path("archive.pod");
    const std::string exported = podfuzz::scratch_path("entry.bin");
    const std::string bitmap = podfuzz::scratch_path("entry.bmp");
    podfuzz::write_bytes(archive, data, size);

    const int32_t blocks = HOSTMEMCOUNT();
    const int32_t objects = HOSTGDICOUNT();
    const podkit_handle sizes = HOSTLISTCREATE(1);
    const podkit_handle names = HOSTLISTCREATE(0);
    const podkit_handle text = HOSTLISTCREATE(0);
    const podkit_handle dc = HOSTDCCREATE(64, 64);

    const int16_t count = PODINITDIR(archive.c_str());
    podfuzz::check(count <= POD_MAX_ENTRIES, "entry count above the limit");
    if (count >= 0) {
        const int16_t listed = PODLISTDIR(sizes, names, "", "");
        podfuzz::check(listed == count, "an unfiltered listing lists every entry");
        podfuzz::check(HOSTSENDMESSAGE(names, LB_GETCOUNT, 0, 0) == count, "names row missing");
        for (int16_t i = 0; i < count; ++i) {
            int32_t offset = 0, entry_size = 0;
            podfuzz::check(PODGETDIRENTRY(&offset, &entry_size, i) == i, "entry lookup failed");
            // Every entry is looked up; the first few go through each reader, which is where
            // the entry's bytes are parsed (later ones only repeat the work).
            if (i >= kEntriesRead) continue;
            const bool copied = entry_size <= kLargestCopied;
            if (copied) PODSHOWTEXT(text, i);
            PODSAVEPIC(bitmap.c_str(), i);
            int16_t width = 0, height = 0;
            PODSHOWPIC(dc, &width, &height, 1, i);
            PODSETPALETTE(i);
            if (copied) PODSAVEENTRY(exported.c_str(), i);
        }
        podfuzz::check(PODFREEDIR() == 1, "the directory could not be freed");
    }

    HOSTDCDESTROY(dc);
    HOSTLISTDESTROY(text);
    HOSTLISTDESTROY(names);
    HOSTLISTDESTROY(sizes);
    podfuzz::check(HOSTMEMCOUNT() == blocks, "a memory block leaked");
    podfuzz::check(HOSTGDICOUNT() == objects, "a drawing object leaked");
    return 0;
}
