// The path utilities: existence tests against the file system, and the split and join
// exports with their lengths and buffer bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "podkit/podkit.h"
#include "support.h"

namespace {

struct Split {
    const char* path;
    const char* dir;
    const char* file;
    const char* root;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Split.
// It makes a failed case show its path instead of the raw bytes of four pointers.
void PrintTo(const Split& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

// The directory keeps its separator or drive colon, so "C:SKY.RAW" gives "C:". A last part of "."
// or ".." counts as a directory and gains a backslash. Names are cut to 8 characters and
// extensions to 3, and the root loses just the last extension: "A.B.C" gives "A.B".
const Split kSplits[] = {
    {"C:\\GAME\\ART\\SKY.RAW", "C:\\GAME\\ART\\", "SKY.RAW", "SKY"},
    {"SKY.RAW", "", "SKY.RAW", "SKY"},
    {"ART\\", "ART\\", "", ""},
    {"..\\X", "..\\", "X", "X"},
    {"A.B.C", "", "A.B.C", "A.B"},
    {"..", "..\\", "", ""},
    {"ART\\.", "ART\\.\\", "", ""},
    {"C:SKY.RAW", "C:", "SKY.RAW", "SKY"},
    {"C:\\", "C:\\", "", ""},
    {"X/Y/Z.PCX", "X/Y/", "Z.PCX", "Z"},
    {"LONGFILENAME.TEXT", "", "LONGFILE.TEX", "LONGFILE"},
    {"SKY.", "", "SKY.", "SKY"},
    {"*.RAW", "", "*.RAW", "*"},
    {"A.B\\C", "A.B\\", "C", "C"},
    {"", "", "", ""},
};

class SplitTest : public testing::TestWithParam<Split> {};

// Each result is checked as text and as returned length, in a buffer of exactly the size the
// export asks for (a sentinel behind it must survive).
TEST_P(SplitTest, GivesTheDirectoryFileAndRoot) {
    const Split& s = GetParam();
    struct Export {
        int16_t (*split)(char*, const char*);
        const char* expected;
        size_t size;
    };
    const Export exports[] = {{DIRSPLITDIR, s.dir, POD_SPLITDIR_SIZE},
                              {DIRSPLITFILE, s.file, POD_SPLITFILE_SIZE},
                              {DIRSPLITROOT, s.root, POD_SPLITROOT_SIZE}};
    for (const Export& e : exports) {
        // Sized for the largest export plus one, so that out[e.size] exists for each of the three.
        // The '#' there is overwritten if an export writes one byte more than its size.
        char out[POD_SPLITDIR_SIZE + 1];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(e.split(out, s.path), static_cast<int16_t>(std::strlen(e.expected)));
        EXPECT_STREQ(out, e.expected);
        EXPECT_EQ(out[e.size], '#');
    }
}

INSTANTIATE_TEST_SUITE_P(WorkedSplits, SplitTest, testing::ValuesIn(kSplits));

TEST(PathsTest, LongestSplitsFitTheirBuffers) {
    // 70 letters, a backslash and 20 more: the directory is cut to 65 characters and loses its
    // backslash, which the join gives back.
    const std::string path = std::string(70, 'D') + "\\" + std::string(20, 'N');
    char dir[POD_SPLITDIR_SIZE];
    // 65 letters and the restored backslash make 66; the terminator is not counted.
    EXPECT_EQ(DIRSPLITDIR(dir, path.c_str()), 66);
    EXPECT_EQ(std::string(dir), std::string(65, 'D') + "\\");
    char file[POD_SPLITFILE_SIZE];
    // The 20 letters after the backslash have no extension and are cut to 8.
    EXPECT_EQ(DIRSPLITFILE(file, path.c_str()), 8);

    const std::string longest = "C:\\" + std::string(70, 'D') + "\\NAMENAME.EXT";
    EXPECT_EQ(DIRSPLITDIR(dir, longest.c_str()), POD_SPLITDIR_SIZE - 1);
    // Cut to "NAMENAME.EXT": 8 + 1 + 3 = 12 characters, which with the terminator fill the buffer
    // exactly.
    EXPECT_EQ(DIRSPLITFILE(file, "NAMENAMEX.EXTX"), POD_SPLITFILE_SIZE - 1);
}

TEST(PathsTest, MakePathJoinsDirectoryAndFileName) {
    struct Case {
        const char* directory;
        const char* file_name;
        const char* expected;
    };
    // A backslash is put in when the directory is not empty and does not already end in either
    // slash. An empty file name does not prevent it: "C:\GAME" becomes "C:\GAME\".
    const Case cases[] = {
        {"C:\\GAME", "SKY.RAW", "C:\\GAME\\SKY.RAW"},
        {"C:\\GAME\\", "SKY.RAW", "C:\\GAME\\SKY.RAW"},
        {"ART/", "X.PCX", "ART/X.PCX"},
        {"", "SKY.RAW", "SKY.RAW"},
        {"C:\\GAME", "", "C:\\GAME\\"},
        {"", "", ""},
        {"GAME", "ABCDEFGHIJKLMNOPQRST", "GAME\\ABCDEFGHIJKLM"},  // 13 characters kept
    };
    for (const Case& c : cases) {
        char out[POD_MAKEPATH_SIZE];
        EXPECT_EQ(DIRMAKEPATH(out, c.directory, c.file_name),
                  static_cast<int16_t>(std::strlen(c.expected)));
        EXPECT_STREQ(out, c.expected);
    }
    // The longest result: 68 directory characters, a backslash and 13 name characters.
    const std::string directory(100, 'D');
    const std::string name(20, 'N');
    char out[POD_MAKEPATH_SIZE + 1];
    std::memset(out, '#', sizeof out);
    // 68 + 1 + 13 = 82 characters, so with the terminator the result takes up the full
    // POD_MAKEPATH_SIZE, and the '#' behind it must survive.
    EXPECT_EQ(DIRMAKEPATH(out, directory.c_str(), name.c_str()), POD_MAKEPATH_SIZE - 1);
    EXPECT_EQ(std::string(out), std::string(68, 'D') + "\\" + std::string(13, 'N'));
    EXPECT_EQ(out[POD_MAKEPATH_SIZE], '#');
}

class ExistTest : public podtest::PodTest {};

TEST_F(ExistTest, TellsFilesFromDirectories) {
    const std::string file = path("SKY.RAW");
    podtest::write_all(file, {1, 2, 3});
    const std::string hidden = path(".hidden");
    podtest::write_all(hidden, {});
    const std::string locked = path("locked");
    podtest::write_all(locked, {1});
    // Mode 0 keeps an ordinary user from opening the file, so the export has to find it without
    // reading it.
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    const std::string sub = path("sub");
    std::filesystem::create_directory(sub);
    // A device exists but is neither a regular file nor a directory, so both exports answer 0 for
    // it.
    const std::string device = "/dev/null";

    struct Case {
        std::string path;
        int16_t file;
        int16_t dir;
    };
    // -1 stands for yes and 0 for no, and no path gets a yes from both exports. A slash after a
    // file's name makes it neither, while a directory may carry one.
    const Case cases[] = {
        {file, -1, 0},  {hidden, -1, 0},         {locked, -1, 0},  // not readable, still a file
        {sub, 0, -1},   {sub + "/", 0, -1},      {sub + "/..", 0, -1}, {"/", 0, -1},
        {device, 0, 0}, {path("missing"), 0, 0}, {file + "/", 0, 0},   {"", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(DIREXISTFILE(c.path.c_str()), c.file);
        EXPECT_EQ(DIREXISTDIR(c.path.c_str()), c.dir);
    }
}

// The path is used cut to 255 characters, like every path argument.
TEST_F(ExistTest, UsesThePathCutTo255Characters) {
    std::string base = dir_.string() + "/";
    // Fills the path up to exactly 255 characters: a base of 40 gets a name of 215. The base must
    // be shorter than 255, as the unsigned subtraction would wrap.
    const std::string name(255 - base.size(), 'f');
    podtest::write_all(base + name, {1});
    // No file has this longer name, so it can be found only if the export drops everything after
    // character 255.
    const std::string longer = base + name + "-and-more-that-is-cut-off";
    EXPECT_EQ(DIREXISTFILE(longer.c_str()), -1);
}

}  // namespace
