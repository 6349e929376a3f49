// The tool's own readers of entry bytes, directly: the WAVE head, the names that become paths
// and the escaping of printed text.
#include "hostkit/names.h"
#include "hostkit/wave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

template <size_t N>
Bytes raw(const char (&literal)[N]) {
    return Bytes(literal, literal + N - 1);
}

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ToolReaders, WaveSecondsReadsOnlyWhatIsThere) {
    const Bytes riff = raw("RIFF\x24\0\0\0WAVE");
    const Bytes format = raw("fmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0\x02\0\x10\0");
    const Bytes data = raw("data\x10\xB1\x02\0");  // 176,400 bytes: two seconds
    struct Case {
        const char* what;
        Bytes head;
        double seconds;
    };
    const Case cases[] = {
        {"whole head", cat(cat(riff, format), data), 2.0},
        {"cut after the sample rate", cat(riff, Bytes(format.begin(), format.begin() + 16)), -1},
        {"cut inside the byte rate", cat(riff, Bytes(format.begin(), format.begin() + 18)), -1},
        {"data before any format", cat(riff, data), -1},
        {"a format chunk too short to hold a rate", cat(riff, raw("fmt \x04\0\0\0\x01\0\x01\0")),
         -1},
        {"a chunk larger than the head", cat(riff, raw("junk\xFF\xFF\xFF\xFF")), -1},
        {"an odd chunk is padded", cat(cat(cat(riff, raw("odd \x01\0\0\0x\0")), format), data),
         2.0},
        {"not a WAVE", cat(raw("RIFX\x24\0\0\0WAVE"), format), -1},
        {"shorter than its own head", raw("RIFF"), -1},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy: any read beyond it shows under AddressSanitizer.
        const std::vector<uint8_t> exact(c.head);
        EXPECT_EQ(hostkit::wave_seconds(exact.data(), exact.size()), c.seconds) << c.what;
    }
}

TEST(ToolReaders, WaveFormatTellsChannelsRateAndBits) {
    const Bytes riff = raw("RIFF\x24\0\0\0WAVE");
    // 2 channels, 22050 per second, 88200 bytes a second, 16 bits.
    const Bytes format = raw("fmt \x10\0\0\0\x01\0\x02\0\x22\x56\0\0\x88\x58\x01\0\x04\0\x10\0");
    const Bytes data = raw("data\x88\x58\x01\0");  // one second
    const std::vector<uint8_t> whole(cat(cat(riff, format), data));
    const hostkit::WaveFormat got = hostkit::wave_format(whole.data(), whole.size());
    EXPECT_EQ(got.channels, 2);
    EXPECT_EQ(got.rate, 22050u);
    EXPECT_EQ(got.bits, 16);
    EXPECT_EQ(got.seconds, 1.0);
    // Cut inside the bits: what came before them is still told.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 12 + 8 + 14);
    const hostkit::WaveFormat part = hostkit::wave_format(cut.data(), cut.size());
    EXPECT_EQ(part.rate, 22050u);
    EXPECT_EQ(part.bits, 0);
    EXPECT_EQ(part.seconds, -1);
}

TEST(ToolReaders, SafePartsStayBelowTheFolder) {
    using Parts = std::vector<std::string>;
    struct Case {
        std::string name;
        Parts parts;
    };
    const Case cases[] = {
        {"ART\\SKY.RAW", {"ART", "SKY.RAW"}},
        {"C:\\..\\..\\ETC\\PASSWD", {"ETC", "PASSWD"}},
        {"/abs//./x", {"abs", "x"}},
        {"A\x01\x1b[31m.TXT", {"A__[31m.TXT"}},
        {"B\nC.TXT", {"B_C.TXT"}},
        {"..\\..", {"entry-3"}},
        {"", {"entry-3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hostkit::safe_parts(c.name, 3), c.parts) << c.name;
}

TEST(ToolReaders, PrintableEscapesWhatATerminalWouldObey) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"ART\\SKY.RAW", "ART\\SKY.RAW"},
        {"A\x01\x02\x1b[31m.TXT", "A\\x01\\x02\\x1b[31m.TXT"},
        {"line\nbreak\x7f", "line\\x0abreak\\x7f"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 letters pass
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},                     // a C1 control does not
        {"\xe9t\xe9", "\\xe9t\\xe9"},         // a code page's letters are not UTF-8
        {"\xf0\x9f\x8e", "\\xf0\\x9f\\x8e"},  // a cut sequence
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(hostkit::printable(c.text), c.shown) << c.shown;
}

}  // namespace
