#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "frame/bytes.h"
#include "lists.h"
#include "pod/directory.h"
#include "pod/format.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;
using podtest::List;
using Strings = std::vector<std::string>;
using Data = std::vector<intptr_t>;

// The content does not matter to a listing: load() fills an entry with size bytes of 0x41.
struct Stored {
    std::string name;
    size_t size;
};

// Names as an archive stores them, with sizes that sort differently as text and as numbers.
const std::vector<Stored> kEntries = {
    {"ART\\SKY.RAW", 64}, {"ART\\SKY\\CLOUD.RAW", 1000}, {"art\\low.raw", 7},    {"PALETTE", 768},
    {"\\ROOT.RAW", 20},   {"SND\\BEEP.WAV", 300},        {"ART\\README.TXT", 5},
};

// Loads test archives and reads the directory back through PODGETDIRENTRY, so expected sizes and
// offsets can come from a second export instead of from the listing under test.
class Listing : public podtest::PodTest {
protected:
    // With patched set, the built bytes go to the caller by swap and nothing is written or loaded;
    // the caller changes them and passes them to write_and_load(). A failing ASSERT ends only this
    // helper, not the test that called it.
    void load(const std::vector<Stored>& stored, Bytes* patched = nullptr) {
        std::vector<podtool::PackEntry> entries;
        for (const Stored& s : stored)
            entries.push_back({s.name, Bytes(s.size, 0x41)});
        std::string error;
        Bytes bytes = podtool::build_archive("listing", entries, error);
        ASSERT_FALSE(bytes.empty()) << error;
        if (patched) {
            patched->swap(bytes);
            return;
        }
        write_and_load(bytes, static_cast<int16_t>(stored.size()));
    }

    // PODINITDIR answers the number of entries, which is what count is held against. A test that
    // edits the archive bytes itself comes in here directly.
    void write_and_load(const Bytes& bytes, int16_t count) {
        podtest::write_all(path("a.pod"), bytes);
        ASSERT_EQ(PODINITDIR(path("a.pod").c_str()), count);
    }

    // PODGETDIRENTRY is expected to answer the index it was asked for. The check is an EXPECT
    // because the ASSERT macros need a function that returns void, so after a failure the value is
    // still returned.
    int32_t offset_of(int16_t index) {
        int32_t offset = 0, size = 0;
        EXPECT_EQ(PODGETDIRENTRY(&offset, &size, index), index);
        return offset;
    }

    int32_t size_of(int16_t index) {
        int32_t offset = 0, size = 0;
        EXPECT_EQ(PODGETDIRENTRY(&offset, &size, index), index);
        return size;
    }
};

// Unsorted lists keep directory order. A names row is the base name padded to 8, a blank, the
// extension padded to 3, two blanks, then the directory. PALETTE has neither extension nor
// directory, so its row is 14 characters that end in blanks.
TEST_F(Listing, ListsEveryEntryRowForRow) {
    load(kEntries);
    List sizes, names;
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), 7);
    EXPECT_EQ(sizes.texts(), (Strings{"64", "1000", "7", "768", "20", "300", "5"}));
    EXPECT_EQ(names.texts(), (Strings{
                                 "SKY      RAW  ART\\",
                                 "CLOUD    RAW  ART\\SKY\\",
                                 "low      raw  art\\",
                                 "PALETTE       ",
                                 "ROOT     RAW  \\",
                                 "BEEP     WAV  SND\\",
                                 "README   TXT  ART\\",
                             }));
    Data offsets;
    for (int16_t i = 0; i < 7; ++i)
        offsets.push_back(offset_of(i));
    EXPECT_EQ(sizes.data(), offsets);
    EXPECT_EQ(names.data(), (Data{0, 1, 2, 3, 4, 5, 6}));

    // Null filters are empty filters; the lists are never cleared, so the rows come again.
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, nullptr, nullptr), 7);
    // Seven rows from each of the two calls; row 13 is the last of the second round, entry 6.
    EXPECT_EQ(names.count(), 14);
    EXPECT_EQ(names.text(13), "README   TXT  ART\\");
}

// A directory filter must equal the entry's whole directory, with or without the closing
// backslash: ART finds entries 0, 2 and 6, but not 1, which lies in ART\SKY\. An extension filter
// counts only up to three characters, so RAWX finds what raw finds, while .RAW finds nothing
// because its dot is compared too. When both filters are given, both must match: art with txt
// leaves entry 6.
TEST_F(Listing, FiltersCompareWholeStringsIgnoringCase) {
    load(kEntries);
    const struct {
        const char* dir;
        const char* ext;
        Data indices;
    } cases[] = {
        {"art", "", {0, 2, 6}},    {"ART\\", "", {0, 2, 6}},
        {"aRt\\", "", {0, 2, 6}},  {"ART\\SKY", "", {1}},
        {"ART\\S", "", {}},  // no prefixes
        {"ART*", "", {}},    // no patterns
        {"\\", "", {4}},           {"ABCDEFGHIJKLMNOPQRSTUVWXY", "", {}},
        {"", "raw", {0, 1, 2, 4}}, {"", "RAWX", {0, 1, 2, 4}},
        {"", ".RAW", {}},          {"art", "txt", {6}},
        {"SND", "raw", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("dir '") + c.dir + "' ext '" + c.ext + "'");
        List sizes, names;
        EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, c.dir, c.ext),
                  static_cast<int16_t>(c.indices.size()));
        EXPECT_EQ(names.data(), c.indices);
        EXPECT_EQ(sizes.count(), static_cast<intptr_t>(c.indices.size()));
        // Without any list the call still walks the directory and answers the number of matches.
        EXPECT_EQ(PODLISTDIR(0, 0, c.dir, c.ext), static_cast<int16_t>(c.indices.size()));
    }
}

// Only the sizes list sorts. Each name is inserted at the row where its size landed, so both lists
// must start with equally many rows; 50 and EARLIER are such a pair.
TEST_F(Listing, ASortingSizesListCarriesTheNamesAlong) {
    load(kEntries);
    List sizes(true), names;
    // Rows the host listed before stay aligned too.
    sizes.add("50");
    names.add("EARLIER");
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), 7);
    // The order is that of text, not of numbers: 1000 comes before 20, and 5 before 50.
    EXPECT_EQ(sizes.texts(), (Strings{"1000", "20", "300", "5", "50", "64", "7", "768"}));
    ASSERT_EQ(names.count(), 8);
    // Goes from each row to its entry through the index in the names row: row 0 reads 1000, its
    // name carries index 1, and entry 1 is 1000 bytes long. EARLIER is skipped because its item
    // data is no entry index.
    for (intptr_t row = 0; row < 8; ++row) {
        if (names.text(row) == "EARLIER") {
            EXPECT_EQ(sizes.text(row), "50");
            continue;
        }
        const auto index = static_cast<int16_t>(names.send(LB_GETITEMDATA, row));
        EXPECT_EQ(sizes.text(row), std::to_string(size_of(index))) << "row " << row;
        EXPECT_EQ(sizes.send(LB_GETITEMDATA, row), offset_of(index));
    }
}

// Without a sizes list there is no row to follow, so names are put at the end. ZZZ stays in front
// although this list was created sorted.
TEST_F(Listing, WithoutASizesListNamesGoToTheEndInEntryOrder) {
    load(kEntries);
    List names(true);  // inserting never sorts
    names.add("ZZZ");
    EXPECT_EQ(PODLISTDIR(0, names.handle, "art", ""), 3);
    // The first 0 belongs to ZZZ, whose item data was never set; 0, 2 and 6 are the entries in
    // art.
    EXPECT_EQ(names.data(), (Data{0, 0, 2, 6}));
    EXPECT_EQ(names.text(0), "ZZZ");

    // A sizes list the control does not know answers LB_ERR, which also means the end.
    const podkit_handle gone = HOSTLISTCREATE(0);
    HOSTLISTDESTROY(gone);
    List more;
    EXPECT_EQ(PODLISTDIR(gone, more.handle, "", "raw"), 4);
    EXPECT_EQ(more.data(), (Data{0, 1, 2, 4}));
}

TEST_F(Listing, NamesRowsByteForByte) {
    // The literal with 0x01 is split in two because a hex escape takes in every hex digit that
    // follows it: in one piece, the B behind it would make the single byte 0x1B.
    const struct {
        std::string stored;
        std::string row;
    } cases[] = {
        {"CAF\xE9.RAW", "CAF      RAW  "},          // 0xE9 reads as negative: blanked
        {"D\xE9\\A.RAW", "A        RAW  D\xE9\\"},  // but not in the directory
        {"A\x01"
         "B.R\x02",
         "A B      R    "},
        {"ABCDEFGH.XYZ", "ABCDEFGH XYZ  "},
        {"TEXTURES\\FLOORS\\A.RAW", "A        RAW  TEXTURES\\FLOORS"},
        {"LONGFILENAME.TEXT", "LONGFILE TEX  "},
        {"A~\x7F.B", "A~\x7F      B    "},
    };
    std::vector<Stored> stored;
    for (const auto& c : cases)
        stored.push_back({c.stored, 1});
    load(stored);
    List names;
    EXPECT_EQ(PODLISTDIR(0, names.handle, "", ""), static_cast<int16_t>(stored.size()));
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(names.text(static_cast<intptr_t>(i)), cases[i].row) << cases[i].stored;
    // 8 for the name, 1 blank, 3 for the extension, 2 blanks and 15 of the directory make 29.
    EXPECT_EQ(names.text(4).size(), 29u);
}

// Patches the size and offset fields before the archive reaches a file. The values fit no real
// data, yet the directory loads and the listing shows the fields as they stand: 0xFFFFFFFF as a
// size reads -1.
TEST_F(Listing, SizesAreSignedDecimalAndOffsetsGoAsStored) {
    Bytes bytes;
    load({{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}, &bytes);
    const struct {
        uint32_t size;
        uint32_t offset;
        const char* text;
    } cases[] = {
        {0xFFFFFFFFu, 0, "-1"},
        {0x80000000u, 0x80000000u, "-2147483648"},
        {0x7FFFFFFFu, 0xFFFFFFF0u, "2147483647"},
        {0, 123, "0"},
    };
    for (int i = 0; i < 4; ++i) {
        // The fields are overwritten in place, so the archive keeps its length and its four
        // entries.
        uint8_t* entry = bytes.data() + pod::entry_position(static_cast<int16_t>(i));
        frame::put_le32(entry + pod::kEntrySizeField, static_cast<int32_t>(cases[i].size));
        frame::put_le32(entry + pod::kEntryOffsetField, static_cast<int32_t>(cases[i].offset));
    }
    write_and_load(bytes, 4);
    List sizes, names;
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), 4);
    for (intptr_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sizes.text(i), cases[i].text);
        // Item data is as wide as a pointer, so an offset such as 0x80000000 may come back
        // sign-extended. The cast keeps the low 32 bits and makes the comparison independent of
        // that.
        EXPECT_EQ(static_cast<uint32_t>(sizes.send(LB_GETITEMDATA, i)), cases[i].offset);
    }
}

// Both refusals must leave the lists alone: the row put into each one beforehand is still its only
// row after them.
TEST_F(Listing, RefusesWithoutADirectoryOrATableLock) {
    List sizes, names;
    sizes.add("1");
    names.add("KEPT");
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), POD_ERR_STATE);

    load(kEntries);
    // The count 0 makes the very next memory lock fail. It is armed after load(), so that the
    // listing is what meets it.
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_MEM_LOCK, 0), 1);
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), POD_ERR_LOCK);
    EXPECT_EQ(sizes.texts(), Strings{"1"});
    EXPECT_EQ(names.texts(), Strings{"KEPT"});

    // The table is given back: the next listing locks it again.
    EXPECT_EQ(PODLISTDIR(0, names.handle, "", ""), 7);
    EXPECT_EQ(PODLISTDIR(0, 0, "", ""), 7);
}

// Every single failing add or insert: the entry still counts and the walk goes on. A failed add
// takes the names row with it (LB_ERRSPACE is no position), and a names list without room has
// the size row taken back, so the lists stay aligned and only that entry is missing.
TEST_F(Listing, FailedAddsAndInsertsNeitherStopNorMisalign) {
    load(kEntries);
    const intptr_t n = 7;
    for (const bool sorted : {false, true}) {
        // An entry makes two calls that can fail, the size add and then the name insert, so 7
        // entries give the calls 0 to 13. Call 4 is the size add of entry 2 and call 5 its name
        // insert; either way failing / 2 is the entry that goes missing.
        for (int32_t failing = 0; failing < 2 * n; ++failing) {
            SCOPED_TRACE((sorted ? "sorted, failing call " : "failing call ") +
                         std::to_string(failing));
            List sizes(sorted), names;
            ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, failing), 1);
            EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), n);
            podtest::clear_faults();

            ASSERT_EQ(sizes.count(), n - 1);
            ASSERT_EQ(names.count(), n - 1);
            const Data indices = names.data();
            EXPECT_EQ(std::count(indices.begin(), indices.end(), failing / 2), 0);
            // Size and offset are checked against the entry that the names row points to, so a
            // shift by one row between the lists would show.
            for (intptr_t row = 0; row < n - 1; ++row) {
                const auto index = static_cast<int16_t>(indices[static_cast<size_t>(row)]);
                EXPECT_EQ(sizes.text(row), std::to_string(size_of(index)));
                EXPECT_EQ(sizes.send(LB_GETITEMDATA, row), offset_of(index));
            }
        }
    }
}

// Lists the host did not keep aligned are its own matter: rows the names list refuses for their
// position (LB_ERR) are left out, and the size rows stay.
TEST_F(Listing, ANamesListShorterThanTheSizesListRefusesLaterRows) {
    load(kEntries);
    List sizes, names;
    sizes.add("1");
    sizes.add("2");
    EXPECT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), 7);
    EXPECT_EQ(sizes.count(), 9);
    EXPECT_EQ(names.count(), 0);
}

// The lists as a listing finds them.
enum class Before { empty, added, inserted, listed, names_shorter, names_longer, crowded };

// The handles a listing is given.
enum class Handles { both, no_sizes, no_names, one_list };

// What one run leaves, taken out as values so that two runs can be compared after their lists are
// out of scope.
struct Outcome {
    int16_t listed;
    Strings sizes, names;
    Data size_data, name_data;
};

// The platform may hand all of a listing's rows to the lists at once; what it leaves must be what
// the messages leave an entry at a time. These are forced by a list-add fault armed so far ahead
// that it never fires: each add then has to meet it.
TEST_F(Listing, AllRowsAtOnceLeaveWhatOneEntryAtATimeLeaves) {
    PODTEST_LINUX_LAYER_ONLY("the controls take the rows an entry at a time either way");
    // Few sizes, so that rows tie in a sorted sizes list and their order among equals shows.
    std::vector<Stored> stored;
    // Folder, extension and size repeat with periods of 4, 3 and 7, so the filters cut across the
    // sizes. Entry 4, for example, is A\E4.raw with 0 bytes.
    const char* const folders[] = {"A\\", "b\\", "", "A\\DEEP\\"};
    const size_t sizes[] = {30, 7, 1000, 30, 0, 7, 30};
    for (size_t i = 0; i < 40; ++i) {
        stored.push_back(
            {folders[i % 4] + std::string("E") + std::to_string(i) + (i % 3 == 0 ? ".TXT" : ".raw"),
             sizes[i % 7]});
    }
    load(stored);

    // Brings two new lists into a starting state. Both runs of a comparison pass through here with
    // the same state, so a difference afterwards stems from the listing. In the state listed the
    // rows come from PODLISTDIR itself, so an armed fault acts on that round too.
    const auto prepare = [](const List& sizes, const List& names, Before before) {
        // Puts the name on the row its size was given, which keeps the lists aligned even when the
        // sizes sort. The name's data is the negative of the size's, so rows that change places or
        // lists show up in the comparison.
        const auto pair = [&](const std::string& size, const std::string& name, intptr_t data) {
            const intptr_t at = sizes.add(size);
            sizes.send(LB_SETITEMDATA, at, data);
            names.send(LB_SETITEMDATA, names.insert(at, name), -data);
        };
        switch (before) {
            case Before::empty:
                break;
            case Before::added:
                for (const char* size : {"30", "5", "1000", "30"})
                    pair(size, std::string("HOST ") + size, 99);
                break;
            case Before::inserted:  // out of order for a sorted list
                for (const char* size : {"7", "5", "30", "1000"}) {
                    // Position -1 means the end of the list, and an insert does not sort even in a
                    // sorted list.
                    sizes.insert(-1, size);
                    names.insert(-1, std::string("HOST ") + size);
                }
                break;
            case Before::listed:
                PODLISTDIR(sizes.handle, names.handle, "b", "");
                break;
            case Before::names_shorter:
                sizes.add("30");
                sizes.add("8");
                names.add("ONLY");
                break;
            case Before::names_longer:
                sizes.add("30");
                names.add("ONE");
                names.add("TWO");
                break;
            case Before::crowded:  // more than a merge with few new rows is worth
                // 211 is prime, so the 200 sizes all differ and come in scattered order: 0, 37,
                // 74, 111, 148, 185, 11 and so on.
                for (int i = 0; i < 200; ++i)
                    pair(std::to_string(i * 37 % 211), "HOST " + std::to_string(i), i);
                break;
        }
    };
    // Runs one listing on lists of its own. The fault is cleared after the listing, since one left
    // armed would push the next run onto the entry-at-a-time path as well.
    const auto run = [&](bool sorted_sizes, bool sorted_names, Before before, Handles handles,
                         const char* dir, const char* ext, bool one_at_a_time) {
        List sizes(sorted_sizes), names(sorted_names);
        if (one_at_a_time) HOSTSETFAULT(HOST_FAULT_LIST_ADD, INT32_MAX);
        prepare(sizes, names, before);
        podkit_handle s = sizes.handle, n = names.handle;
        if (handles == Handles::no_sizes) s = 0;
        if (handles == Handles::no_names) n = 0;
        // Sizes and names then both go into the sizes list, and the names list keeps just its
        // prepared rows.
        if (handles == Handles::one_list) n = s;
        const int16_t listed = PODLISTDIR(s, n, dir, ext);
        podtest::clear_faults();
        return Outcome{listed, sizes.texts(), names.texts(), sizes.data(), names.data()};
    };

    // Of the 40 entries these select 40, 10, 26 and 0.
    const struct {
        const char* dir;
        const char* ext;
    } filters[] = {{"", ""}, {"a", ""}, {"", "RAW"}, {"none", ""}};
    const Before befores[] = {Before::empty,  Before::added,         Before::inserted,
                              Before::listed, Before::names_shorter, Before::names_longer,
                              Before::crowded};
    // 2 * 2 sort flags, 7 starting states, 4 filters and 4 choices of handles make 448
    // combinations, each run both ways.
    for (const bool sorted_sizes : {false, true}) {
        for (const bool sorted_names : {false, true}) {
            for (const Before before : befores) {
                for (const auto& f : filters) {
                    for (const Handles handles :
                         {Handles::both, Handles::no_sizes, Handles::no_names, Handles::one_list}) {
                        SCOPED_TRACE(testing::Message()
                                     << "sorted " << sorted_sizes << sorted_names << " before "
                                     << static_cast<int>(before) << " handles "
                                     << static_cast<int>(handles) << " filter '" << f.dir << "' '"
                                     << f.ext << "'");
                        const Outcome each =
                            run(sorted_sizes, sorted_names, before, handles, f.dir, f.ext, true);
                        const Outcome all =
                            run(sorted_sizes, sorted_names, before, handles, f.dir, f.ext, false);
                        EXPECT_EQ(all.listed, each.listed);
                        EXPECT_EQ(all.sizes, each.sizes);
                        EXPECT_EQ(all.names, each.names);
                        EXPECT_EQ(all.size_data, each.size_data);
                        // The ASSERT ends the test at the first combination whose name data
                        // differ, which keeps one fault from being reported hundreds of times.
                        ASSERT_EQ(all.name_data, each.name_data);
                    }
                }
            }
        }
    }
}

// A sorted list box places a later add by its items alone: after a listing of hundreds of
// entries into two sorted lists (the names list's rows then out of its order), adds land where
// they land after the same listing an entry at a time. Random archives, a bounded number of
// rounds; rows that tie and rows that share their first 16 bytes.
TEST_F(Listing, LaterSortedAddsLandAsAfterTheRowsOneAtATime) {
    std::mt19937 random(11);
    const auto pick = [&](std::initializer_list<const char*> from) {
        return std::string(from.begin()[random() % from.size()]);
    };
    for (int round = 0; round < 12; ++round) {
        const size_t count = 200 + random() % 700;
        SCOPED_TRACE(testing::Message() << "round " << round << " entries " << count);
        std::vector<Stored> stored;
        for (size_t i = 0; i < count; ++i) {
            stored.push_back({pick({"", "ART\\", "art\\deep\\", "SND\\"}) +
                                  pick({"A", "b", "SKY", "sky", "E"}) + std::to_string(i % 97) +
                                  pick({".RAW", ".txt", ""}),
                              random() % 400});
        }
        load(stored);
        List sizes(true), names(true), each_sizes(true), each_names(true);
        ASSERT_EQ(PODLISTDIR(sizes.handle, names.handle, "", ""), static_cast<int16_t>(count));
        // A fault armed so far ahead that it never fires makes every add meet it: one at a time.
        ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, INT32_MAX), 1);
        ASSERT_EQ(PODLISTDIR(each_sizes.handle, each_names.handle, "", ""),
                  static_cast<int16_t>(count));
        podtest::clear_faults();
        ASSERT_EQ(names.texts(), each_names.texts());
        for (int k = 0; k < 40; ++k) {
            const std::string row = pick({"A", "b", "SKY", "e"}) + std::to_string(random() % 97) +
                                    pick({"      RAW  ", "     TXT  ", "         "}) +
                                    pick({"", "ART\\", "art\\deep\\", "SND\\"});
            ASSERT_EQ(names.add(row), each_names.add(row)) << row;
            const std::string size = std::to_string(random() % 400);
            ASSERT_EQ(sizes.add(size), each_sizes.add(size)) << size;
        }
        ASSERT_EQ(names.texts(), each_names.texts());
        PODFREEDIR();
    }
}

}  // namespace
