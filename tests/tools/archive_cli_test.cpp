// The commands that make whole archives (pack) and check them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "archive_writer.h"
#include "podkit/podkit.h"
#include "support.h"
#include "tools/run_cli.h"

namespace {

namespace fs = std::filesystem;
using podtest::Bytes;
using podtest::read_all;
using podtest::run_cli;
using podtest::write_all;

class ArchiveCli : public podtest::PodTest {
protected:
    // A file of `size` zero bytes that takes no room on disk.
    std::string sparse(const std::string& name, int64_t size) {
        const std::string file = path(name);
        write_all(file, {});
        fs::resize_file(file, static_cast<uintmax_t>(size));
        return file;
    }

    std::vector<std::string> names_in(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The stored names of an archive's entries, read through the library.
    std::vector<std::string> entry_names(const std::string& archive) {
        std::vector<std::string> names;
        const Bytes bytes = read_all(archive);
        const int16_t count = PODINITDIR(archive.c_str());
        for (int16_t i = 0; i < count; ++i) {
            const char* name = reinterpret_cast<const char*>(bytes.data() + POD_HEADER_SIZE +
                                                             POD_DIRENTRY_SIZE * i);
            names.emplace_back(name, strnlen(name, POD_NAME_SIZE));
        }
        PODFREEDIR();
        return names;
    }
};

TEST_F(ArchiveCli, PackRefusesWhatIsNotARegularFileOrBreaksALimit) {
    fs::create_directories(dir_ / "folder");
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    write_all(path("small"), Bytes(5, 1));
    const std::string big = sparse("big", 16 * 1024 * 1024 + 1);
    const std::string full = sparse("full", 16 * 1024 * 1024);
    std::vector<std::string> many = {"pack", path("out.pod")};
    for (int i = 0; i < 1025; ++i)
        many.push_back("E" + std::to_string(i) + "=" + path("small"));

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"pack", path("out.pod"), "A=" + path("folder")}, "a folder, not a regular file"},
        {{"pack", path("out.pod"), "A=/dev/zero"}, "a device, not a regular file"},
        {{"pack", path("out.pod"), "A=" + path("fifo")}, "a pipe, not a regular file"},
        {{"pack", path("out.pod"), "A=" + path("small"), "B=" + big}, "16 MiB"},
        {{"pack", path("out.pod"), "A=" + full, "B=" + full, "C=" + full, "D=" + full, "E=" + full,
          "F=" + path("small")},
         "beyond 64 MiB"},
        {many, "more than an archive holds (1024)"},
        {{"pack", path("out.pod"), "ART\\Sky.raw=" + path("small"), "art/x=" + path("small"),
          "ART\\SKY.RAW=" + path("small")},
         "differ only in letter case"},
        {{"pack", path("out.pod"), std::string(33, 'N') + "=" + path("small")},
         "longer than 32 characters"},
    };
    const std::vector<std::string> before = names_in(dir_);
    for (const Case& c : cases) {
        const auto result = run_cli(c.args);
        EXPECT_EQ(result.status, 1) << c.message << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(names_in(dir_), before) << c.message << ": nothing written, nothing left behind";
    }
}

TEST_F(ArchiveCli, PackStreamsTheLargestEntryAndTheFurthestStartIntact) {
    // The fifth entry starts exactly at 64 MiB, behind the largest entries: the library reads it.
    const int32_t head = POD_HEADER_SIZE + 5 * POD_DIRENTRY_SIZE;
    const std::string first = sparse("first", 16 * 1024 * 1024 - head);
    const std::string full = sparse("full", 16 * 1024 * 1024);
    const Bytes tail = podtest::pattern(1000);
    write_all(path("tail"), tail);
    const std::string out = path("out.pod");
    const auto result = run_cli(
        {"pack", out, "A=" + first, "B=" + full, "C=" + full, "D=" + full, "E=" + path("tail")});
    ASSERT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(PODINITDIR(out.c_str()), 5);
    int32_t offset = 0, size = 0;
    ASSERT_EQ(PODGETDIRENTRY(&offset, &size, 4), 4);
    EXPECT_EQ(size, 1000);
    EXPECT_EQ(offset, POD_MAX_OFFSET);
    Bytes back(1000);
    EXPECT_EQ(FILEREADSTRING(back.data(), offset, size, out.c_str()), 1000);
    EXPECT_EQ(back, tail);
    PODFREEDIR();
}

TEST_F(ArchiveCli, PackFromAFolderNeverFollowsLinks) {
    const fs::path src = dir_ / "src";
    fs::create_directories(src / "ART");
    fs::create_directories(dir_ / "elsewhere");
    write_all(src / "ART" / "SKY.RAW", Bytes(4, 7));
    write_all(dir_ / "outside.txt", Bytes(3, 9));
    write_all(dir_ / "elsewhere" / "SECRET.TXT", Bytes(2, 9));
    fs::create_symlink("../../outside.txt", src / "ART" / "LINK.TXT");
    fs::create_directory_symlink("../elsewhere", src / "LINKED");
    ASSERT_EQ(mkfifo((src / "PIPE").c_str(), 0600), 0);

    const std::string out = path("out.pod");
    const auto result = run_cli({"pack", out, "--from", src.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(entry_names(out), std::vector<std::string>{"ART\\SKY.RAW"});
    for (const char* skipped :
         {"LINK.TXT: a symbolic link", "LINKED: a symbolic link", "PIPE: not a regular file"}) {
        EXPECT_NE(result.err.find(skipped), std::string::npos) << result.err;
    }

    // A folder of nothing but links packs nothing, and says so.
    const fs::path links = dir_ / "links";
    fs::create_directories(links);
    fs::create_directory_symlink("../elsewhere", links / "A");
    const auto empty = run_cli({"pack", path("empty.pod"), "--from", links.string()});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("no regular files to pack (1 skipped)"), std::string::npos)
        << empty.err;
    EXPECT_FALSE(fs::exists(path("empty.pod")));
}

}  // namespace
