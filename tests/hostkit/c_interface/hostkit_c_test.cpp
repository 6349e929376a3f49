// The host kit's C interface as a C program meets it, through libpodkit-host.so and the
// library's own shared library: handles many at once, lookup, reads at an offset, a change by
// another program between reads, history and verify.
#include "podkit/hostkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::Bytes;

// Lets unique_ptr close the handle on each way out of a test, a failed assertion included.
// unique_ptr does not call it for a null pointer.
struct Close {
    void operator()(podkit_archive* archive) const { podkit_close(archive); }
};
using Handle = std::unique_ptr<podkit_archive, Close>;

class HostKitC : public podtest::PodTest {
protected:
    // The archive's comment is its bare file name, which a test can compare with podkit_comment.
    // Entry i is filled from seed + i.
    std::string make(const std::string& name, const std::vector<std::string>& names, size_t size,
                     uint8_t seed) {
        std::vector<podtool::PackEntry> entries;
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back({names[i], podtest::pattern(size, static_cast<uint8_t>(seed + i))});
        std::string error;
        podtest::write_all(path(name), podtool::build_archive(name, entries, error));
        EXPECT_TRUE(error.empty()) << error;
        return path(name);
    }

    static Handle open(const std::string& archive_path) {
        podkit_archive* raw = nullptr;
        const int32_t opened = podkit_open(archive_path.c_str(), &raw);
        // Owned before the result is looked at, so a handle that came with a failed open is closed
        // too, after its error text has been read.
        Handle handle(raw);
        EXPECT_EQ(opened, 1) << podkit_error_text(raw);
        return handle;
    }
};

TEST_F(HostKitC, HandlesManyAtOnceReadTheirOwnEntriesAtAnyOffset) {
    std::vector<Handle> handles;
    // Seeds 20 apart keep the two entries of each archive distinct from those of the others:
    // archive 7 uses 140 and 141.
    for (int i = 0; i < 8; ++i) {
        handles.push_back(open(make("h" + std::to_string(i) + ".pod",
                                    {"FOLDER\\LONG_ENTRY_NAME_HERE.BIN", "B.TXT"}, 200,
                                    static_cast<uint8_t>(20 * i))));
    }
    for (int i = 7; i >= 0; --i) {
        podkit_archive* handle = handles[static_cast<size_t>(i)].get();
        ASSERT_EQ(podkit_entry_count(handle), 2);
        EXPECT_EQ(std::string(podkit_comment(handle)), "h" + std::to_string(i) + ".pod");
        podkit_entry entry{};
        ASSERT_EQ(podkit_entry_at(handle, 0, &entry), 1);
        EXPECT_STREQ(entry.name, "FOLDER\\LONG_ENTRY_NAME_HERE.BIN");
        uint8_t bytes[64];
        // 64 bytes are asked for at offset 150 of 200, and the return value is the 50 that are
        // left.
        EXPECT_EQ(podkit_read(handle, 1, 150, bytes, sizeof bytes), 50);
        const Bytes expected = podtest::pattern(200, static_cast<uint8_t>(20 * i + 1));
        EXPECT_TRUE(std::equal(bytes, bytes + 50, expected.begin() + 150));
    }
    // Changes through two handles in turn, each through the library's one directory.
    for (int i : {3, 5, 3}) {
        // Handle 3 is changed twice with handle 5 in between, so its second change must find its
        // own directory again.
        const Bytes data(9, static_cast<uint8_t>(i));
        ASSERT_EQ(podkit_replace(handles[static_cast<size_t>(i)].get(), 1, data.data(), 9), 1)
            << podkit_error_text(handles[static_cast<size_t>(i)].get());
    }
    podkit_replacement steps[4];
    EXPECT_EQ(podkit_history(handles[3].get(), 1, steps, 4), 2);
    // The steps run from the newest to the oldest: the last one leads back to the original 200
    // bytes, not to the nine written by the first replacement.
    EXPECT_EQ(steps[1].size, 200);
    EXPECT_STREQ(podkit_history_problem(handles[3].get()), "");
    EXPECT_EQ(podkit_restore(handles[3].get(), 1), 1);
    EXPECT_EQ(podkit_restore(handles[0].get(), 1), 0);  // nothing to undo
    // With no buffer and room for none, the call just counts: two replacements less the one
    // restored.
    EXPECT_EQ(podkit_history(handles[3].get(), 1, nullptr, 0), 1);
}

TEST_F(HostKitC, LookupTakesWhatUsersType) {
    // The entries are the size of a palette, so that SKY.ACT can serve as one for SKY.RAW in the
    // palette lookup below.
    const Handle handle = open(make(
        "names.pod",
        {"ART\\SKY.RAW", "ART\\SEA.RAW", "ART\\SKY.ACT", "TEXT\\README.TXT", "OTHER\\README.TXT"},
        POD_PALETTE_SIZE, 0));
    // A key may be an index with or without @, a path with either slash, a bare file name or a
    // pattern, in any letter case. readme.txt fails because two folders hold one, and @9 because
    // there are five entries.
    const struct {
        const char* key;
        int32_t index;  // or the failure
    } cases[] = {
        {"@2", 2},
        {"3", 3},
        {"art/sky.raw", 0},
        {"sea.raw", 1},
        {"ART\\S?A.*", 1},
        {"readme.txt", POD_ERR_RANGE},
        {"**.ACT", 2},
        {"nothing", POD_ERR_RANGE},
        {"@9", POD_ERR_RANGE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(podkit_find(handle.get(), c.key), c.index) << c.key;
        // The failure codes are negative and indices are not, so the sign tells them apart; a
        // failed lookup must also leave a text.
        if (c.index < 0) {
            EXPECT_STRNE(podkit_error_text(handle.get()), "") << c.key;
        }
    }
    int32_t found[8];
    EXPECT_EQ(podkit_find_all(handle.get(), "ART/*.RAW", found, 8), 2);
    EXPECT_EQ(found[1], 1);
    EXPECT_EQ(podkit_find_all(handle.get(), "**", found, 1), 5);  // all named, one given
    const char* reason = nullptr;
    // The picture is ART\SKY.RAW, and entry 2 is ART\SKY.ACT, with the same name before the
    // extension.
    EXPECT_EQ(podkit_palette_for(handle.get(), 0, &reason), 2);
    EXPECT_STREQ(reason, "named after the picture");
    char shown[16];
    // The escape byte becomes the four characters \x1b, so 1 + 4 + 3 = 8; the closing zero is not
    // counted.
    EXPECT_EQ(podkit_printable("a\x1b[2J", shown, sizeof shown), 8);
    EXPECT_STREQ(shown, "a\\x1b[2J");
}

TEST_F(HostKitC, TheExtractPlanGivesSafeNamesKeptApart) {
    // The last name is written as two literals because B and E are hex digits and would otherwise
    // be read as part of the \x01 escape.
    const Handle handle =
        open(make("plan.pod",
                  {"..\\..\\ESCAPE.TXT", "A", "A\\B.TXT", "C:\\DRIVE.TXT", "CASE.TXT", "case.txt",
                   "\x01"
                   "BELL.TXT"},
                  4, 0));
    // Gives each target as "index:path", so one comparison covers which entries were chosen, their
    // order and their paths.
    const auto plan = [&](const char* key, int32_t fold) {
        std::vector<std::string> targets;
        const int32_t count = podkit_extract_plan(handle.get(), key, fold);
        for (int32_t i = 0; i < count; ++i) {
            int32_t index = -1;
            const char* target = podkit_extract_target_at(handle.get(), i, &index);
            EXPECT_NE(target, nullptr);
            targets.push_back(std::to_string(index) + ":" + (target ? target : ""));
        }
        return targets;
    };
    // A must be a folder for A/B.TXT, so the file A steps aside with its own index as the suffix.
    // Climbing parts and the drive are dropped, and the control byte becomes an underscore.
    EXPECT_EQ(plan("**", 0),
              (std::vector<std::string>{"0:ESCAPE.TXT", "1:A~1", "2:A/B.TXT", "3:DRIVE.TXT",
                                        "4:CASE.TXT", "5:case.txt", "6:_BELL.TXT"}));
    // Where letter case does not count, the second of two alike names moves aside.
    EXPECT_EQ(plan("*.txt", 1)[1], "5:case.txt~5");
    EXPECT_EQ(podkit_extract_plan(handle.get(), "*.NONE", 0), POD_ERR_RANGE);
    EXPECT_STRNE(podkit_error_text(handle.get()), "");
    // Starts at 7 so that the -1 must come from the call. A plan that matched nothing leaves no
    // targets of the earlier plan to be fetched.
    int32_t index = 7;
    EXPECT_EQ(podkit_extract_target_at(handle.get(), 0, &index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST_F(HostKitC, AChangeByAnotherProgramBetweenReadsIsToldOrFollowedByName) {
    const std::string archive_path = make("other.pod", {"A.BIN", "B.BIN"}, 300, 7);
    const Handle handle = open(archive_path);
    uint8_t before[300];
    ASSERT_EQ(podkit_read(handle.get(), 1, 0, before, 300), 300);
    podtest::write_all(path("new.bin"), Bytes(10, 0xAB));
    ASSERT_EQ(podtest::run_cli({"replace", archive_path, "A.BIN", path("new.bin")}).status, 0);
    ASSERT_EQ(podtest::run_cli({"rebuild", archive_path, "--in-place", "--force"}).status, 0);
    uint8_t bytes[300];
    EXPECT_EQ(podkit_read(handle.get(), 1, 0, bytes, 300), POD_ERR_CHANGED);
    // The refused read did not take in the new state, so the check still reports the change; the
    // read by name below is what reloads.
    EXPECT_EQ(podkit_check(handle.get()), POD_ERR_CHANGED);
    int32_t index = -1;
    EXPECT_EQ(podkit_read_named(handle.get(), "b.bin", 0, bytes, 300, &index), 300);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(std::equal(bytes, bytes + 300, before));
    // Reads by index work again after that reload, and entry 0 now gives the ten bytes put there
    // by the other program.
    EXPECT_EQ(podkit_read(handle.get(), 0, 0, bytes, 300), 10);
    EXPECT_EQ(bytes[0], 0xAB);
    // A change through the kit checks first, and writes nothing into a changed archive.
    ASSERT_EQ(podtest::run_cli({"replace", archive_path, "B.BIN", path("new.bin")}).status, 0);
    const Bytes on_disk = podtest::read_all(archive_path);
    // Entry 1 was changed outside and entry 0 is the target here, yet the replacement is refused.
    // The bytes on disk were taken just before, to show that nothing was written.
    EXPECT_EQ(podkit_replace(handle.get(), 0, bytes, 3), POD_ERR_CHANGED);
    EXPECT_EQ(podtest::read_all(archive_path), on_disk);
    // Returns the number of entries, and accepts the new state, so the same replacement then goes
    // through.
    EXPECT_EQ(podkit_reload(handle.get()), 2);
    EXPECT_EQ(podkit_replace(handle.get(), 0, bytes, 3), 1) << podkit_error_text(handle.get());
}

TEST_F(HostKitC, FailuresComeWithTheirTextAndTheSystemsReason) {
    podkit_archive* raw = nullptr;
    EXPECT_EQ(podkit_open(path("missing.pod").c_str(), &raw), POD_ERR_OPEN);
    // A failed open still hands back a handle, which carries the text and the errno and has to be
    // closed like the others.
    const Handle missing(raw);
    EXPECT_STREQ(podkit_error_text(missing.get()), "no such file or directory");
    EXPECT_EQ(podkit_system_error(missing.get()), ENOENT);
    EXPECT_EQ(podkit_entry_count(missing.get()), 0);
    // Findings of a damaged archive, each with its entry and words.
    Bytes bytes = podtest::read_all(make("damaged.pod", {"A.BIN", "a.bin"}, 16, 0));
    // Five bytes after the last entry become the trailer finding; the two names that differ in
    // letter case alone become the name-twin.
    bytes.insert(bytes.end(), 5, 0);
    podtest::write_all(path("damaged.pod"), bytes);
    const Handle damaged = open(path("damaged.pod"));
    ASSERT_EQ(podkit_verify(damaged.get()), 2);
    podkit_finding finding{};
    ASSERT_EQ(podkit_finding_at(damaged.get(), 0, &finding), 1);
    EXPECT_STREQ(finding.kind, "name-twin");
    // The finding is put on the later twin, with the earlier one as the other.
    EXPECT_EQ(finding.entry, 1);
    EXPECT_EQ(finding.other, 0);
    ASSERT_EQ(podkit_finding_at(damaged.get(), 1, &finding), 1);
    EXPECT_STREQ(finding.kind, "trailer");
    EXPECT_EQ(podkit_finding_at(damaged.get(), 2, &finding), POD_ERR_RANGE);
    EXPECT_EQ(podkit_trailer_length(damaged.get()), 5);
}

}  // namespace
