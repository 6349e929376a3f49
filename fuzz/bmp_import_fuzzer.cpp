// Arbitrary bytes as a BMP file imported into a raw picture entry of the demo archive. The
// entry either holds the import or is back at its former data; no other entry changes.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "demo_archive.h"
#include "fuzz_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

constexpr int16_t kTarget = 4;  // ART\TEX\BRICK.RAW, 64 x 64

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Both statics are built on the first run and kept for the life of the process. The archive
    // file is written afresh from them each time, so nothing one input did to it reaches the next.
    static const podfuzz::Bytes demo = podtool::demo_archive();
    static const auto entries = podtool::demo_entries();
    const std::string archive = podfuzz::scratch_path("import.pod");
    const std::string bitmap = podfuzz::scratch_path("import.bmp");
    podfuzz::write_bytes(archive, demo);
    podfuzz::write_bytes(bitmap, data, size);

    const int32_t blocks = HOSTMEMCOUNT();
    // The block count was taken before this load and is compared again after PODFREEDIR, so the
    // directory's own memory counts as a leak if it stays.
    podfuzz::check(PODINITDIR(archive.c_str()) == static_cast<int16_t>(entries.size()),
                   "the demo archive does not load");
    PODSETPALETTE(0);
    int32_t former_offset = 0, former_size = 0;
    // Read before the import, since afterwards the directory may already point at the new data.
    PODGETDIRENTRY(&former_offset, &former_size, kTarget);

    const int16_t result = PODREPLACEENTRYPIC(bitmap.c_str(), kTarget);
    podfuzz::check(result == 1 || result < 0, "unexpected result");

    // Entries other than the target are compared by content, read at whatever offset the directory
    // now gives.
    for (int16_t i = 0; i < static_cast<int16_t>(entries.size()); ++i) {
        int32_t offset = 0, entry_size = 0;
        podfuzz::check(PODGETDIRENTRY(&offset, &entry_size, i) == i, "lookup failed");
        if (i == kTarget) {
            podfuzz::check(entry_size == former_size, "the picture entry changed size");
            if (result < 0) podfuzz::check(offset == former_offset, "a failed import stays");
            // Strictly greater: an import that wrote over the old data in place would keep the
            // offset and fail here.
            if (result == 1) podfuzz::check(offset > former_offset, "the import is not appended");
            continue;
        }
        podfuzz::Bytes bytes(static_cast<size_t>(entry_size));
        podfuzz::check(
            FILEREADSTRING(bytes.data(), offset, entry_size, archive.c_str()) == entry_size,
            "an entry cannot be read");
        podfuzz::check(bytes == entries[static_cast<size_t>(i)].data, "another entry changed");
    }
    // After a refusal the file must have exactly its starting length, so a partly appended picture
    // has to be cut off again.
    if (result < 0) {
        podfuzz::check(std::filesystem::file_size(archive) == demo.size(),
                       "a failed import left bytes behind the end of data");
    }
    PODFREEDIR();
    podfuzz::check(HOSTMEMCOUNT() == blocks, "a memory block leaked");
    return 0;
}
