#include <gtest/gtest.h>

#include <string>

#include "util/pathsplit.h"

namespace {

struct Split {
    std::string path, drive, directory, name, extension;
};

void PrintTo(const Split& split, std::ostream* os) {
    *os << '"' << split.path << '"';
}

Split split(const std::string& path) {
    char drive[kSplitDriveSize], directory[kSplitDirSize], name[kSplitNameSize],
        extension[kSplitExtSize];
    PATHSPLIT(path.c_str(), drive, directory, name, extension);
    return {path, drive, directory, name, extension};
}

class PathSplit : public ::testing::TestWithParam<Split> {};

TEST_P(PathSplit, GivesTheFourParts) {
    const Split expected = GetParam();
    const Split actual = split(expected.path);
    EXPECT_EQ(actual.drive, expected.drive);
    EXPECT_EQ(actual.directory, expected.directory);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.extension, expected.extension);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, PathSplit,
    ::testing::Values(Split{"C:\\GAME\\ART\\SKY.RAW", "C:", "\\GAME\\ART\\", "SKY", ".RAW"},
                      Split{"SKY.RAW", "", "", "SKY", ".RAW"}, Split{"ART\\", "", "ART\\", "", ""},
                      Split{"..\\X", "", "..\\", "X", ""}, Split{"A.B.C", "", "", "A.B", ".C"},
                      Split{"..", "", "..", "", ""}, Split{"ART\\.", "", "ART\\.", "", ""},
                      Split{"C:SKY.RAW", "C:", "", "SKY", ".RAW"},
                      Split{"C:\\", "C:", "\\", "", ""},
                      Split{"X/Y/Z.PCX", "", "X/Y/", "Z", ".PCX"},
                      Split{"LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX"},
                      Split{"SKY.", "", "", "SKY", "."}, Split{"*.RAW", "", "", "*", ".RAW"},
                      Split{"A.B\\C", "", "A.B\\", "C", ""}));

INSTANTIATE_TEST_SUITE_P(
    Further, PathSplit,
    ::testing::Values(Split{"  SKY.RAW", "", "", "SKY", ".RAW"},
                      Split{"SKY.RAW ", "", "", "SKY", ".RAW"}, Split{"SKY ", "", "", "SKY ", ""},
                      Split{"\tSKY", "", "", "\tSKY", ""}, Split{".profile", "", "", "", ".pro"},
                      Split{"", "", "", "", ""}, Split{"C:", "C:", "", "", ""},
                      Split{"C:..", "C:", "..", "", ""}, Split{"A:B:C", "A:", "", "B:C", ""},
                      Split{"DIR.X\\FILE", "", "DIR.X\\", "FILE", ""},
                      Split{"WALLS\\BRICK.RAW", "", "WALLS\\", "BRICK", ".RAW"},
                      Split{"\\\\server\\share\\a.b", "", "\\\\server\\share\\", "a", ".b"}));

// Dots next to the end of what is left once the extension is off: one or two of them behind a
// separator, the start or the drive name a directory, and the split keeps what it took already.
INSTANTIATE_TEST_SUITE_P(
    Dots, PathSplit,
    ::testing::Values(Split{"X\\..B", "", "X\\.", "", ".B"}, Split{"...", "", "..", "", "."},
                      Split{"C:.", "C:", ".", "", ""}, Split{"A..B", "", "", "A.", ".B"},
                      Split{"C:X\\..", "C:", "X\\..", "", ""}, Split{"\\:AB", "\\:", "", "AB", ""},
                      Split{"ART\\..\\X.RAW", "", "ART\\..\\", "X", ".RAW"}));

// A name that fills its field has no NUL of its own: split where it lies, the characters behind
// the limit do not count.
TEST(PathParts, StopsAtTheLimit) {
    const std::string field = "ART\\TEXTURES\\WALL.RAW";
    for (const size_t limit : {size_t{0}, size_t{4}, size_t{12}, size_t{15}, size_t{18}}) {
        const std::string unterminated = field.substr(0, limit) + "\\MORE.X";
        const PathParts parts = PATHPARTS(unterminated.c_str(), limit);
        const Split expected = split(field.substr(0, limit));
        const auto part = [&](PathSpan span) {
            return unterminated.substr(span.from, span.to - span.from);
        };
        EXPECT_EQ(part(parts.drive), expected.drive) << limit;
        EXPECT_EQ(part(parts.directory), expected.directory) << limit;
        EXPECT_EQ(part(parts.name), expected.name) << limit;
        EXPECT_EQ(part(parts.extension), expected.extension) << limit;
    }
}

TEST(PathSplitLimits, LongPathsAreCut) {
    const Split plain = split(std::string(100, 'N'));
    EXPECT_EQ(plain.name, "NNNNNNNN");

    // 70 letters, a backslash and 20 letters: the work string keeps 9 of the last 20.
    const std::string path = std::string(70, 'D') + "\\" + std::string(20, 'F');
    const Split cut = split(path);
    EXPECT_EQ(cut.name, "FFFFFFFF");
    EXPECT_EQ(cut.directory, std::string(65, 'D')) << "loses its backslash";
    char merged[128];
    PATHMERGE(merged, "", cut.directory.c_str(), "", "");
    EXPECT_EQ(std::string(merged), std::string(65, 'D') + "\\");
}

TEST(PathSplitLimits, NoPartSurvivesFromTheSplitBefore) {
    char drive[kSplitDriveSize], directory[kSplitDirSize], name[kSplitNameSize],
        extension[kSplitExtSize];
    PATHSPLIT("C:\\A\\B.EXT", drive, directory, name, extension);
    PATHSPLIT("PLAIN", drive, directory, name, extension);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(directory, "");
    EXPECT_STREQ(name, "PLAIN");
    EXPECT_STREQ(extension, "");
}

struct Merge {
    const char *drive, *directory, *name, *extension, *expected;
};

TEST(PathMerge, JoinsTheParts) {
    const Merge cases[] = {
        {"C:", "\\GAME", "SKY", "RAW", "C:\\GAME\\SKY.RAW"},
        {"C:", "\\GAME\\", "SKY", "RAW", "C:\\GAME\\SKY.RAW"},
        {"C:", "\\GAME/", "SKY", ".RAW", "C:\\GAME/SKY.RAW"},
        {"", "", "", "", ""},
        {"D", "", "X", "", "D:X"},
        {"", "ART", "", "", "ART\\"},
    };
    for (const Merge& merge : cases) {
        char out[128];
        PATHMERGE(out, merge.drive, merge.directory, merge.name, merge.extension);
        EXPECT_STREQ(out, merge.expected);
    }
}

}  // namespace
