// Where a mount shows each entry: the folders of its name, or an escaped name in the top
// folder for a name that cannot be a path of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mount/mount_tree.h"

namespace {

using podmount::Entry;
using podmount::Tree;

std::vector<Entry> entries_named(const std::vector<std::string>& names) {
    std::vector<Entry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({static_cast<int16_t>(i), 0, 0, names[i]});
    return entries;
}

TEST(MountTree, NamesBecomePathsOrEscapedNames) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {{"ART\\SKY.RAW", "ART\\TEX\\BRICK.RAW", "README"},
         {"ART/SKY.RAW", "ART/TEX/BRICK.RAW", "README"}},
        {{"ART/SKY.RAW"}, {"ART/SKY.RAW"}},
        {{"..\\EVIL.TXT", "A\\.\\B", "\\ROOT.TXT", "DIR\\", "A\\\\B", ""},
         {"@0~..%5CEVIL.TXT", "@1~A%5C.%5CB", "@2~%5CROOT.TXT", "@3~DIR%5C", "@4~A%5C%5CB", "@5~"}},
        {{"BELL\aX", "100%.TXT"}, {"@0~BELL%07X", "100%.TXT"}},
        // Twins and a file where a folder goes: the earlier entry keeps the path.
        {{"A.TXT", "A.TXT", "a.txt"}, {"A.TXT", "@1~A.TXT", "a.txt"}},
        {{"ART", "ART\\SKY.RAW"}, {"ART", "@1~ART%5CSKY.RAW"}},
        {{"ART\\SKY.RAW", "ART"}, {"ART/SKY.RAW", "@1~ART"}},
        {{"ART\\SKY.RAW\\X", "ART\\SKY.RAW"}, {"ART/SKY.RAW/X", "@1~ART%5CSKY.RAW"}},
        // A name of the escaped form is escaped itself, so that no two meet.
        {{"@1~X", "Y"}, {"@0~@1~X", "Y"}},
        {{"@12~", "@X~", "@~1"}, {"@0~@12~", "@X~", "@~1"}},
    };
    for (const Case& c : cases) {
        const Tree tree(entries_named(c.names));
        EXPECT_EQ(tree.paths(), c.paths) << "first name: " << c.names.front();
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const podmount::Node* node = tree.find("/" + c.paths[i]);
            ASSERT_NE(node, nullptr) << c.paths[i];
            EXPECT_FALSE(node->folder);
            EXPECT_EQ(node->entry, static_cast<int16_t>(i));
        }
    }
}

TEST(MountTree, RefusedNameLeavesNoFolderBehind) {
    const Tree tree(entries_named({"A", "A\\B\\C"}));
    EXPECT_EQ(tree.find("/A/B"), nullptr);
    const podmount::Node* top = tree.find("/");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->children.size(), 2u);  // A and the escaped @1~A%5CB%5CC
    EXPECT_EQ(top->folders, 0u);
}

TEST(MountTree, FoldersCountTheirSubfolders) {
    const Tree tree(entries_named({"A\\B\\X", "A\\C\\Y", "A\\Z"}));
    EXPECT_EQ(tree.find("/A")->folders, 2u);
    EXPECT_TRUE(tree.find("/A/B")->folder);
    EXPECT_EQ(tree.find("/A/B/X/more"), nullptr);
    EXPECT_EQ(tree.find("/Q"), nullptr);
}

}  // namespace
