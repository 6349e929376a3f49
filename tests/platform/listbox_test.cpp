#include "platform/listbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "lists.h"
#include "platform/fault.h"
#include "podkit/host.h"
#include "support.h"

namespace {

using podtest::List;
using Strings = std::vector<std::string>;

int sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(ListCompare, IgnoresLetterCaseOfTheAnsiCharacterSet) {
    PODTEST_LINUX_LAYER_ONLY("lstrcmpiA compares linguistically");
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"ART\\SKY", "art\\sky", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "abc", -1},
        {"", "a", -1},
        {"_", "a", -1},  // letters fold down, so '_' and '\' sort before them
        {"\\", "A", -1},
        {"z", "\xE9", -1},     // accented letters sort after ASCII
        {"\xC9", "\xE9", 0},   // E acute
        {"\xD7", "\xF7", -1},  // multiplication and division signs are no pair
        {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0},
        {nullptr, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " vs " + c.b);
        EXPECT_EQ(sign(platform::CompareNoCase(c.a, c.b)), c.order);
        EXPECT_EQ(sign(platform::CompareNoCase(c.b, c.a)), -c.order);
    }
}

TEST(ListBox, SortedAddPlacesAfterEqualItems) {
    PODTEST_LINUX_LAYER_ONLY("the control sorts linguistically and places an equal item first");
    List list(true);
    const Strings added = {"b", "A", "a", "B", "a"};
    const std::vector<intptr_t> positions = {0, 0, 1, 3, 2};
    for (size_t i = 0; i < added.size(); ++i) {
        const intptr_t at = list.add(added[i]);
        EXPECT_EQ(at, positions[i]) << added[i];
        list.send(LB_SETITEMDATA, at, static_cast<intptr_t>(i));
    }
    EXPECT_EQ(list.texts(), (Strings{"A", "a", "a", "b", "B"}));
    EXPECT_EQ(list.data(), (std::vector<intptr_t>{1, 2, 4, 0, 3}));
}

TEST(ListBox, UnsortedAddAppendsAndInsertNeverSorts) {
    for (const bool sorted : {false, true}) {
        SCOPED_TRACE(sorted ? "sorted" : "unsorted");
        List list(sorted);
        if (!sorted) {
            EXPECT_EQ(list.add("b"), 0);
            EXPECT_EQ(list.add("a"), 1);
        } else {
            EXPECT_EQ(list.insert(-1, "b"), 0);
            EXPECT_EQ(list.insert(-1, "a"), 1);
        }
        EXPECT_EQ(list.insert(2, "d"), 2);  // the count appends too
        EXPECT_EQ(list.insert(0, "c"), 0);
        EXPECT_EQ(list.insert(2, "e"), 2);
        EXPECT_EQ(list.insert(-2, "x"), LB_ERR);
        EXPECT_EQ(list.insert(6, "x"), LB_ERR);
        EXPECT_EQ(list.texts(), (Strings{"c", "b", "e", "a", "d"}));
    }
}

TEST(ListBox, CopiesTextsWholeWhateverTheirLength) {
    List list;
    std::string text(300, 'x');
    list.add(text);
    std::string longer(70000, 'y');
    list.insert(-1, longer);
    text[0] = 'Q';  // the control holds its own copy
    longer.clear();
    EXPECT_EQ(list.send(LB_GETTEXTLEN, 0), 300);
    EXPECT_EQ(list.text(0), std::string(300, 'x'));
    EXPECT_EQ(list.send(LB_GETTEXTLEN, 1), 70000);
    EXPECT_EQ(list.text(1), std::string(70000, 'y'));
    EXPECT_EQ(list.add(""), 2);
    EXPECT_EQ(list.text(2), "");
}

TEST(ListBox, ItemDataDeleteAndReset) {
    PODTEST_LINUX_LAYER_ONLY("LB_SETITEMDATA answers 1, LB_DELETESTRING past the end differs");
    List list;
    list.add("one");
    list.add("two");
    list.add("three");
    EXPECT_EQ(list.data(), (std::vector<intptr_t>{0, 0, 0}));
    EXPECT_EQ(list.send(LB_SETITEMDATA, 1, -7), 0);
    EXPECT_EQ(list.send(LB_SETITEMDATA, 2, 0x12345678), 0);
    EXPECT_EQ(list.send(LB_DELETESTRING, 0), 2);
    EXPECT_EQ(list.texts(), (Strings{"two", "three"}));
    EXPECT_EQ(list.data(), (std::vector<intptr_t>{-7, 0x12345678}));

    char buffer[8] = "unused";
    const struct {
        uint16_t message;
        intptr_t position;
        intptr_t lparam;
    } refused[] = {
        {LB_GETTEXT, 2, reinterpret_cast<intptr_t>(buffer)},
        {LB_GETTEXT, -1, reinterpret_cast<intptr_t>(buffer)},
        {LB_GETTEXT, 0, 0},
        {LB_GETTEXTLEN, 2, 0},
        {LB_GETITEMDATA, -1, 0},
        {LB_SETITEMDATA, 2, 5},
        {LB_DELETESTRING, 2, 0},
        {LB_DELETESTRING, -1, 0},
        {LB_ADDSTRING, 0, 0},  // no string
        {0x0400, 0, 0},        // a message the control does not know
    };
    for (const auto& r : refused) {
        EXPECT_EQ(list.send(r.message, r.position, r.lparam), LB_ERR) << std::hex << r.message;
    }
    EXPECT_STREQ(buffer, "unused");
    EXPECT_EQ(list.texts(), (Strings{"two", "three"}));

    EXPECT_EQ(list.send(LB_RESETCONTENT), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.add("again"), 0);
}

TEST(ListBox, HandlesAreNeverZeroAndDieWithDestroy) {
    const podkit_handle first = HOSTLISTCREATE(0);
    const podkit_handle second = HOSTLISTCREATE(1);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(HOSTLISTDESTROY(first), 1);
    EXPECT_EQ(HOSTLISTDESTROY(first), 0);
    EXPECT_EQ(HOSTLISTDESTROY(0), 0);
    for (const podkit_handle gone : {first, podkit_handle{0}}) {
        for (const uint16_t message : {LB_ADDSTRING, LB_INSERTSTRING, LB_GETCOUNT, LB_RESETCONTENT,
                                       LB_GETTEXTLEN, LB_GETITEMDATA}) {
            EXPECT_EQ(HOSTSENDMESSAGE(gone, message, 0, reinterpret_cast<intptr_t>("x")), LB_ERR);
        }
    }
    const podkit_handle third = HOSTLISTCREATE(0);
    EXPECT_NE(third, first) << "a destroyed handle came back at once";
    HOSTLISTDESTROY(second);
    HOSTLISTDESTROY(third);
}

TEST(ListBox, CreateIsRefusedWhenEveryHandleIsTaken) {
    PODTEST_LINUX_LAYER_ONLY("window handles are not a table of 65535");
    std::vector<podkit_handle> made;
    for (podkit_handle list; (list = HOSTLISTCREATE(0)) != 0;)
        made.push_back(list);
    EXPECT_LE(made.size(), 65535u);
    EXPECT_GT(made.size(), 65000u);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
    for (const podkit_handle list : made)
        EXPECT_EQ(HOSTLISTDESTROY(list), 1);
    const podkit_handle again = HOSTLISTCREATE(0);
    EXPECT_NE(again, 0);
    HOSTLISTDESTROY(again);
}

TEST(ListBox, AddAndInsertHonourTheListFault) {
    for (const bool sorted : {false, true}) {
        podtest::clear_faults();
        List list(sorted);
        ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 1), 1);
        EXPECT_EQ(list.add("a"), 0);
        EXPECT_EQ(list.insert(-1, "b"), LB_ERRSPACE);
        EXPECT_EQ(list.insert(-1, "c"), 1);
        ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 0), 1);
        EXPECT_EQ(list.add("d"), LB_ERRSPACE);
        EXPECT_EQ(list.texts(), (Strings{"a", "c"}));
        // Other messages are not the fault's business.
        ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 0), 1);
        EXPECT_EQ(list.count(), 2);
        EXPECT_EQ(list.text(1), "c");
        EXPECT_EQ(list.add("e"), LB_ERRSPACE);
    }
    podtest::clear_faults();
}

// Placing n items costs a binary search each, in every input order, also with equal items.
TEST(ListBox, SortedAddsCostLogarithmicComparisonsEach) {
    constexpr int kItems = 4096;
    std::vector<std::string> ascending;
    for (int i = 0; i < kItems; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%05d", i);
        ascending.push_back(text);
    }
    std::vector<std::string> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    const std::vector<std::string> orders[] = {ascending,
                                               {ascending.rbegin(), ascending.rend()},
                                               shuffled,
                                               std::vector<std::string>(kItems, "same")};
    const double bound = kItems * (std::log2(kItems) + 1);
    for (const auto& order : orders) {
        List list(true);
        const uint64_t before = platform::ListCompareCount();
        for (const std::string& text : order)
            list.add(text);
        EXPECT_LE(static_cast<double>(platform::ListCompareCount() - before), bound);
        const Strings held = list.texts();
        EXPECT_TRUE(std::is_sorted(held.begin(), held.end(),
                                   [](const std::string& a, const std::string& b) {
                                       return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
                                   }));
        EXPECT_EQ(held.size(), order.size());
    }
}

// Thousands of inserts (unsorted) or adds (sorted) and deletes at every kind of position (front,
// back, middle, the seams between the control's chunks), checked after each step against a plain
// vector: texts, item data and the positions that adds and inserts report. Enough deletes follow
// for the control to drop removed texts from its store.
TEST(ListBox, KeepsOrderTextsAndDataThroughManyChanges) {
    PODTEST_LINUX_LAYER_ONLY(
        "the model places equal items last and expects LB_SETITEMDATA to give 0");
    for (const bool sorted : {false, true}) {
        List list(sorted);
        struct Row {
            std::string text;
            intptr_t data;
        };
        std::vector<Row> model;
        std::mt19937 random(sorted ? 3 : 4);
        const auto check = [&](int step) {
            ASSERT_EQ(list.count(), static_cast<intptr_t>(model.size())) << step;
            for (size_t i = 0; i < model.size(); i += 1 + model.size() / 50) {
                ASSERT_EQ(list.text(static_cast<intptr_t>(i)), model[i].text) << step;
                ASSERT_EQ(list.send(LB_GETITEMDATA, static_cast<intptr_t>(i)), model[i].data)
                    << step;
            }
        };
        for (int step = 0; step < 6000; ++step) {
            const int kind = static_cast<int>(random() % 10);
            // Long texts too, so that removed ones leave the store mostly garbage.
            const std::string text =
                std::to_string(random() % 1000) + std::string(random() % 4 == 0 ? 200 : 3, 'x');
            const auto count = static_cast<intptr_t>(model.size());
            // A sorted list box only gets adds, so that it stays sorted.
            if (kind < 7 && sorted) {
                const auto at = std::upper_bound(
                    model.begin(), model.end(), text, [](const std::string& a, const Row& row) {
                        return platform::CompareNoCase(a.c_str(), row.text.c_str()) < 0;
                    });
                const intptr_t position = list.add(text);
                ASSERT_EQ(position, at - model.begin()) << step;
                model.insert(at, {text, 0});
            } else if (kind < 7 || model.empty()) {
                const intptr_t position = std::vector<intptr_t>{
                    -1, 0, count, count / 2, count - 1, 63, 64, 65}[random() % 8];
                const intptr_t expected = position == -1 ? count : position;
                if (position < -1 || position > count) continue;
                ASSERT_EQ(list.insert(position, text), expected) << step;
                model.insert(model.begin() + expected, {text, 0});
            } else if (kind < 8) {
                const auto position = static_cast<intptr_t>(random() % model.size());
                const auto value = static_cast<intptr_t>(random());
                ASSERT_EQ(list.send(LB_SETITEMDATA, position, value), 0);
                model[static_cast<size_t>(position)].data = value;
            } else {
                const auto position = static_cast<intptr_t>(random() % model.size());
                ASSERT_EQ(list.send(LB_DELETESTRING, position), count - 1) << step;
                model.erase(model.begin() + position);
            }
            if (step % 97 == 0) check(step);
            // Now and then all but a few items go at once.
            if (step % 1500 == 1499) {
                while (model.size() > 5) {
                    ASSERT_EQ(list.send(LB_DELETESTRING, 1),
                              static_cast<intptr_t>(model.size()) - 1);
                    model.erase(model.begin() + 1);
                }
                check(step);
            }
        }
        check(-1);
    }
}

// A sorted add decides by the texts' first folded bytes (8 or 16 of them) where they differ, by
// the rest where they do not: texts that differ only in case, only behind the 8th or the 16th
// byte, or end at or inside them, land where the comparison puts them, equal ones after each
// other in the order added.
TEST(ListBox, SortedAddsOrderTextsThatShareTheirStart) {
    PODTEST_LINUX_LAYER_ONLY("the control places an item before those that compare equal");
    const Strings texts = {"abcdefgh",
                           "ABCDEFGH",
                           "abcdefghi",
                           "ABCDEFGHA",
                           "abcdefg",
                           "abcdefgh\xC9",
                           "abcdefgh\xE9x",
                           "b",
                           "",
                           "abcdefgi",
                           "ABCDEFGHI",
                           "abcdefgh\xE9",
                           "a",
                           "abcdefghi",
                           "abcdefghijklmnop",
                           "ABCDEFGHIJKLMNOP",
                           "abcdefghijklmno",
                           "abcdefghijklmnopq",
                           "ABCDEFGHIJKLMNOPQ",
                           "abcdefghijklmnop\xC9",
                           "abcdefghijklmnop\xE9",
                           "abcdefghijklmnoq",
                           "abcdefghijklmnop\xE9x",
                           "abcdefghijklmnopA",
                           "abcdefghijklmno\xE9"};
    List list(true);
    for (const std::string& text : texts)
        list.add(text);
    Strings expected = texts;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const std::string& a, const std::string& b) {
                         return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
                     });
    EXPECT_EQ(list.texts(), expected);
}

// Sorted adds and removals, thousands of them, against a plain vector kept in order the same
// way: every add's position, and now and then every text and value. The texts share long
// starts and differ in case, at and around the 16th byte, so that many compare equal or are
// told apart only by their further bytes; removals at the front, the back and the seams of
// the control's chunks empty chunks and make others fill up and split. The list box starts
// filled by inserts or by a batch, the order a sorted add then relies on.
TEST(ListBox, SortedAddsAgreeWithAModelThroughRemovals) {
    PODTEST_LINUX_LAYER_ONLY("the model places equal items last and compares by code page 1252");
    const auto before = [](const std::string& a, const std::string& b) {
        return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
    };
    const Strings starts = {"", "abcdefghijklmno", "ABCDEFGHIJKLMNOP", "abcdefghijklmnopq", "x"};
    const Strings ends = {"", "a", "B", "\xC9", "\xE9", "ab", "AB\xE9", "zz"};
    enum class Fill { none, inserts, batch };
    for (const Fill fill : {Fill::none, Fill::inserts, Fill::batch}) {
        SCOPED_TRACE(static_cast<int>(fill));
        std::mt19937 random(17 + static_cast<unsigned>(fill));
        const auto make_text = [&] {
            return starts[random() % starts.size()] + ends[random() % ends.size()] +
                   ends[random() % ends.size()];
        };
        List list(true);
        struct Row {
            std::string text;
            intptr_t data;
        };
        std::vector<Row> model;
        if (fill != Fill::none) {
            Strings texts;
            for (int i = 0; i < 700; ++i)
                texts.push_back(make_text());
            std::stable_sort(texts.begin(), texts.end(), before);
            std::string block;
            std::vector<platform::TextSpan> spans;
            for (const std::string& text : texts) {
                model.push_back({text, 0});
                if (fill == Fill::inserts) {
                    ASSERT_GE(list.insert(-1, text), 0);
                } else {
                    spans.push_back(
                        {static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size())});
                    block += text + "\n";
                }
            }
            if (fill == Fill::batch) {
                ASSERT_EQ(platform::ListAppendTexts(list.handle, block.data(), spans.data(),
                                                    spans.size()),
                          static_cast<intptr_t>(spans.size()));
            }
        }
        const auto check = [&](int step) {
            ASSERT_EQ(list.count(), static_cast<intptr_t>(model.size())) << step;
            const Strings texts = list.texts();
            const std::vector<intptr_t> data = list.data();
            for (size_t i = 0; i < model.size(); ++i) {
                ASSERT_EQ(texts[i], model[i].text) << step << " at " << i;
                ASSERT_EQ(data[i], model[i].data) << step << " at " << i;
            }
        };
        for (int step = 0; step < 8000; ++step) {
            const int kind = static_cast<int>(random() % 10);
            if (kind < 7 || model.empty()) {
                const std::string text = make_text();
                const auto at = std::upper_bound(
                    model.begin(), model.end(), text,
                    [&](const std::string& a, const Row& row) { return before(a, row.text); });
                ASSERT_EQ(list.add(text), at - model.begin()) << step << " " << text;
                model.insert(at, {text, 0});
            } else if (kind < 8) {
                const auto position = static_cast<intptr_t>(random() % model.size());
                const auto value = static_cast<intptr_t>(random());
                ASSERT_EQ(list.send(LB_SETITEMDATA, position, value), 0);
                model[static_cast<size_t>(position)].data = value;
            }
            if (kind >= 8 || step % 400 == 399) {
                // Now and then a run of removals, so that the list shrinks as well as grows.
                const int removals = step % 400 == 399 ? 40 : 1;
                for (int r = 0; r < removals && !model.empty(); ++r) {
                    const auto n = static_cast<intptr_t>(model.size());
                    const intptr_t seam = (static_cast<intptr_t>(random() % 64) * 32) +
                                          static_cast<intptr_t>(random() % 3) - 1;
                    const intptr_t position = std::vector<intptr_t>{
                        0, n - 1, static_cast<intptr_t>(random() % static_cast<uint32_t>(n)),
                        std::clamp<intptr_t>(seam, 0, n - 1)}[random() % 4];
                    ASSERT_EQ(list.send(LB_DELETESTRING, position), n - 1) << step;
                    model.erase(model.begin() + position);
                }
            }
            if (step % 500 == 0) check(step);
        }
        ASSERT_GT(model.size(), 2500u);  // enough items for many chunks
        check(-1);
    }
}

// Sorted adds into a box of tens of thousands of items give the count of the smaller items as
// the position, and each position holds the item with that many smaller ones, also after runs
// of removals have emptied long stretches at the front, in the middle and at the back and adds
// have filled them again, the back in order, each item behind the last. The texts are numbers
// of one width, so that their order is the numbers' order; a tree of partial sums counts the
// smaller ones.
TEST(ListBox, SortedAddsAndPositionsAgreeInLongBoxes) {
    PODTEST_LINUX_LAYER_ONLY(
        "a real control moves the later items at each add: too slow this long");
    constexpr uint32_t kValues = 70000;
    std::vector<uint32_t> counts(kValues + 1, 0);  // the tree
    const auto change = [&](uint32_t value, uint32_t by) {
        for (uint32_t i = value + 1; i <= kValues; i += i & (0u - i))
            counts[i] += by;  // by 0 - 1 takes one away
    };
    const auto below = [&](uint32_t value) {
        intptr_t n = 0;
        for (uint32_t i = value; i > 0; i -= i & (0u - i))
            n += counts[i];
        return n;
    };
    const auto text_of = [](uint32_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "%05u", static_cast<unsigned>(value));
        return std::string(text);
    };
    List list(true);
    const auto value_at = [&](intptr_t position) {
        return static_cast<uint32_t>(std::stoul(list.text(position)));
    };
    // Every 97th position holds a value in the box with as many smaller ones, read from the
    // back on, so that no look-up starts where the one before ended.
    const auto check = [&] {
        for (intptr_t position = list.count() - 1; position >= 0; position -= 97) {
            const uint32_t value = value_at(position);
            ASSERT_EQ(below(value), position);
            ASSERT_EQ(below(value + 1), position + 1);
        }
    };
    const auto add_all = [&](std::vector<uint32_t> values, unsigned seed) {
        if (seed != 0) std::shuffle(values.begin(), values.end(), std::mt19937(seed));
        for (const uint32_t value : values) {
            ASSERT_EQ(list.add(text_of(value)), below(value)) << value;
            change(value, 1);
        }
        check();
    };
    // Removes n items at a position (-1: the last one each time), giving their values.
    const auto remove = [&](intptr_t at, size_t n, std::vector<uint32_t>& removed) {
        for (size_t k = 0; k < n; ++k) {
            const intptr_t count = list.count();
            const intptr_t position = at < 0 ? count - 1 : at;
            const uint32_t value = value_at(position);
            ASSERT_EQ(below(value), position);
            ASSERT_EQ(below(value + 1), position + 1);
            ASSERT_EQ(list.send(LB_DELETESTRING, position), count - 1);
            change(value, 0u - 1u);
            removed.push_back(value);
        }
        check();
    };
    std::vector<uint32_t> values(kValues);
    std::iota(values.begin(), values.end(), 0u);
    add_all(values, 23);
    std::vector<uint32_t> removed, back;
    remove(20000, 30000, removed);
    remove(0, 10000, removed);
    remove(-1, 10000, back);
    ASSERT_EQ(list.count(), 20000);
    add_all({back.rbegin(), back.rend()}, 0);
    add_all(removed, 29);
    Strings expected;
    for (const uint32_t value : values)
        expected.push_back(text_of(value));
    EXPECT_EQ(list.texts(), expected);
}

// The library's own transfers do what the messages do, faults included.
TEST(ListBox, InsertTextAndPeekTextAgreeWithTheMessages) {
    podtest::clear_faults();
    List list(true);
    const std::string line = "BRAVO\tTWO";
    EXPECT_EQ(platform::ListInsertText(list.handle, -1, line.data(), 5), 0);
    EXPECT_EQ(platform::ListInsertText(list.handle, 0, "alpha and more", 5), 0);
    EXPECT_EQ(platform::ListInsertText(list.handle, 3, "x", 1), LB_ERR);
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 0), 1);
    EXPECT_EQ(platform::ListInsertText(list.handle, -1, "y", 1), LB_ERRSPACE);
    EXPECT_EQ(list.texts(), (Strings{"alpha", "BRAVO"}));  // inserted, never sorted
    const char* text = nullptr;
    EXPECT_EQ(platform::ListPeekText(list.handle, 1, &text), 5);
    EXPECT_EQ(std::string(text, 5), "BRAVO");
    EXPECT_EQ(platform::ListPeekText(list.handle, 2, &text), LB_ERR);
    EXPECT_EQ(platform::ListPeekText(0, 0, &text), LB_ERR);
    EXPECT_EQ(platform::ListInsertText(0, -1, "z", 1), LB_ERR);
    podtest::clear_faults();
}

// Batches do what one text at a time does: spans in order with a byte between them and spans
// that touch, overlap or go backwards alike, sorted boxes unsorted by them, faults per text.
TEST(ListBox, AppendTextsAgreeWithOneTextAtATime) {
    podtest::clear_faults();
    const std::string block = "alpha\nBRAVO\ncharlie delta\n\necho";
    using Spans = std::vector<platform::TextSpan>;
    const struct {
        const char* what;
        Spans spans;
        Strings texts;
    } cases[] = {
        {"lines apart", {{0, 5}, {6, 5}, {12, 7}, {27, 4}}, {"alpha", "BRAVO", "charlie", "echo"}},
        {"an empty text, the last one at the end", {{26, 0}, {27, 4}}, {"", "echo"}},
        {"touching", {{0, 3}, {3, 2}, {5, 1}}, {"alp", "ha", "\n"}},
        {"overlapping and backwards", {{6, 5}, {8, 3}, {0, 2}}, {"BRAVO", "AVO", "al"}},
    };
    for (const bool sorted : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            List list(sorted);
            list.add("zulu");
            EXPECT_EQ(platform::ListAppendTexts(list.handle, block.data(), c.spans.data(),
                                                c.spans.size()),
                      static_cast<intptr_t>(c.spans.size()));
            Strings expected{"zulu"};
            expected.insert(expected.end(), c.texts.begin(), c.texts.end());
            EXPECT_EQ(list.texts(), expected);
            // Sorted adds find their place among the appended texts by their keys.
            if (sorted) {
                const intptr_t last = list.count();
                EXPECT_EQ(list.add("zz"), last);
            }
        }
    }
    List list;
    const Spans spans{{0, 5}, {6, 5}, {12, 7}, {27, 4}};
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 2), 1);
    EXPECT_EQ(platform::ListAppendTexts(list.handle, block.data(), spans.data(), spans.size()), 3);
    EXPECT_EQ(list.texts(), (Strings{"alpha", "BRAVO", "echo"}));
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 0), 1);
    EXPECT_EQ(platform::ListAppendTexts(list.handle, nullptr, spans.data(), 1), 0);
    EXPECT_FALSE(platform::fault_armed(platform::Fault::list_add));  // the add was counted
    EXPECT_EQ(platform::ListAppendTexts(list.handle, block.data(), spans.data(), 0), 0);
    EXPECT_EQ(platform::ListAppendTexts(0, block.data(), spans.data(), 1), LB_ERR);
    EXPECT_EQ(list.count(), 3);
    podtest::clear_faults();
}

// Texts back to back in one block, without NULs, as spans of it.
struct Column {
    std::string block;
    std::vector<platform::TextSpan> spans;
    std::vector<intptr_t> data;

    void add(const std::string& text, intptr_t value) {
        spans.push_back({static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size())});
        block += text;
        data.push_back(value);
    }
    platform::TextColumn view() const { return {block.data(), spans.data(), data.data()}; }
};

// Where a halving search over the positions of the items puts a text: the first position it
// finds sorting after the text, the upper half taken where the middle item does not.
size_t halving_place(const Strings& items, const std::string& text) {
    size_t first = 0, n = items.size();
    while (n > 0) {
        const size_t half = n / 2, middle = first + half;
        if (platform::CompareNoCase(text.c_str(), items[middle].c_str()) < 0) {
            n = half;
        } else {
            first = middle + 1;
            n -= half + 1;
        }
    }
    return first;
}

// A sorted add's place depends on the items alone, also where inserts left them out of order:
// random mixes of adds, inserts, removals and batches against a plain vector searched by
// halving its positions, through boxes of many chunks whose items go out of order and back
// (removals that leave them in order, after which pairs added at once are taken again).
TEST(ListBox, SortedAddsAmongItemsOutOfOrderDependOnTheItemsAlone) {
    PODTEST_LINUX_LAYER_ONLY("the control's own search decides among items out of order");
    podtest::clear_faults();
    const Strings starts = {"", "abcdefghijklmno", "ABCDEFGHIJKLMNOP", "x", "b"};
    const Strings ends = {"", "a", "B", "\xE9", "ab", "zz"};
    const auto before = [](const std::string& a, const std::string& b) {
        return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
    };
    std::mt19937 random(5);
    const auto make_text = [&] {
        return starts[random() % starts.size()] + ends[random() % ends.size()] +
               ends[random() % ends.size()];
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        List list(true);
        Strings model;
        for (int step = 0; step < 3000; ++step) {
            SCOPED_TRACE(step);
            const unsigned kind = step % 600 == 300 ? 17 : random() % 17;
            if (kind < 8 || model.empty()) {
                const std::string text = make_text();
                const size_t at = halving_place(model, text);
                ASSERT_EQ(list.add(text), static_cast<intptr_t>(at)) << text;
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), text);
            } else if (kind < 11) {
                const std::string text = make_text();
                const size_t at = random() % (model.size() + 1);
                ASSERT_EQ(list.insert(static_cast<intptr_t>(at), text), static_cast<intptr_t>(at));
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), text);
            } else if (kind < 15) {
                const size_t at = random() % model.size();
                ASSERT_EQ(list.send(LB_DELETESTRING, static_cast<intptr_t>(at)),
                          static_cast<intptr_t>(model.size() - 1));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            } else if (kind < 17) {
                std::string block;
                std::vector<platform::TextSpan> spans;
                for (size_t n = random() % 40; n > 0; --n) {
                    const std::string text = make_text();
                    spans.push_back(
                        {static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size())});
                    block += text + "\n";
                    model.push_back(text);
                }
                ASSERT_EQ(platform::ListAppendTexts(list.handle, block.data(), spans.data(),
                                                    spans.size()),
                          static_cast<intptr_t>(spans.size()));
            } else if (kind == 17) {  // now and then
                // Back in order: each item that sorts before the one in front of it goes.
                for (size_t i = 1; i < model.size();) {
                    if (!before(model[i], model[i - 1])) {
                        ++i;
                        continue;
                    }
                    ASSERT_EQ(list.send(LB_DELETESTRING, static_cast<intptr_t>(i)),
                              static_cast<intptr_t>(model.size() - 1));
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
                }
                // Items in order again take pairs at once, as sorted adds one by one place them.
                List partner;
                for (size_t i = 0; i < model.size(); ++i)
                    ASSERT_EQ(partner.insert(-1, ""), static_cast<intptr_t>(i));
                Column texts, rows;
                for (size_t n = model.size() / 8 + 1; n > 0; --n) {
                    texts.add(make_text(), 0);
                    rows.add("", 0);
                }
                ASSERT_TRUE(platform::ListAddPairs(list.handle, texts.view(), partner.handle,
                                                   rows.view(), texts.spans.size()));
                for (const auto& span : texts.spans) {
                    const std::string text = texts.block.substr(span.offset, span.length);
                    model.insert(
                        model.begin() + static_cast<std::ptrdiff_t>(halving_place(model, text)),
                        text);
                }
            }
            if (step % 300 == 299) {
                ASSERT_EQ(list.texts(), model);
            }
        }
        EXPECT_GT(model.size(), 500u);  // enough items for many chunks
    }
}

// Pairs added at once leave both lists as the messages a pair at a time leave them, or are
// refused with nothing changed: random states of sorted and unsorted lists and partners, texts
// that tie folded or share more than their first 16 bytes, items there before in order or not,
// partners that the host let drift apart.
TEST(ListBox, AddPairsAgreeWithTheMessagesPairByPair) {
    PODTEST_LINUX_LAYER_ONLY("the controls hold their items themselves: pairs go one at a time");
    podtest::clear_faults();
    const std::string pool[] = {"a",
                                "A",
                                "b",
                                "ab",
                                "",
                                "0123456789abcdefX",
                                "0123456789ABCDEFx",
                                "0123456789abcdef",
                                "0123456789abcdefY",
                                "0123456789ABCDEF",
                                "z\xE9",
                                "Z\xC9",
                                "10",
                                "9"};
    enum Before { none, added, inserted, partner_shorter, partner_longer, kBefores };
    std::mt19937 random(3);
    const auto pick = [&] { return pool[random() % std::size(pool)]; };
    for (int round = 0; round < 600; ++round) {
        const bool sorted = random() % 2 != 0, partner_sorted = random() % 2 != 0;
        const auto before = static_cast<Before>(random() % kBefores);
        const size_t count = random() % 40;
        // Now and then many more items there than new ones, which a sorted list may refuse.
        const bool crowded = before == added && random() % 4 == 0;
        const size_t had = before == none ? 0
                           : crowded      ? 8 * count + 8 + random() % 8
                                          : random() % (count + 2) + (before == partner_shorter);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " sorted " << sorted << partner_sorted << " before "
                     << before << " had " << had << " count " << count << " crowded " << crowded);
        Strings had_texts;
        for (size_t i = 0; i < had; ++i)
            had_texts.push_back(pick());
        Column texts, rows;
        for (size_t i = 0; i < count; ++i) {
            texts.add(pick(), static_cast<intptr_t>(i) - 7);
            rows.add("row " + std::to_string(i), 1000 + static_cast<intptr_t>(i));
        }

        List list(sorted), partner(partner_sorted), each(sorted), each_partner(partner_sorted);
        for (const auto& [l, p] : {std::pair{&list, &partner}, std::pair{&each, &each_partner}}) {
            for (size_t i = 0; i < had; ++i) {
                const std::string row = "had " + std::to_string(i);
                if (before == inserted) {
                    l->insert(-1, had_texts[i]);
                    p->insert(-1, row);
                    continue;
                }
                l->send(LB_SETITEMDATA, l->add(had_texts[i]), 5);
                if (before != partner_shorter || i > 0) p->add(row);  // keyed, if sorted
            }
            if (before == partner_longer) p->insert(0, "more");
        }
        const bool aligned = before != partner_shorter && before != partner_longer;
        const bool in_order =
            !sorted || before != inserted ||
            std::is_sorted(had_texts.begin(), had_texts.end(),
                           [](const std::string& a, const std::string& b) {
                               return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
                           });
        const bool done =
            platform::ListAddPairs(list.handle, texts.view(), partner.handle, rows.view(), count);
        if (!crowded || !sorted) {
            EXPECT_EQ(done, aligned && in_order);
        }
        if (done) {
            for (size_t i = 0; i < count; ++i) {
                const intptr_t at =
                    each.add(texts.block.substr(texts.spans[i].offset, texts.spans[i].length));
                each.send(LB_SETITEMDATA, at, texts.data[i]);
                each_partner.send(LB_SETITEMDATA,
                                  each_partner.insert(at, "row " + std::to_string(i)),
                                  rows.data[i]);
            }
        }
        ASSERT_EQ(list.texts(), each.texts());
        ASSERT_EQ(list.data(), each.data());
        ASSERT_EQ(partner.texts(), each_partner.texts());
        ASSERT_EQ(partner.data(), each_partner.data());
        // Later adds search the keys the pairs left, also among a sorted partner's items, which
        // are out of order by now.
        for (const std::string& text : {pick(), pick()}) {
            EXPECT_EQ(list.add(text), each.add(text));
            EXPECT_EQ(partner.add(text), each_partner.add(text));
        }
    }
}

TEST(ListBox, AddPairsRefuseWhatTheyCannotPromise) {
    PODTEST_LINUX_LAYER_ONLY("the controls hold their items themselves: pairs go one at a time");
    podtest::clear_faults();
    Column texts, rows;
    texts.add("b", 1);
    texts.add("a", 2);
    rows.add("B", 3);
    rows.add("A", 4);
    List list(true), partner;
    const podkit_handle gone = HOSTLISTCREATE(0);
    HOSTLISTDESTROY(gone);
    const platform::TextColumn no_block{nullptr, texts.spans.data(), texts.data.data()};
    EXPECT_FALSE(platform::ListAddPairs(gone, texts.view(), partner.handle, rows.view(), 2));
    EXPECT_FALSE(platform::ListAddPairs(list.handle, texts.view(), gone, rows.view(), 2));
    EXPECT_FALSE(platform::ListAddPairs(list.handle, texts.view(), list.handle, rows.view(), 2));
    EXPECT_FALSE(platform::ListAddPairs(list.handle, no_block, partner.handle, rows.view(), 2));
    // An armed fault must meet each add: it is neither fired nor counted.
    ASSERT_EQ(HOSTSETFAULT(HOST_FAULT_LIST_ADD, 1), 1);
    EXPECT_FALSE(platform::ListAddPairs(list.handle, texts.view(), partner.handle, rows.view(), 2));
    EXPECT_EQ(list.add("c"), 0);
    EXPECT_EQ(list.add("d"), LB_ERRSPACE);
    EXPECT_EQ(list.send(LB_DELETESTRING, 0), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(partner.count(), 0);
    EXPECT_TRUE(platform::ListAddPairs(list.handle, texts.view(), partner.handle, rows.view(), 0));
    // Asked with nothing to add, whether it takes pairs for these lists at all.
    EXPECT_TRUE(platform::ListAddPairs(list.handle, {}, partner.handle, {}, 0));
    EXPECT_FALSE(platform::ListAddPairs(list.handle, {}, gone, {}, 0));
    EXPECT_FALSE(platform::ListAddPairs(list.handle, {}, list.handle, {}, 0));
    EXPECT_TRUE(platform::ListAddPairs(list.handle, texts.view(), partner.handle, rows.view(), 2));
    EXPECT_EQ(list.texts(), (Strings{"a", "b"}));
    EXPECT_EQ(partner.texts(), (Strings{"A", "B"}));
    EXPECT_EQ(partner.data(), (std::vector<intptr_t>{4, 3}));
}

// The sort counts as the sorted adds' comparisons, and stays within O(n log n) of them.
TEST(ListBox, AddPairsCostLogarithmicComparisonsEach) {
    PODTEST_LINUX_LAYER_ONLY("the controls hold their items themselves: pairs go one at a time");
    constexpr int kItems = 4096;
    Column texts, rows;
    std::vector<int> numbers(kItems);
    for (int i = 0; i < kItems; ++i)
        numbers[static_cast<size_t>(i)] = i;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (const int number : numbers) {
        texts.add(std::to_string(number), number);
        rows.add("", 0);
    }
    for (const int had : {0, kItems}) {
        List list(true), partner;
        for (int i = 0; i < had; ++i) {
            list.add(std::to_string(i));
            partner.add("");
        }
        const uint64_t before = platform::ListCompareCount();
        ASSERT_TRUE(
            platform::ListAddPairs(list.handle, texts.view(), partner.handle, rows.view(), kItems));
        const uint64_t compares = platform::ListCompareCount() - before;
        EXPECT_GT(compares, uint64_t{kItems});
        EXPECT_LE(static_cast<double>(compares), 2 * kItems * (std::log2(kItems) + 1));
        EXPECT_EQ(list.count(), had + kItems);
    }
}

// Runs of items across chunks, to the end and past it; texts appended as one block stay whole
// when removals make the store compact itself.
TEST(ListBox, PeekTextsGiveRunsOfItems) {
    List list;
    std::string block;
    std::vector<platform::TextSpan> spans;
    Strings expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = "item " + std::to_string(i) + std::string(i % 40, '.');
        spans.push_back({static_cast<uint32_t>(block.size()), static_cast<uint32_t>(text.size())});
        block += text + "\r\n";
        expected.push_back(text);
    }
    ASSERT_EQ(platform::ListAppendTexts(list.handle, block.data(), spans.data(), spans.size()),
              1000);
    const auto peek = [&](intptr_t first, size_t count) {
        std::vector<const char*> texts(count);
        std::vector<intptr_t> lengths(count);
        const intptr_t got =
            platform::ListPeekTexts(list.handle, first, count, texts.data(), lengths.data());
        Strings out;
        for (intptr_t i = 0; i < got; ++i) {
            out.emplace_back(texts[static_cast<size_t>(i)],
                             static_cast<size_t>(lengths[static_cast<size_t>(i)]));
        }
        return std::make_pair(got, out);
    };
    const struct {
        intptr_t first;
        size_t count;
        intptr_t got;
    } runs[] = {{0, 1, 1}, {60, 200, 200}, {63, 2, 2}, {900, 256, 100}, {999, 5, 1}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.first);
        const auto [got, texts] = peek(run.first, run.count);
        ASSERT_EQ(got, run.got);
        EXPECT_EQ(texts, Strings(expected.begin() + run.first, expected.begin() + run.first + got));
    }
    for (const intptr_t first : {intptr_t{-1}, intptr_t{1000}})
        EXPECT_EQ(peek(first, 4).first, LB_ERR);
    const char* text = nullptr;
    intptr_t length = 0;
    EXPECT_EQ(platform::ListPeekTexts(0, 0, 1, &text, &length), LB_ERR);

    for (int i = 999; i >= 0; i -= 2) {
        ASSERT_GE(list.send(LB_DELETESTRING, i), 0);
        expected.erase(expected.begin() + i);
    }
    EXPECT_EQ(list.texts(), expected);
}

}  // namespace
