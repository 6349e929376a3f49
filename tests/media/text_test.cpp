/*
 * Checks how a text becomes list box items, how items become text again, and how an archive entry
 * is shown in a list. Most tests build a text or a list, pass it through load or save, and compare
 * both the result code and the items read back. The random and block-edge tests take their
 * expected items from lines_of, a plain second splitter. The ShowText tests work on the archive
 * directory that their SetUp loads. Injected faults outlive the call they are meant for, so a test
 * that sets one clears it before it goes on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "frame/bytes.h"
#include "lists.h"
#include "media/text.h"
#include "pod/format.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;
using podtest::List;
using Strings = std::vector<std::string>;

// Passes the length explicitly, so a NUL inside the text reaches the library as an ordinary byte.
int16_t load(const List& list, const std::string& text) {
    return LISTBLOADFROMSTRING(list.handle, text.data(), static_cast<int32_t>(text.size()));
}

// LISTBSAVETOSTRING into a buffer of capacity bytes with a guard byte behind it.
std::string save(const List& list, int32_t capacity, int32_t* result) {
    // The extra byte at index capacity is the guard; all bytes start as 'Q', so an overrun that
    // writes anything else there shows.
    std::vector<char> out(static_cast<size_t>(capacity) + 1, 'Q');
    *result = LISTBSAVETOSTRING(list.handle, out.data(), capacity);
    EXPECT_EQ(out[static_cast<size_t>(capacity)], 'Q') << "written past the capacity";
    // The bounded length keeps this read inside the buffer even if no terminator was written.
    return std::string(out.data(), strnlen(out.data(), static_cast<size_t>(capacity)));
}

// Position -1 puts each item at the end, so the list holds them in the order given, empty ones
// included.
void fill(const List& list, const Strings& items) {
    for (const std::string& item : items)
        list.insert(-1, item);
}

TEST(TextLoad, OneItemPerLine) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        // A std::string with the s suffix keeps the NUL in "X\0Y"; a plain literal would end at X.
        // The control byte case is split in two literals because "\x01c" would read as one longer
        // escape.
        std::string text;
        Strings items;
    } cases[] = {
        {"CR LF and a blank line", "ONE\r\nTWO\r\n\r\nTHREE", {"ONE", "TWO", "THREE"}},
        {"TAB stays", "A\tB\n", {"A\tB"}},
        {"only line ends", "\r\n\r\n\n", {}},
        {"NUL ends a line", "X\0Y"s, {"X", "Y"}},
        {"other control bytes",
         "a\fb\x1f\x01"
         "c\x1b",
         {"a", "b", "c"}},
        {"high bytes are text", "\xE9t\xE9\x7F", {"\xE9t\xE9\x7F"}},
        {"spaces are text", "  \n", {"  "}},
        {"a long line keeps 255 bytes",
         std::string(300, 'x') + "\nNEXT",
         {std::string(255, 'x'), "NEXT"}},
        {"longer than 64 KiB", std::string(70000, 'y') + "\rZ", {std::string(255, 'y'), "Z"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        List list;
        // The old item must be gone afterwards: a load replaces the contents, even when the text
        // has no lines.
        list.add("old");
        EXPECT_EQ(load(list, c.text), static_cast<int16_t>(c.items.size()));
        EXPECT_EQ(list.texts(), c.items);
    }
    EXPECT_EQ(std::string("ONE\r\nTWO\r\n\r\nTHREE").size(), 17u);
}

TEST(TextLoad, ReadsOnlyUpToTheLength) {
    List list;
    // Three bytes end the text before D, so neither the rest of that line nor GH is seen.
    EXPECT_EQ(LISTBLOADFROMSTRING(list.handle, "ABCDEF\nGH", 3), 1);
    EXPECT_EQ(list.texts(), Strings{"ABC"});
    // Zero and negative lengths count as an empty text, which still clears the list. The old item
    // is added anew each time because the pass before removed it.
    for (const int32_t length : {0, -5}) {
        list.add("old");
        EXPECT_EQ(LISTBLOADFROMSTRING(list.handle, "ABC", length), 0);
        EXPECT_EQ(list.count(), 0);
    }
    list.add("old");
    EXPECT_EQ(LISTBLOADFROMSTRING(list.handle, nullptr, 10), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(TextLoad, InsertsSoThatASortingListKeepsTheTextsOrder) {
    // Adding to a sorted list would give a, b, c; inserting by position keeps b, a, c.
    List list(true);
    EXPECT_EQ(load(list, "b\na\nc"), 3);
    EXPECT_EQ(list.texts(), (Strings{"b", "a", "c"}));
}

TEST(TextLoad, CountsLinesTheControlRefused) {
    List list;
    // The 1 lets one line through and refuses the next: A goes in, B fails, C goes in. The result
    // stays 3 because it counts lines found, not items stored.
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 1), 1);
    EXPECT_EQ(load(list, "A\nB\nC"), 3);
    EXPECT_EQ(list.texts(), (Strings{"A", "C"}));
    podtest::clear_faults();
}

// Lines go to the list box in batches: a refused line in any of them, the first or the last of
// one included, is the only one missing.
TEST(TextLoad, ARefusedLineAnywhereLeavesOnlyItOut) {
    Strings lines;
    std::string text;
    for (int i = 0; i < 700; ++i) {
        lines.push_back("line " + std::to_string(i));
        text += lines.back() + "\r\n";
    }
    // The values cover the first and last of the 700 lines and the neighbours of 256 and 512.
    for (const int32_t after : {0, 255, 256, 257, 511, 512, 699}) {
        SCOPED_TRACE(after);
        List list;
        ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, after), 1);
        EXPECT_EQ(load(list, text), 700);
        podtest::clear_faults();
        Strings expected = lines;
        expected.erase(expected.begin() + after);
        EXPECT_EQ(list.texts(), expected);
    }
}

// A 16-bit count past 32767 would read as a negative result code: it stops there, and every
// line still goes in.
TEST(TextLoad, ACountAbove32767StaysPositive) {
    // 32767 is the largest value that fits; 32768 is the first that would wrap, to -32768. The
    // list's own count shows that no line was dropped.
    for (const int lines : {32767, 32768, 40000}) {
        std::string text;
        for (int i = 0; i < lines; ++i)
            text += "a\n";
        List list;
        EXPECT_EQ(load(list, text), 32767) << lines;
        EXPECT_EQ(list.count(), lines);
    }
}

// The lines of a text as a byte at a time finds them.
Strings lines_of(const std::string& text) {
    // Alternates between skipping a gap and taking a run of line bytes, so blank lines never
    // appear. For "a\r\n\nb" it takes a, skips three bytes and takes b.
    Strings lines;
    size_t i = 0;
    while (i < text.size()) {
        const auto line_byte = [&](size_t k) {
            // Where char is signed, '\xE9' is negative and would fall below 0x20 without this
            // cast.
            const auto byte = static_cast<unsigned char>(text[k]);
            return byte == '\t' || byte >= 0x20;
        };
        while (i < text.size() && !line_byte(i))
            ++i;
        const size_t start = i;
        while (i < text.size() && line_byte(i))
            ++i;
        // A run is empty only when the text ended in a gap. The part past 255 bytes is dropped,
        // not made into another line: 300 bytes give one item of 255.
        if (i > start) lines.push_back(text.substr(start, std::min<size_t>(i - start, 255)));
    }
    return lines;
}

// Lines that start, end or are cut on every side of the blocks the text is read in, in texts
// longer than one batch of items; saved again, they give the same lines.
TEST(TextLoad, FindsTheSameLinesAsAByteAtATime) {
    // The fixed seed yields the same sequence on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    const char pieces[] = {'a', 'b', '\t', ' ', '\r', '\n', '\0', '\x1f', '\xE9', '\x7F'};
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const size_t size = std::uniform_int_distribution<size_t>(0, 3000)(random);
        while (text.size() < size) {
            // Every fourth round allows runs up to 400 bytes, which can pass the 255-byte cut; the
            // others stay short and give many lines.
            const auto run =
                std::uniform_int_distribution<size_t>(0, round % 4 == 0 ? 400 : 40)(random);
            // The first four pieces are all line bytes, so this run extends a line; the single
            // piece after it is drawn from the whole table and may end it.
            text.append(run, pieces[random() % 4]);
            text += pieces[random() % std::size(pieces)];
        }
        SCOPED_TRACE(round);
        List list;
        const Strings lines = lines_of(text);
        EXPECT_EQ(load(list, text), static_cast<int16_t>(lines.size()));
        ASSERT_EQ(list.texts(), lines);
        // Saving an empty list is refused with POD_ERR_RANGE, so there is nothing to load again.
        if (lines.empty()) continue;
        int32_t result = 0;
        // Saving can lengthen the text, as each line gets two end bytes. The worst case is short
        // lines: "a" alone becomes 3 bytes plus the terminator, 4 of the 5 allowed here.
        const std::string saved = save(list, static_cast<int32_t>(text.size()) * 2 + 3, &result);
        List again;
        load(again, saved);
        EXPECT_EQ(again.texts(), lines);
    }
}

// The text is read in blocks of 64 bytes: lines and gaps that begin or end at a block's first or
// last byte, or at the text's end, and blocks full of one-byte lines, after every offset.
TEST(TextLoad, FindsLinesAtTheEdgesOfTheBlocks) {
    for (const size_t size : {1, 2, 63, 64, 65, 127, 128, 129, 191, 192, 193}) {
        for (size_t at = 0; at < size; ++at) {
            for (const char gap : {'\n', '\0'}) {
                for (const size_t run : {1, 2}) {
                    std::string text(size, 'x');
                    // Both counts are equal, so the size never changes, and they are trimmed at
                    // the end: in 64 bytes, a gap of 2 at 63 replaces just one.
                    text.replace(at, std::min(run, size - at), std::min(run, size - at), gap);
                    SCOPED_TRACE(testing::Message() << size << " bytes, gap at " << at);
                    List list;
                    const Strings lines = lines_of(text);
                    ASSERT_EQ(load(list, text), static_cast<int16_t>(lines.size()));
                    ASSERT_EQ(list.texts(), lines);
                }
            }
        }
    }
    // Shifting by 0 to 64 bytes moves the two-byte pattern over every position of a block, so the
    // one-byte lines fall on first and last bytes alike.
    for (size_t shift = 0; shift <= 64; ++shift) {
        // With "a\n" the leading y bytes join the first a; with "\na" they form a line of their
        // own, and the last line ends with the text.
        for (const char* const line : {"a\n", "\na"}) {
            std::string text(shift, 'y');
            for (int i = 0; i < 400; ++i)
                text += line;
            SCOPED_TRACE(testing::Message() << "shift " << shift << ", " << line);
            List list;
            const Strings lines = lines_of(text);
            ASSERT_EQ(load(list, text), static_cast<int16_t>(lines.size()));
            ASSERT_EQ(list.texts(), lines);
        }
    }
}

TEST(TextSave, EachItemEndsWithCrLf) {
    List list;
    fill(list, {"A", "", "B"});
    int32_t result = 0;
    const std::string text = save(list, 100, &result);
    EXPECT_EQ(text, "A\r\n\r\nB\r\n");
    // 3 + 2 + 3 bytes; the terminator is not counted.
    EXPECT_EQ(result, 8);

    // The round trip is not exact: the empty item was saved as a bare CR LF, which loading skips
    // as a blank line.
    List again;
    EXPECT_EQ(load(again, text), 2);
    EXPECT_EQ(again.texts(), (Strings{"A", "B"}));
}

TEST(TextSave, StopsAtTheFirstItemThatDoesNotFit) {
    List list;
    fill(list, {"ABC", "DE", "F"});
    // Each item needs its length, two end bytes and room for the terminator: 5 + 1 = 6 for ABC, 10
    // with DE, 13 with F. At 9, F would still fit after ABC, but nothing is tried once DE has
    // failed.
    const struct {
        int32_t capacity;
        const char* text;
    } cases[] = {
        {1, ""},
        {5, ""},
        {6, "ABC\r\n"},
        {9, "ABC\r\n"},
        {10, "ABC\r\nDE\r\n"},
        {12, "ABC\r\nDE\r\n"},
        {13, "ABC\r\nDE\r\nF\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        int32_t result = -1;
        EXPECT_EQ(save(list, c.capacity, &result), c.text);
        EXPECT_EQ(result, static_cast<int32_t>(std::strlen(c.text)));
    }
}

// Items longer than 255 characters are passed over, also those whose length cut to 16 bits
// would look short (65536 reads as 0, 65791 as 255).
TEST(TextSave, PassesOverItemsLongerThan255) {
    List list;
    fill(list, {std::string(256, 'a'), std::string(255, 'b'), std::string(65536, 'c'), "D",
                std::string(65791, 'e'), "F"});
    int32_t result = 0;
    const std::string text = save(list, 1000, &result);
    EXPECT_EQ(text, std::string(255, 'b') + "\r\nD\r\nF\r\n");
    // 255 + 2 for the b item, then 3 each for D and F.
    EXPECT_EQ(result, 263);
}

TEST(TextSave, RefusesEmptyOrOversizedListsAndCapacitiesBelowOne) {
    int32_t result = 0;
    List empty;
    EXPECT_EQ(save(empty, 10, &result), "");
    EXPECT_EQ(result, POD_ERR_RANGE);

    // A destroyed list is refused too, yet the buffer is still terminated, so a caller finds an
    // empty string and not the old bytes.
    const podkit_handle gone = HOSTLISTCREATE(0);
    HOSTLISTDESTROY(gone);
    char out[4] = "QQQ";
    EXPECT_EQ(LISTBSAVETOSTRING(gone, out, sizeof out), POD_ERR_RANGE);
    EXPECT_STREQ(out, "");

    List one;
    one.add("A");
    // Below one byte there is no room even for a terminator, so the buffer must stay untouched.
    for (const int32_t capacity : {0, -1, INT32_MIN}) {
        char untouched[2] = "Q";
        EXPECT_EQ(LISTBSAVETOSTRING(one.handle, untouched, capacity), POD_ERR_RANGE);
        EXPECT_STREQ(untouched, "Q");
    }
    EXPECT_EQ(LISTBSAVETOSTRING(one.handle, nullptr, 10), POD_ERR_RANGE);
}

TEST(TextSave, CollectsUpTo32768Items) {
    List list;
    std::string expected;
    for (int i = 0; i < 32768; ++i) {
        const std::string item = std::to_string(i);
        list.insert(-1, item);
        expected += item + "\r\n";
    }
    int32_t result = 0;
    // Exactly the text and its terminator, so the last item fits with no byte to spare.
    const auto capacity = static_cast<int32_t>(expected.size() + 1);
    EXPECT_EQ(save(list, capacity, &result), expected);
    EXPECT_EQ(result, capacity - 1);

    list.insert(-1, "one too many");
    // The new item needs 14 bytes and gets 20 more, so the refusal comes from the item count and
    // not from the space.
    EXPECT_EQ(save(list, capacity + 20, &result), "");
    EXPECT_EQ(result, POD_ERR_RANGE);
}

// Writes an archive of three entries and loads its directory before each test. The tests use them
// by position: 0 is the short text, 1 has no bytes, 2 is the long text.
class ShowText : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        std::string big;
        for (int i = 0; i < 3000; ++i)
            big += "line " + std::to_string(i) + "\r\n";  // longer than one 16384-byte chunk
        const std::vector<podtool::PackEntry> entries = {
            {"TEXT\\A.TXT", text_bytes("ONE\r\nTWO\r\n")},
            {"EMPTY.TXT", {}},
            {"BIG.TXT", text_bytes(big)},
        };
        std::string error;
        podtest::write_all(path("a.pod"), podtool::build_archive("text", entries, error));
        ASSERT_EQ(PODINITDIR(path("a.pod").c_str()), 3);
    }

    static Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
};

TEST_F(ShowText, FillsTheListWithTheEntrysLines) {
    List list;
    list.add("old");
    EXPECT_EQ(PODSHOWTEXT(list.handle, 0), 2);
    EXPECT_EQ(list.texts(), (Strings{"ONE", "TWO"}));

    // The same list is filled again, so 3000 items also show that the two earlier ones were
    // replaced.
    EXPECT_EQ(PODSHOWTEXT(list.handle, 2), 3000);
    ASSERT_EQ(list.count(), 3000);
    EXPECT_EQ(list.text(2999), "line 2999");
}

TEST_F(ShowText, AnEntryOfMoreThan32767LinesGives32767) {
    std::string lines;
    for (int i = 0; i < 40000; ++i)
        lines += "x\r\n";
    std::string error;
    podtest::write_all(path("many.pod"),
                       podtool::build_archive("text", {{"MANY.TXT", text_bytes(lines)}}, error));
    PODFREEDIR();
    ASSERT_EQ(PODINITDIR(path("many.pod").c_str()), 1);
    List list;
    EXPECT_EQ(PODSHOWTEXT(list.handle, 0), 32767);
    EXPECT_EQ(list.count(), 40000);
}

TEST_F(ShowText, FailuresLeaveTheListAsItWas) {
    // The after value is how many calls of that kind succeed first: for the memory lock, 0 hits
    // the directory table and 1 the entry's block. A fault of 0 means none is set.
    const struct {
        const char* what;
        int16_t fault;
        int32_t after;
        int16_t index;
        int16_t result;
    } cases[] = {
        {"index past the end", 0, 0, 3, POD_ERR_RANGE},
        {"negative index", 0, 0, -1, POD_ERR_RANGE},
        {"table lock", HOST_FAULT_MEM_LOCK, 0, 0, POD_ERR_LOCK},
        {"block allocation", HOST_FAULT_MEM_ALLOC, 0, 0, POD_ERR_MEMORY},
        {"block lock", HOST_FAULT_MEM_LOCK, 1, 0, POD_ERR_LOCK},
        {"archive open", HOST_FAULT_FILE_OPEN, 0, 0, POD_ERR_OPEN},
        {"archive seek", HOST_FAULT_FILE_POSITION, 0, 0, POD_ERR_SEEK},
        {"entry of 0 bytes", 0, 0, 1, POD_ERR_RANGE},
    };
    // One list serves every case, so a failure that cleared it would also show in the cases after
    // it.
    List list;
    list.add("kept");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fault) {
            ASSERT_EQ(HOSTSETFAULT(c.fault, c.after), 1);
        }
        EXPECT_EQ(PODSHOWTEXT(list.handle, c.index), c.result);
        // Cleared before the list is read, so that a fault still armed cannot touch the check or
        // the next case.
        podtest::clear_faults();
        EXPECT_EQ(list.texts(), Strings{"kept"});
    }
    PODFREEDIR();
    EXPECT_EQ(PODSHOWTEXT(list.handle, 0), POD_ERR_STATE);
    EXPECT_EQ(list.texts(), Strings{"kept"});
}

// The archive ends inside the entry: what was read is shown, and the rest adds nothing.
TEST_F(ShowText, AnEntryCutShortShowsWhatIsThere) {
    PODFREEDIR();
    Bytes bytes = podtest::read_all(path("a.pod"));
    // Reads where entry 2's data starts from its directory record and keeps 20 bytes of it: two
    // lines of 8 bytes with their ends, then the 4 bytes "line".
    bytes.resize(static_cast<size_t>(frame::get_le32(bytes.data() + pod::entry_position(2) +
                                                     pod::kEntryOffsetField)) +
                 20);
    podtest::write_all(path("cut.pod"), bytes);
    ASSERT_EQ(PODINITDIR(path("cut.pod").c_str()), 3);
    List list;
    EXPECT_EQ(PODSHOWTEXT(list.handle, 2), 3);
    EXPECT_EQ(list.texts(), (Strings{"line 0", "line 1", "line"}));
}

}  // namespace
