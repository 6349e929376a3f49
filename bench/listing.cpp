// The directory listing and the list box text exchange against plain containers and copies of
// the same data.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "archive_writer.h"
#include "platform/listbox.h"
#include "pod/directory.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

// 1024 entries in ten folders, with sizes that do not arrive sorted.
const std::string& archive_1024() {
    static const std::string file = [] {
        std::vector<podtool::PackEntry> entries;
        // The fixed seed gives the same sequence of sizes in every run, so that results can be
        // compared between runs. The sizes lie between 0 and 4095 bytes.
        std::mt19937 random(11);
        for (int i = 0; i < 1024; ++i) {
            const std::string name =
                "ART\\TEX" + std::to_string(i % 10) + "\\E" + std::to_string(i) + ".RAW";
            entries.push_back({name, std::vector<uint8_t>(random() % 4096)});
        }
        std::string error;
        const std::string path =
            (std::filesystem::temp_directory_path() / "podkit-bench-listing.pod").string();
        podtool::write_file(path, podtool::build_archive("bench", entries, error), error);
        return path;
    }();
    return file;
}

// The directory is loaded once, outside the timing. What is measured is filling two sorted boxes,
// plus emptying them of the previous pass's rows.
void BM_ListDir1024Sorted(benchmark::State& state) {
    PODINITDIR(archive_1024().c_str());
    const podkit_handle sizes = HOSTLISTCREATE(1), names = HOSTLISTCREATE(1);
    for (auto _ : state) {
        // Without the reset the rows would pile up, 1024 more in each pass, and later passes would
        // insert into ever longer lists.
        HOSTSENDMESSAGE(sizes, LB_RESETCONTENT, 0, 0);
        HOSTSENDMESSAGE(names, LB_RESETCONTENT, 0, 0);
        benchmark::DoNotOptimize(PODLISTDIR(sizes, names, "", ""));
    }
    HOSTLISTDESTROY(sizes);
    HOSTLISTDESTROY(names);
    PODFREEDIR();
}
BENCHMARK(BM_ListDir1024Sorted);

// Baseline: the same listing into two list boxes that keep the rows in directory order.
void BM_ListDir1024Unsorted(benchmark::State& state) {
    PODINITDIR(archive_1024().c_str());
    // The argument 0 is the one difference from the sorted benchmark, so the gap between the two
    // times is the price of keeping the rows in order.
    const uint16_t sizes = HOSTLISTCREATE(0), names = HOSTLISTCREATE(0);
    for (auto _ : state) {
        HOSTSENDMESSAGE(sizes, LB_RESETCONTENT, 0, 0);
        HOSTSENDMESSAGE(names, LB_RESETCONTENT, 0, 0);
        benchmark::DoNotOptimize(PODLISTDIR(sizes, names, "", ""));
    }
    HOSTLISTDESTROY(sizes);
    HOSTLISTDESTROY(names);
    PODFREEDIR();
}
BENCHMARK(BM_ListDir1024Unsorted);

// Baseline: the same size texts and names rows pushed into two vectors of strings.
void BM_RowsIntoVector1024(benchmark::State& state) {
    PODINITDIR(archive_1024().c_str());
    std::vector<std::string> sizes, names;
    for (auto _ : state) {
        // clear() keeps the capacity of the vectors, so after the first pass only the strings
        // themselves may still allocate.
        sizes.clear();
        names.clear();
        // The table pointer is used only between this call and PODUNLOCKDIR, and the rows are
        // copied out as strings before the unlock.
        const pod::DirRecord* table = PODLOCKDIR();
        for (int16_t i = 0; i < pod::g_entry_count; ++i) {
            char row[40];
            // The widest row is 8 + 1 + 3 + 2 + 15 = 29 characters and a NUL, which fits in 40.
            // The precisions cut long fields, and the widths pad short ones so that the columns
            // line up.
            std::snprintf(row, sizeof row, "%-8.8s %-3.3s  %.15s", table[i].name,
                          table[i].extension, table[i].directory);
            sizes.push_back(std::to_string(table[i].size));
            names.push_back(row);
        }
        PODUNLOCKDIR();
        benchmark::DoNotOptimize(names.data());
    }
    PODFREEDIR();
}
BENCHMARK(BM_RowsIntoVector1024);

constexpr int kItems = 32768;

const std::string& text_32768() {
    static const std::string text = [] {
        std::string all;
        for (int i = 0; i < kItems; ++i)
            all += "line " + std::to_string(i) + " of a text entry\r\n";
        return all;
    }();
    return text;
}

// 32768 lines of 8 to 64 characters, of random lengths, each ended by CR LF.
const std::string& varied_text_32768() {
    static const std::string text = [] {
        std::mt19937 random(21);
        std::string all;
        for (int i = 0; i < kItems; ++i) {
            const size_t length = 8 + random() % 57;
            for (size_t k = 0; k < length; ++k)
                all += static_cast<char>('a' + random() % 26);
            all += "\r\n";
        }
        return all;
    }();
    return text;
}

// The text of the bench's lines (range 0) or of lines of 8 to 64 characters (range 1).
const std::string& load_text(const benchmark::State& state) {
    return state.range(0) == 0 ? text_32768() : varied_text_32768();
}

void BM_LoadFromString32768(benchmark::State& state) {
    const std::string& text = load_text(state);
    const podkit_handle list = HOSTLISTCREATE(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LISTBLOADFROMSTRING(list, text.data(), static_cast<int32_t>(text.size())));
    }
    HOSTLISTDESTROY(list);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadFromString32768)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SaveToString32768(benchmark::State& state) {
    const std::string& text = text_32768();
    const podkit_handle list = HOSTLISTCREATE(0);
    // Filled once before the loop, so that only the way back to text is timed.
    LISTBLOADFROMSTRING(list, text.data(), static_cast<int32_t>(text.size()));
    std::vector<char> out(text.size() + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            LISTBSAVETOSTRING(list, out.data(), static_cast<int32_t>(out.size())));
    }
    HOSTLISTDESTROY(list);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SaveToString32768)->Unit(benchmark::kMicrosecond);

// Baseline for both directions: one copy of the whole text.
void BM_MemcpyText32768(benchmark::State& state) {
    const std::string& text = load_text(state);
    std::vector<char> out(text.size() + 1);
    for (auto _ : state) {
        std::memcpy(out.data(), text.data(), text.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MemcpyText32768)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The fixed seed gives the same order for the same count, so the list box and the multiset get
// identical input. No two items are equal, and they sort as text: "Item 10" comes before "Item 9".
std::vector<std::string> shuffled_items(int64_t count) {
    std::vector<std::string> items;
    for (int64_t i = 0; i < count; ++i)
        items.push_back("Item " + std::to_string(i));
    std::shuffle(items.begin(), items.end(), std::mt19937(5));
    return items;
}

// Adding n items to a sorted list box: the comparisons per item grow as log2 n, and so should
// the time per item (us_per_item), not with n.
void BM_SortedAdd(benchmark::State& state) {
    const std::vector<std::string> items = shuffled_items(state.range(0));
    uint64_t compares = 0;
    for (auto _ : state) {
        // Each pass needs a new list, because the cost wanted is that of growing from empty to n
        // items. Creating and destroying it are therefore timed as well.
        const podkit_handle list = HOSTLISTCREATE(1);
        const uint64_t before = platform::ListCompareCount();
        for (const std::string& item : items)
            HOSTSENDMESSAGE(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
        // The counter is a running total, hence the difference. It is overwritten in each pass and
        // holds the last one's comparisons, which is why it is divided by n and not by the
        // iterations.
        compares = platform::ListCompareCount() - before;
        HOSTLISTDESTROY(list);
    }
    const double n = static_cast<double>(items.size());
    state.counters["compares_per_item"] = static_cast<double>(compares) / n;
    // From 1024 to 32768 items this goes from 10 to 15, so 32 times the items should cost about
    // half as many comparisons again for each.
    state.counters["log2_n"] = std::log2(n);
    // The rate is n * 1e-6 times the iterations, divided by the time; inverting it gives
    // microseconds per item. With 1024 items and 2 ms a pass, 0.001024 / 0.002 = 0.512 inverts to
    // about 1.95.
    state.counters["us_per_item"] = benchmark::Counter(
        n * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The sizes are 1024, 4096, 16384 and 32768; the upper limit is run although it is only twice the
// size before it.
BENCHMARK(BM_SortedAdd)->RangeMultiplier(4)->Range(1024, 32768)->Unit(benchmark::kMillisecond);

// The same as BM_SortedAdd with the items in a fresh order each round (one of 16 shuffles), so
// that the processor's branch predictor cannot learn the one order's outcomes, which it does
// for 1024 items repeated round after round but not for 32768.
void BM_SortedAddFreshOrder(benchmark::State& state) {
    // All orders are made before the loop, so that shuffling is not timed.
    std::vector<std::vector<std::string>> orders;
    for (unsigned k = 0; k < 16; ++k) {
        std::vector<std::string> items = shuffled_items(state.range(0));
        // shuffled_items returns the same order every time, so the differing seed is what makes
        // the 16 orders differ.
        std::shuffle(items.begin(), items.end(), std::mt19937(100 + k));
        orders.push_back(std::move(items));
    }
    size_t round = 0;
    for (auto _ : state) {
        // The seventeenth pass has round 16 and starts again at order 0.
        const std::vector<std::string>& items = orders[round++ % orders.size()];
        const podkit_handle list = HOSTLISTCREATE(1);
        for (const std::string& item : items)
            HOSTSENDMESSAGE(list, LB_ADDSTRING, 0, reinterpret_cast<intptr_t>(item.c_str()));
        HOSTLISTDESTROY(list);
    }
    const double n = static_cast<double>(state.range(0));
    state.counters["us_per_item"] = benchmark::Counter(
        n * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SortedAddFreshOrder)
    ->RangeMultiplier(4)
    ->Range(1024, 32768)
    ->Unit(benchmark::kMillisecond);

// Baseline: the same items into a case-insensitive multiset.
void BM_SortedMultiset(benchmark::State& state) {
    const std::vector<std::string> items = shuffled_items(state.range(0));
    // Must be false for equal texts, as the multiset needs a strict ordering; hence < 0 and not <=
    // 0.
    const auto less = [](const std::string& a, const std::string& b) {
        return platform::CompareNoCase(a.c_str(), b.c_str()) < 0;
    };
    for (auto _ : state) {
        // Built and destroyed within the pass, as the list box is. Inserting copies each string,
        // so the items stay intact for the next pass.
        std::multiset<std::string, decltype(less)> set(less);
        for (const std::string& item : items)
            set.insert(item);
        benchmark::DoNotOptimize(set.size());
    }
}
BENCHMARK(BM_SortedMultiset)->RangeMultiplier(4)->Range(1024, 32768)->Unit(benchmark::kMillisecond);

}  // namespace
