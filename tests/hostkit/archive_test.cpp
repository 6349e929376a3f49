// The host kit's Archive: many open at once over the library's one directory, reads that
// notice a change made by another program, and changes through the exports.
#include "hostkit/archive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::Bytes;
namespace fs = std::filesystem;

// Temporary archives for the tests of hostkit::Archive: make writes one to disk and read fetches a
// whole entry of it, so a test can compare bytes with the pattern they were made from.
class KitArchive : public podtest::PodTest {
protected:
    // An archive of the named entries, each filled with its own pattern.
    std::string make(const std::string& name, const std::vector<std::string>& names,
                     size_t size = 100, uint8_t seed = 0) {
        // Entry i is filled from seed + i, so the second entry of an archive made with seed 100
        // holds pattern 101. The tests compute what they expect from the same sum.
        std::vector<podtool::PackEntry> entries;
        for (size_t i = 0; i < names.size(); ++i)
            entries.push_back({names[i], podtest::pattern(size, static_cast<uint8_t>(seed + i))});
        std::string error;
        const Bytes bytes = podtool::build_archive("comment " + name, entries, error);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning a string cannot do.
        EXPECT_TRUE(error.empty()) << error;
        podtest::write_all(path(name), bytes);
        return path(name);
    }

    // Sizes the buffer from the entry and then cuts it to the count really read, so a refused read
    // comes back empty. An index with no entry still goes through archive.read with an empty
    // buffer, so the caller gets that call's status.
    static Bytes read(hostkit::Archive& archive, int16_t index, hostkit::Status* status = nullptr) {
        const hostkit::Entry* entry = archive.entry(index);
        Bytes bytes(entry != nullptr ? static_cast<size_t>(entry->size) : 0);
        size_t got = 0;
        const hostkit::Status done = archive.read(index, 0, bytes.data(), bytes.size(), got);
        if (status != nullptr) *status = done;
        bytes.resize(got);
        return bytes;
    }
};

TEST_F(KitArchive, ManyOpenAtOnceEachWithItsOwnDirectoryAndData) {
    std::vector<std::unique_ptr<hostkit::Archive>> open;
    // The archives differ in size (50 to 54 bytes) as well as in seed, so a read served from
    // another archive's directory shows at least in its length.
    for (int i = 0; i < 5; ++i) {
        const std::string name = "a" + std::to_string(i) + ".pod";
        make(name, {"LONG\\FOLDER\\NAME_OF_ENTRY.TXT", "B" + std::to_string(i) + ".BIN"}, 50 + i,
             static_cast<uint8_t>(i * 10));
        open.push_back(std::make_unique<hostkit::Archive>());
        ASSERT_TRUE(open.back()->open(path(name)).ok());
    }
    // Each reads its own bytes and changes its own file, in any order, through the one
    // directory the library keeps.
    for (int round = 0; round < 2; ++round) {
        for (int i = 4; i >= 0; --i) {
            hostkit::Archive& archive = *open[static_cast<size_t>(i)];
            EXPECT_EQ(archive.comment(), "comment a" + std::to_string(i) + ".pod");
            EXPECT_EQ(archive.entries()[0].name, "LONG\\FOLDER\\NAME_OF_ENTRY.TXT");
            // Stored as B0.BIN and so on, asked for in lower case: letter case must not matter to
            // the lookup.
            EXPECT_EQ(archive.find("b" + std::to_string(i) + ".bin").index, 1);
            EXPECT_EQ(read(archive, 1), podtest::pattern(50 + i, static_cast<uint8_t>(i * 10 + 1)));
        }
        // The fill byte names both round and archive: round 1 writes 16 + 2 = 18 into archive 2,
        // where round 0 wrote 2.
        for (int i = 0; i < 5; ++i) {
            const Bytes data(7, static_cast<uint8_t>(round * 16 + i));
            ASSERT_TRUE(open[static_cast<size_t>(i)]->replace(0, data.data(), 7).ok());
        }
        // A loop of its own, run after all five replacements, so that one landing in a neighbour's
        // file is caught.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(read(*open[static_cast<size_t>(i)], 0),
                      Bytes(7, static_cast<uint8_t>(round * 16 + i)));
        }
    }
    bool restored = false;
    // Undoes round 1's replacement alone, so entry 0 goes back to round 0's seven bytes of 2 and
    // not to its first pattern.
    ASSERT_TRUE(open[2]->restore(0, restored).ok());
    EXPECT_TRUE(restored);
    // Another archive turns to the library between the restore and the read, so archive 2 cannot
    // rely on having been the last to use it.
    ASSERT_TRUE(open[3]->use_library().ok());
    EXPECT_EQ(read(*open[2], 0), Bytes(7, 2));
    pod::Chain chain;
    ASSERT_TRUE(open[2]->chain(0, chain).ok());
    // Two replacements less the one restored leave one step.
    EXPECT_EQ(chain.steps.size(), 1u);
}

TEST_F(KitArchive, AChangeByAnotherProgramIsNeverReadAsTheOldEntry) {
    struct Case {
        const char* what;
        std::vector<std::string> command;  // after the archive's path
    };
    const Case cases[] = {
        {"a replacement", {"replace", "@0", ""}},
        {"a rebuild in place after a replacement", {"rebuild", "--in-place", "--force"}},
        {"an entry removed", {"remove", "A.BIN", "--in-place", "--force"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string archive_path = make("changed.pod", {"A.BIN", "B.BIN"}, 300);
        podtest::write_all(path("new.bin"), Bytes(40, 0xEE));
        // The replacement is made before the kit opens the archive, which leaves the rebuild as
        // the one change it has to notice.
        if (std::string(c.command[0]) == "rebuild") {
            ASSERT_EQ(podtest::run_cli({"replace", archive_path, "@0", path("new.bin")}).status, 0);
        }
        hostkit::Archive archive;
        ASSERT_TRUE(archive.open(archive_path).ok());
        // None of the commands touches the data of B.BIN, so these bytes must come back after the
        // reload, whatever index B.BIN then has.
        const Bytes b_before = read(archive, 1);
        // The archive's path goes in right after the command word, and an argument left empty in
        // the table becomes the path of new.bin.
        std::vector<std::string> args{c.command[0], archive_path};
        for (size_t i = 1; i < c.command.size(); ++i)
            args.push_back(c.command[i].empty() ? path("new.bin") : c.command[i]);
        const podtest::CliResult changed = podtest::run_cli(args);
        ASSERT_EQ(changed.status, 0) << changed.err;
        const std::string command = c.command[0];
        hostkit::Status status;
        // Refused even where the command replaced entry 0 and left entry 1 alone: the check is on
        // the archive, not on the entry asked for.
        EXPECT_TRUE(read(archive, 1, &status).empty());
        EXPECT_EQ(status.code, POD_ERR_CHANGED) << status.text;
        // Still refused by index until the host reloads; a name reloads by itself.
        EXPECT_EQ(read(archive, 0, &status).size(), 0u);
        EXPECT_EQ(status.code, POD_ERR_CHANGED);
        // Larger than the 300 bytes of B.BIN, so that got has to come from the entry and not from
        // the buffer.
        Bytes named(400);
        size_t got = 0;
        int16_t index = -1;
        ASSERT_TRUE(archive.read_named("b.bin", 0, named.data(), named.size(), got, index).ok());
        named.resize(got);
        EXPECT_EQ(named, b_before);
        // With A.BIN removed, B.BIN moves up from 1 to 0, which is why an index kept from before
        // the change cannot be used.
        EXPECT_EQ(index, command == "remove" ? 0 : 1);
        if (command == "replace") {
            EXPECT_EQ(read(archive, 0), Bytes(40, 0xEE));
        }
    }
}

TEST_F(KitArchive, ARenameOverThePathIsFollowedAndItsDirectoryCompared) {
    const std::string archive_path = make("renamed.pod", {"A.BIN", "B.BIN"}, 64);
    hostkit::Archive archive;
    ASSERT_TRUE(archive.open(archive_path).ok());
    // The same layout, other bytes: read from the file the path names now.
    make("other.pod", {"A.BIN", "B.BIN"}, 64, 100);
    // The names and sizes already match, but make puts each archive's own name in its comment, so
    // the head is taken from the opened archive. The lambda finishes before write_all starts, so
    // other.pod is read in full before it is overwritten.
    podtest::write_all(path("other.pod"), [&] {
        Bytes bytes = podtest::read_all(path("other.pod"));
        const Bytes own = podtest::read_all(archive_path);
        std::copy(own.begin(), own.begin() + POD_HEADER_SIZE, bytes.begin());
        return bytes;
    }());
    // The rename puts a different file under the path, while a descriptor opened earlier would
    // still lead to the old one. Pattern 101 comes from the new file; the old one holds pattern 1.
    fs::rename(path("other.pod"), archive_path);
    EXPECT_EQ(read(archive, 1), podtest::pattern(64, 101));
    // Another layout under the path: a change.
    make("third.pod", {"A.BIN", "B.BIN", "C.BIN"}, 64);
    fs::rename(path("third.pod"), archive_path);
    hostkit::Status status;
    read(archive, 1, &status);
    EXPECT_EQ(status.code, POD_ERR_CHANGED);
    // Gone altogether: a change as well, never the old file's bytes.
    ASSERT_TRUE(archive.reload().ok());
    // The reload above accepted the three-entry archive, so the change reported next can come from
    // the removal alone.
    fs::remove(archive_path);
    read(archive, 0, &status);
    EXPECT_EQ(status.code, POD_ERR_CHANGED);
}

TEST_F(KitArchive, OpeningRefusesWhatIsNoArchiveInTheSystemsOrVerifysWords) {
    // Opening a pipe for reading normally waits for a writer, and none comes here, so an open that
    // waited would hang the test.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    podtest::write_all(path("short.pod"), Bytes(10, 0));
    podtest::write_all(path("count.pod"), Bytes(200, 'x'));
    fs::create_directory(path("folder"));
    struct Case {
        std::string path;
        int32_t code;
        std::string text;
    };
    // The last two rows share their words and differ in the code: ten bytes are too few to read a
    // head from, while 200 are read and then found invalid.
    const Case cases[] = {
        {path("fifo"), POD_ERR_OPEN, "a pipe, not a regular file"},
        {path("folder"), POD_ERR_OPEN, "is a directory"},
        {path("missing.pod"), POD_ERR_OPEN, "no such file or directory"},
        {"/dev/null", POD_ERR_OPEN, "a device, not a regular file"},
        {path("short.pod"), POD_ERR_READ, "not a POD archive"},
        {path("count.pod"), POD_ERR_INVALID, "not a POD archive"},
    };
    for (const Case& c : cases) {
        hostkit::Archive archive;
        const hostkit::Status status = archive.open(c.path);
        EXPECT_EQ(status.code, c.code) << c.path;
        EXPECT_EQ(status.text, c.text) << c.path;
        EXPECT_FALSE(archive.is_open());
    }
}

TEST_F(KitArchive, ReadsStayInsideTheEntryAndSayWhyTheyStop) {
    const std::string archive_path = make("cut.pod", {"A.BIN", "B.BIN"}, 1000);
    hostkit::Archive archive;
    ASSERT_TRUE(archive.open(archive_path).ok());
    Bytes buffer(600);
    size_t got = 0;
    // 600 bytes are asked for at offset 700 of 1000. A short read at the entry's end is a success,
    // and got carries the 300.
    ASSERT_TRUE(archive.read(0, 700, buffer.data(), buffer.size(), got).ok());
    EXPECT_EQ(got, 300u);  // to the entry's end
    EXPECT_TRUE(
        std::equal(buffer.begin(), buffer.begin() + 300, podtest::pattern(1000, 0).begin() + 700));
    EXPECT_EQ(archive.read(2, 0, buffer.data(), 1, got).code, POD_ERR_RANGE);
    // Cut inside B by another program, and read again.
    Bytes bytes = podtest::read_all(archive_path);
    // B.BIN is last in the file, so the ten bytes lost are its own and 990 of its 1000 remain.
    bytes.resize(bytes.size() - 10);
    podtest::write_all(archive_path, bytes);
    ASSERT_TRUE(archive.reload().ok());
    // The first 600 bytes lie before the cut, so this read succeeds; reading the whole entry below
    // runs into the cut and fails.
    const hostkit::Status cut = archive.read(1, 0, buffer.data(), buffer.size(), got);
    EXPECT_TRUE(cut.ok());
    EXPECT_EQ(got, 600u);
    Bytes whole;
    const hostkit::Status streamed = archive.read_entry(1, [&](const uint8_t* b, size_t n) {
        whole.insert(whole.end(), b, b + n);
        return true;
    });
    EXPECT_EQ(streamed.code, POD_ERR_READ);
    EXPECT_EQ(streamed.text, "incomplete: the archive holds 990 of its 1000 bytes");
}

}  // namespace
