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

// The split as a scan from the last character toward the first, one position at a time, with
// marks for the final component and the extension: the parts the one-pass split must give.
Split scanned(const std::string& path) {
    size_t start = 0;
    while (start < path.size() && path[start] == ' ')
        ++start;
    const std::string work = path.substr(start, 80);
    Split parts{path, "", "", "", ""};
    bool component = false, extension = false;
    size_t end = work.size();
    for (size_t p = end; p-- > 0;) {
        const char c = work[p];
        if (c == ':' && p == 1) {
            (component ? parts.directory : parts.name) =
                work.substr(2, end - 2).substr(0, component ? 65 : 8);
            parts.drive = work.substr(0, 2);
            return parts;
        }
        if (c == '.' && !component) {
            if (p == end - 1) {
                size_t q = p;
                if (q > 0 && work[q - 1] == '.') --q;
                component = q == 0 || work[q - 1] == '\\' || work[q - 1] == '/' ||
                            (work[q - 1] == ':' && q - 1 == 1);
            }
            if (!component && !extension) {
                parts.extension = work.substr(p, end - p).substr(0, 4);
                end = p;
                extension = true;
            }
        } else if ((c == '\\' || c == '/') && !component) {
            parts.name = work.substr(p + 1, end - p - 1).substr(0, 8);
            end = p + 1;
            component = true;
        }
    }
    (component ? parts.directory : parts.name) = work.substr(0, end).substr(0, component ? 65 : 8);
    return parts;
}

// The parts of a field of limit bytes (NUL-free here) as PATHPARTS finds them.
Split parts_of_field(const std::string& field) {
    const PathParts parts = PATHPARTS(field.data(), field.size());
    const auto part = [&](PathSpan span) { return field.substr(span.from, span.to - span.from); };
    return {field, part(parts.drive), part(parts.directory), part(parts.name),
            part(parts.extension)};
}

void expect_same(const Split& actual, const Split& expected) {
    EXPECT_EQ(actual.drive, expected.drive) << '"' << expected.path << '"';
    EXPECT_EQ(actual.directory, expected.directory) << '"' << expected.path << '"';
    EXPECT_EQ(actual.name, expected.name) << '"' << expected.path << '"';
    EXPECT_EQ(actual.extension, expected.extension) << '"' << expected.path << '"';
}

// Every path of up to six characters that matter to the split, both as a string and as a
// field without a NUL, gives what the backward scan gives.
TEST(PathSplitScan, EveryShortPathSplitsAsTheScan) {
    const std::string alphabet = "A.\\/: ";
    std::string path;
    const auto visit = [&](const auto& self, size_t length) -> void {
        const Split expected = scanned(path);
        expect_same(split(path), expected);
        expect_same(parts_of_field(path), expected);
        if (::testing::Test::HasFailure() || length == 6) return;
        for (const char c : alphabet) {
            path.push_back(c);
            self(self, length + 1);
            path.pop_back();
        }
    };
    visit(visit, 0);
}

// Fields of every limit up to 64 and beyond, NULs inside included: the split stops at the first
// NUL or at the limit, wherever they fall against the blocks the field is read in.
TEST(PathSplitScan, FieldsSplitAsTheScanOfTheirText) {
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    const std::string alphabet = std::string("ABCDEFGH..\\/: ") + '\0';
    for (int round = 0; round < 4000 && !::testing::Test::HasFailure(); ++round) {
        const size_t limit = next() % 90;
        std::string field(limit, 'X');
        for (char& c : field) {
            // Mostly letters, so that long parts and late separators occur too.
            c = next() % 3 == 0 ? alphabet[next() % alphabet.size()] : 'A' + next() % 4;
        }
        const Split expected = scanned(field.substr(0, field.find('\0')));
        expect_same(parts_of_field(field), Split{field, expected.drive, expected.directory,
                                                 expected.name, expected.extension});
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
