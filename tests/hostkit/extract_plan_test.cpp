/*
 * Checks that plan_extract turns stored entry names into separate paths below a folder, with
 * drives, climbing parts and control bytes taken out. Each row of a table builds its entries in
 * order, plans them and compares the joined parts with the paths expected. The name key decides
 * which names collide: one keeps letter case, the other folds it to upper case.
 */
#include "hostkit/extract_plan.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

std::string same(const std::string& path) {
    return path;
}

std::string folded(const std::string& path) {
    std::string key = path;
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast.
    for (char& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

TEST(KitExtractPlan, EveryEntryGetsAPathOfItsOwnBelowTheFolder) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        bool fold;
        std::vector<std::string> paths;  // in the order of the entries
    };
    const Case cases[] = {
        {"names as stored",
         {"ART\\SKY.RAW", "TEXT\\README.TXT"},
         false,
         {"ART/SKY.RAW", "TEXT/README.TXT"}},
        {"one file twice: the later one moves",
         {"A\\X.RAW", "A\\X.RAW", "A\\X.RAW"},
         false,
         {"A/X.RAW", "A/X.RAW~1", "A/X.RAW~2"}},
        {"a file where a folder must be: the file moves",
         {"A", "A\\B.TXT"},
         false,
         {"A~0", "A/B.TXT"}},
        {"letter case apart only where the file system folds",
         {"a.txt", "A.TXT"},
         false,
         {"a.txt", "A.TXT"}},
        {"letter case folded", {"a.txt", "A.TXT"}, true, {"a.txt", "A.TXT~1"}},
        {"nothing climbs out",
         {"..\\..\\ETC\\PASSWD", "C:\\WIN\\X.DLL", "\\\\"},
         false,
         {"ETC/PASSWD", "WIN/X.DLL", "entry-2"}},
        {"a taken moved name moves on", {"X~1", "X", "X"}, false, {"X~1", "X", "X~2"}},
        {"control bytes", {"A\x1b[2J.TXT"}, false, {"A_[2J.TXT"}},
    };
    for (const Case& c : cases) {
        std::vector<hostkit::Entry> entries;
        std::vector<int16_t> indices;
        // The position becomes the entry's index, which the expected paths show in suffixes such
        // as X.RAW~2 and in entry-2 for a name with nothing left.
        for (size_t i = 0; i < c.names.size(); ++i) {
            entries.push_back({static_cast<int16_t>(i), 0, 0, c.names[i]});
            indices.push_back(static_cast<int16_t>(i));
        }
        indices.push_back(0);  // named twice: planned once
        const auto targets =
            hostkit::plan_extract(entries, indices, c.fold ? hostkit::NameKey(folded) : same);
        std::vector<std::string> paths;
        for (const hostkit::ExtractTarget& target : targets)
            paths.push_back(hostkit::joined_parts(target.parts));
        EXPECT_EQ(paths, c.paths) << c.what;
    }
}

}  // namespace
