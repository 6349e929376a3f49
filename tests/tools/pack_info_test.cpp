/*
 * Checks the commands that make archives, demo and pack, and the info command that describes them.
 * The tests write small source files, run the tool on them and then look at the result twice over:
 * through the library's directory functions or the raw bytes, and through the text that info
 * prints. The last test collects failing command lines with their status and message.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_archive.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

// The tests start from an empty setting and write the archives they need themselves.
class PackInfo : public podtest::PodTest {};

TEST_F(PackInfo, DemoWritesTheBundledArchiveAndRefusesToOverwrite) {
    const std::string file = path("demo.pod");
    auto result = run_cli({"demo", file});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_all(file), podtool::demo_archive());

    // The same command again: the file now exists, so it is refused until --force is given.
    result = run_cli({"demo", file});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("exists already"), std::string::npos) << result.err;
    EXPECT_EQ(run_cli({"demo", "--force", file}).status, 0);
}

TEST_F(PackInfo, PackThenInfoShowsEveryEntry) {
    write_all(path("a.bin"), Bytes(10, 1));
    write_all(path("b.bin"), Bytes(300, 2));
    const std::string out = path("new.pod");
    auto result = run_cli({"pack", out, "ART\\A.RAW=" + path("a.bin"),
                           "SOUND\\B.WAV=" + path("b.bin"), "--comment", "made by a test"});
    ASSERT_EQ(result.status, 0) << result.err;

    // PODINITDIR loads the directory that PODGETDIRENTRY reads from, and returns the number of
    // entries; PODFREEDIR releases it again.
    ASSERT_EQ(PODINITDIR(out.c_str()), 2);
    int32_t offset = 0, size = 0;
    EXPECT_EQ(PODGETDIRENTRY(&offset, &size, 1), 1);
    // Data follow the directory in the order of the arguments, so the second entry starts after
    // the 10 bytes of the first.
    EXPECT_EQ(offset, POD_HEADER_SIZE + 2 * POD_DIRENTRY_SIZE + 10);
    EXPECT_EQ(size, 300);
    PODFREEDIR();

    result = run_cli({"info", out});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("comment: made by a test"), std::string::npos);
    EXPECT_NE(result.out.find("entries: 2"), std::string::npos);
    // Index, offset and size: the header and two directory entries take 164 bytes, and 10 more for
    // A.RAW make 174.
    EXPECT_NE(result.out.find("    1        174        300  SOUND\\B.WAV"), std::string::npos)
        << result.out;
}

TEST_F(PackInfo, PackAFolder) {
    std::filesystem::create_directories(dir_ / "src" / "ART");
    write_all(dir_ / "src" / "ART" / "SKY.RAW", Bytes(64000, 3));
    write_all(dir_ / "src" / "README.TXT", Bytes(5, 'x'));
    // However the folder is spelled, the names are the paths below it.
    for (const std::string& from :
         {path("src"), path("src") + "/", path("src") + "/.", path("src/ART") + "/.."}) {
        // The same archive is written in each round, which is why pack gets --force.
        const std::string out = path("folder.pod");
        auto result = run_cli({"pack", "--force", out, "--from", from});
        ASSERT_EQ(result.status, 0) << from << ": " << result.err;
        result = run_cli({"info", out});
        EXPECT_NE(result.out.find("  ART\\SKY.RAW\n"), std::string::npos) << from << result.out;
        EXPECT_NE(result.out.find("  README.TXT\n"), std::string::npos) << from << result.out;
    }
}

// The name fills its 32-byte field and leaves no room for a terminator, so a reader has to stop at
// the field's width.
TEST_F(PackInfo, InfoShowsAFull32CharacterName) {
    const std::string file = path("demo.pod");
    write_all(file, podtool::demo_archive());
    const auto result = run_cli({"info", file});
    EXPECT_NE(result.out.find("TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT\n"), std::string::npos);
}

TEST_F(PackInfo, ErrorsAreOneLineNamingTheFile) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    write_all(path("short.pod"), Bytes(10, 0));
    // A complete header whose entry count reads 65535, with no directory behind it.
    Bytes bad_count(POD_HEADER_SIZE, 0);
    bad_count[0] = 0xFF;
    bad_count[1] = 0xFF;
    write_all(path("count.pod"), bad_count);
    const Case cases[] = {
        {{"info", path("missing.pod")}, 1, path("missing.pod") + ": no such file or directory"},
        {{"info", path("short.pod")}, 1, path("short.pod") + ": not a POD archive"},
        {{"info", path("count.pod")}, 1, path("count.pod") + ": not a POD archive"},
        {{"pack", path("x.pod"), "NAMEONLY"}, 2, "not NAME=FILE"},
        {{"pack", path("x.pod"), std::string(33, 'N') + "=" + path("short.pod")},
         1,
         "longer than 32 characters"},
        {{"pack", path("x.pod"), "A=" + path("nofile")}, 1, path("nofile") + ": cannot be opened"},
        {{"frobnicate"}, 2, ""},
        {{}, 2, ""},
    };
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, c.status) << c.args[0] << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // Usage errors, status 2, are not held to a single line.
        if (c.status == 1) {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path("x.pod"))) << "a failed pack writes nothing";
}

}  // namespace
