// The input drives replacements, reservations, restores and directory reloads on a small
// archive. After every step, restoring every entry on a copy of the archive must bring back
// every original byte.
#include <cstddef>
#include <cstdint>

#include "archive_writer.h"
#include "fuzz_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

const std::vector<podtool::PackEntry>& originals() {
    static const std::vector<podtool::PackEntry> entries = {
        {"A.RAW", podfuzz::Bytes(37, 0xA1)},
        {"B\\B.TXT", podfuzz::Bytes(5, 0xB2)},
        {"C.WAV", podfuzz::Bytes(300, 0xC3)},
    };
    return entries;
}

// Restores every entry of a copy of the archive until nothing is left to restore and compares
// every entry with its first data. Leaves the original archive loaded again.
void check_recoverable(const std::string& archive) {
    const std::string copy = podfuzz::scratch_path("copy.pod");
    // A plain read and write: the file system's copy call can be interrupted by the fuzzer's
    // own timer signal, and would throw.
    podfuzz::write_bytes(copy, podfuzz::read_bytes(archive));
    PODFREEDIR();
    const auto& entries = originals();
    const auto count = static_cast<int16_t>(entries.size());
    podfuzz::check(PODINITDIR(copy.c_str()) == count, "the copy does not load");
    for (int16_t i = 0; i < count; ++i) {
        int16_t result = 1;
        for (int steps = 0; result == 1; ++steps) {
            podfuzz::check(steps < 10000, "a restore chain does not end");
            result = PODRESTOREENTRY(i);
        }
        podfuzz::check(result == 0, "a restore failed");
        int32_t offset = 0, size = 0;
        PODGETDIRENTRY(&offset, &size, i);
        const podfuzz::Bytes& expected = entries[static_cast<size_t>(i)].data;
        podfuzz::check(size == static_cast<int32_t>(expected.size()), "a size was not restored");
        podfuzz::Bytes bytes(expected.size());
        podfuzz::check(FILEREADSTRING(bytes.data(), offset, size, copy.c_str()) == size,
                       "restored data cannot be read");
        podfuzz::check(bytes == expected, "restored data differ from the first data");
    }
    PODFREEDIR();
    podfuzz::check(PODINITDIR(archive.c_str()) == count, "the archive does not load again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archive = podfuzz::scratch_path("edit.pod");
    const std::string source = podfuzz::scratch_path("source.bin");
    std::string error;
    podfuzz::write_bytes(archive, podtool::build_archive("fuzz", originals(), error));
    const auto count = static_cast<int16_t>(originals().size());
    const int32_t blocks = HOSTMEMCOUNT();
    podfuzz::check(PODINITDIR(archive.c_str()) == count, "the archive does not load");

    size_t at = 0;
    for (int step = 0; step < 24 && at + 2 <= size; ++step) {
        const uint8_t op = data[at] % 5;
        const auto index = static_cast<int16_t>(data[at + 1] % (count + 1));  // one out of range
        at += 2;
        const int32_t length = at < size ? data[at++] : 0;
        const size_t available = size - at;
        const auto used =
            static_cast<size_t>(length) < available ? static_cast<size_t>(length) : available;
        switch (op) {
            case 0:
                PODREPLACEENTRYDTA(index, data + at, static_cast<int32_t>(used));
                break;
            case 1:
                PODREPLACEENTRYDTA(index, nullptr, length);
                break;
            case 2:
                podfuzz::write_bytes(source, data + at, used);
                PODREPLACEENTRY(source.c_str(), index);
                break;
            case 3:
                PODRESTOREENTRY(index);
                break;
            default:
                PODFREEDIR();
                podfuzz::check(PODINITDIR(archive.c_str()) == count, "reload failed");
                break;
        }
        at += used;
        check_recoverable(archive);
    }
    PODFREEDIR();
    podfuzz::check(HOSTMEMCOUNT() == blocks, "a memory block leaked");
    return 0;
}
