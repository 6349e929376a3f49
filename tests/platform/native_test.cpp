// What the Windows platform itself answers where it differs from the Linux layer
// (docs/platforms.md), checked against the real calls so that the record stays true.
#if defined(_WIN32)

#include <windows.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lists.h"
#include "platform/listbox.h"
#include "platform/shell.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using Strings = std::vector<std::string>;

TEST(NativeListBox, SortsLinguisticallyAndPlacesEqualItemsFirst) {
    podtest::List list(true);
    const std::vector<std::pair<std::string, intptr_t>> adds = {
        {"b", 0}, {"a", 0}, {"B", 1}, {"_x", 0}, {"A", 1}};
    for (const auto& [text, position] : adds)
        EXPECT_EQ(list.add(text), position) << text;
    EXPECT_EQ(list.texts(), (Strings{"_x", "A", "a", "B", "b"}));
    EXPECT_EQ(platform::CompareNoCase("ae", "\xE6"), 0);  // ae and the ae ligature
    // The 16-bit message values of the other branch reach the same control.
    EXPECT_EQ(HOSTSENDMESSAGE(list.handle, 0x40C, 0, 0), 5);
}

// Among items that inserts left out of order the control too places an add by the items alone:
// the same items, inserted in another order and with removals between, take adds at the same
// positions.
TEST(NativeListBox, AddsAmongItemsOutOfOrderLandByTheItemsAlone) {
    std::mt19937 random(9);
    Strings items;
    for (int i = 0; i < 300; ++i)
        items.push_back(std::to_string(random() % 50) + (random() % 2 ? "a" : "B"));
    podtest::List in_turn(true), backwards(true);
    for (const std::string& item : items)
        in_turn.insert(-1, item);
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        backwards.insert(0, "gone");
        backwards.insert(0, *item);
        backwards.send(LB_DELETESTRING, 1);
    }
    ASSERT_EQ(in_turn.texts(), backwards.texts());
    for (int k = 0; k < 50; ++k) {
        const std::string text = std::to_string(random() % 50) + "a";
        EXPECT_EQ(in_turn.add(text), backwards.add(text)) << text;
    }
}

TEST(NativeShell, StartsProgramsAndNamesWhatIsMissing) {
    char system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    const std::string shell = std::string(system) + "\\cmd.exe";
    EXPECT_EQ(platform::ShellOpen(shell.c_str(), "/c exit 0", nullptr,
                                  platform::ShellLookup::directory_first),
              platform::kShellStarted);
    EXPECT_EQ(platform::ShellOpen("C:\\podkit-no-such-file.txt", nullptr, nullptr,
                                  platform::ShellLookup::directory_first),
              platform::kShellFileNotFound);
    EXPECT_EQ(EXECOPENFILE("C:\\podkit-no-such-file.txt", nullptr), 0);
    EXPECT_EQ(EXECOPENFILE("", nullptr), 0);
}

}  // namespace

#endif
