// Every export that acquires anything, under every injectable platform failure: for each
// operation and k = 0, 1, 2, ... the k-th call of that operation fails, until the export no
// longer makes that many calls. Each failing run must return a code the export allows, leave
// no memory block or drawing object behind, leave the archive as the export promises, and the
// next call (with nothing failing) must succeed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "demo_archive.h"
#include "lists.h"
#include "platform/fault.h"
#include "pod/edit_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "scoped_env.h"
#include "support.h"

namespace {

using podtest::Bytes;

// Demo entries the sweep works on.
constexpr int16_t kPalette = 0;
constexpr int16_t kBrick = 4;  // 64 x 64 raw picture
constexpr int16_t kChime = 8;
constexpr int16_t kReadme = 9;

// What a failing call may do to the archive.
enum class ArchiveAfter {
    unchanged,    // not a byte differs
    cut_back,     // not a byte differs and the time is as before: a change that failed after
                  // its first write cut the archive back and set its time back
    recoverable,  // it may have grown or moved entries, but restores bring back every original
};

// The archive's time before each run: long past, so that a time left changed shows.
constexpr int32_t kArchiveTime = 1000000000;

// The demo's entries and image, made once: drawing them takes longer than a sweep run.
const std::vector<podtool::PackEntry>& demo_entries() {
    static const auto entries = podtool::demo_entries();
    return entries;
}

const Bytes& demo_archive() {
    static const Bytes archive = podtool::demo_archive();
    return archive;
}

struct World;

struct SweepCase {
    const char* name;
    std::function<void(World&)> setup;  // runs with nothing failing, before the counts are taken
    std::function<int32_t(World&)> call;
    std::function<bool(int32_t)> succeeded;
    std::set<int32_t> failures;  // the codes a failing call may give
    ArchiveAfter archive;
    int32_t kept_blocks = 0;  // blocks a successful call leaves alive on purpose
};

void PrintTo(const SweepCase& sweep, std::ostream* os) {
    *os << sweep.name;
}

// The state one run works in: a fresh demo archive, loaded, with a list box and a device context.
struct World {
    std::filesystem::path dir;
    std::string archive, bmp, source, target;
    podkit_handle list = 0, dc = 0, sound = 0;

    explicit World(const std::filesystem::path& folder) : dir(folder) {
        archive = (dir / "sweep.pod").string();
        bmp = (dir / "brick.bmp").string();
        source = (dir / "source.bin").string();
        target = (dir / "target.bin").string();
        podtest::write_all(archive, demo_archive());
        FILESETTIME(archive.c_str(), kArchiveTime);
        podtest::write_all(source, podtest::pattern(3000, 7));
        podtest::write_all(target, podtest::pattern(100, 9));
        list = HOSTLISTCREATE(0);
        dc = HOSTDCCREATE(128, 128);
        const Bytes& chime = demo_entries()[kChime].data;
        sound = HOSTMEMALLOC(static_cast<int32_t>(chime.size()));
        std::copy(chime.begin(), chime.end(), static_cast<uint8_t*>(HOSTMEMLOCK(sound)));
        HOSTMEMUNLOCK(sound);
        PODFREEDIR();
        EXPECT_GE(PODINITDIR(archive.c_str()), 0);
        EXPECT_EQ(PODSETPALETTE(kPalette), POD_PALETTE_SIZE);
    }
    ~World() {
        PODFREEDIR();
        HOSTDCDESTROY(dc);
        SOUNDPLAYMEM(0);  // stops the host's sound before its block goes
        HOSTMEMFREE(sound);
        HOSTLISTDESTROY(list);
    }
};

std::vector<SweepCase> cases() {
    const auto entries = demo_entries();
    const auto count = static_cast<int32_t>(entries.size());
    const auto one = [](int32_t r) { return r == 1; };
    auto none = [](World&) {};
    return {
        {"PODINITDIR",
         [](World&) { PODFREEDIR(); },
         [](World& w) { return int32_t{PODINITDIR(w.archive.c_str())}; },
         [count](int32_t r) { return r == count; },
         {POD_ERR_OPEN, POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_READ, POD_ERR_CHANGED},
         ArchiveAfter::unchanged,
         1},
        {"PODGETDIRENTRY",
         none,
         [](World&) {
             int32_t offset = 0, size = 0;
             return int32_t{PODGETDIRENTRY(&offset, &size, kBrick)};
         },
         [](int32_t r) { return r == kBrick; },
         {POD_ERR_LOCK},
         ArchiveAfter::unchanged},
        {"PODLISTDIR",
         none,
         [](World& w) { return int32_t{PODLISTDIR(w.list, w.list, "", "")}; },
         [count](int32_t r) { return r == count; },
         {POD_ERR_LOCK},
         ArchiveAfter::unchanged},
        {"PODSAVEENTRY",
         none,
         [](World& w) { return int32_t{PODSAVEENTRY(w.target.c_str(), kReadme)}; },
         one,
         {POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_READ, POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"PODREPLACEENTRYDTA",
         none,
         [](World&) {
             static const Bytes data = podtest::pattern(500, 3);
             return int32_t{PODREPLACEENTRYDTA(kReadme, data.data(), 500)};
         },
         [](int32_t r) { return r == kReadme; },
         {POD_ERR_LOCK, POD_ERR_WRITE, POD_ERR_READ, POD_ERR_CHANGED},
         ArchiveAfter::cut_back},
        {"PODREPLACEENTRYDTA reservation",
         none,
         [](World&) { return int32_t{PODREPLACEENTRYDTA(kReadme, nullptr, 500)}; },
         [](int32_t r) { return r == kReadme; },
         {POD_ERR_LOCK, POD_ERR_WRITE, POD_ERR_READ, POD_ERR_CHANGED},
         ArchiveAfter::cut_back},
        {"PODREPLACEENTRY",
         none,
         [](World& w) { return int32_t{PODREPLACEENTRY(w.source.c_str(), kReadme)}; },
         one,
         {POD_ERR_INVALID, POD_ERR_READ, POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK,
          POD_ERR_WRITE, POD_ERR_CHANGED},
         ArchiveAfter::cut_back},
        {"PODRESTOREENTRY",
         [](World& w) { ASSERT_EQ(PODREPLACEENTRY(w.source.c_str(), kReadme), 1); },
         // A restore that failed after pointing the entry back leaves nothing more to restore.
         [](World&) { return int32_t{PODRESTOREENTRY(kReadme)}; },
         [](int32_t r) { return r == 1 || r == 0; },
         {POD_ERR_LOCK, POD_ERR_READ, POD_ERR_WRITE, POD_ERR_CHANGED},
         ArchiveAfter::recoverable},
        {"PODSETPALETTE",
         none,
         [](World&) { return int32_t{PODSETPALETTE(kPalette)}; },
         [](int32_t r) { return r == POD_PALETTE_SIZE; },
         {0, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"PODSHOWPIC",
         none,
         [](World& w) {
             int16_t width = 0, height = 0;
             return int32_t{PODSHOWPIC(w.dc, &width, &height, 2, kBrick)};
         },
         one,
         {POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_READ, POD_ERR_STATE,
          POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"PODSAVEPIC",
         none,
         [](World& w) { return int32_t{PODSAVEPIC(w.bmp.c_str(), kBrick)}; },
         one,
         {POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_READ, POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"PODREPLACEENTRYPIC",
         [](World& w) { ASSERT_EQ(PODSAVEPIC(w.bmp.c_str(), kBrick), 1); },
         [](World& w) { return int32_t{PODREPLACEENTRYPIC(w.bmp.c_str(), kBrick)}; },
         one,
         {POD_ERR_OPEN, POD_ERR_BITMAP, POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_READ, POD_ERR_WRITE,
          POD_ERR_SEEK, POD_ERR_DIMS, POD_ERR_CHANGED},
         ArchiveAfter::cut_back},
        {"PODSHOWWAV",
         none,
         [](World&) { return int32_t{PODSHOWWAV(kChime)}; },
         [](int32_t r) { return r == -1; },
         {0, POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"SOUNDPLAYMEM",
         none,
         [](World& w) { return int32_t{SOUNDPLAYMEM(w.sound)}; },
         [](int32_t r) { return r == -1; },
         {0},
         ArchiveAfter::unchanged},
        {"PODSHOWTEXT",
         none,
         [](World& w) { return int32_t{PODSHOWTEXT(w.list, kReadme)}; },
         // A read that delivers nothing is short, not failed: the list is emptied.
         [](int32_t r) { return r == 5; },
         {0, POD_ERR_MEMORY, POD_ERR_LOCK, POD_ERR_OPEN, POD_ERR_SEEK, POD_ERR_CHANGED},
         ArchiveAfter::unchanged},
        {"LISTBLOADFROMSTRING",
         none,
         [](World& w) { return int32_t{LISTBLOADFROMSTRING(w.list, "A\r\nB\r\nC", 7)}; },
         [](int32_t r) { return r == 3; },
         {},
         ArchiveAfter::unchanged},
        {"FILEREADSTRING",
         none,
         [](World& w) {
             static Bytes buffer(40000);
             return FILEREADSTRING(buffer.data(), 0, 40000, w.archive.c_str());
         },
         [](int32_t r) { return r == 40000; },
         {0, 16384, 32768, POD_ERR_OPEN, POD_ERR_SEEK},
         ArchiveAfter::unchanged},
        {"FILEWRITESTRING",
         none,
         [](World& w) {
             static const Bytes data = podtest::pattern(40000, 1);
             return FILEWRITESTRING(data.data(), 0, 40000, w.target.c_str());
         },
         [](int32_t r) { return r == 40000; },
         {0, 16384, 32768, POD_ERR_OPEN, POD_ERR_SEEK},
         ArchiveAfter::unchanged},
        {"FILEGETSIZE",
         none,
         [](World& w) { return FILEGETSIZE(w.source.c_str()); },
         [](int32_t r) { return r == 3000; },
         {POD_ERR_INVALID, POD_ERR_READ},
         ArchiveAfter::unchanged},
        {"FILEGETTIME",
         none,
         [](World& w) { return FILEGETTIME(w.target.c_str()); },
         [](int32_t r) { return r != -1; },
         {-1},
         ArchiveAfter::unchanged},
        {"FILESETTIME",
         none,
         [](World& w) { return int32_t{FILESETTIME(w.target.c_str(), 1000000000)}; },
         [](int32_t r) { return r == 0; },
         {-1},
         ArchiveAfter::unchanged},
        {"FILESETSIZE",
         none,
         [](World& w) { return int32_t{FILESETSIZE(w.target.c_str(), 10)}; },
         [](int32_t r) { return r == -1; },
         {0},
         ArchiveAfter::unchanged},
    };
}

constexpr int16_t kOperations[] = {
    HOST_FAULT_MEM_ALLOC,      HOST_FAULT_MEM_LOCK,      HOST_FAULT_PALETTE_CREATE,
    HOST_FAULT_PALETTE_SELECT, HOST_FAULT_DEVICE_BITMAP, HOST_FAULT_FILE_OPEN,
    HOST_FAULT_FILE_POSITION,  HOST_FAULT_FILE_READ,     HOST_FAULT_FILE_WRITE,
    HOST_FAULT_LIST_ADD,       HOST_FAULT_FILE_CLOSE,    HOST_FAULT_FILE_LENGTH,
    HOST_FAULT_FILE_STATUS,    HOST_FAULT_FILE_TIME,     HOST_FAULT_FILE_FLUSH,
    HOST_FAULT_ARCHIVE_LOCK};

// Loads a copy of the archive and expects restores to bring every entry back to the demo's
// first data at its first place.
void expect_recoverable(const World& world) {
    const std::string copy = (world.dir / "recover.pod").string();
    std::filesystem::copy_file(world.archive, copy,
                               std::filesystem::copy_options::overwrite_existing);
    PODFREEDIR();
    const auto& entries = demo_entries();
    ASSERT_EQ(PODINITDIR(copy.c_str()), static_cast<int16_t>(entries.size()));
    podtest::expect_restores_to(copy, entries, podtest::disk_places(demo_archive()));
    PODFREEDIR();
    ASSERT_GE(PODINITDIR(world.archive.c_str()), 0);
}

// Stops a sound a successful call may have started, so that the player gives its block back.
void silence() {
    const podkit_handle block = HOSTMEMALLOC(4);
    SOUNDPLAYMEM(block);  // four bytes are no sound: the playing one stops, nothing starts
    HOSTMEMFREE(block);
}

class FaultSweep : public podtest::PodTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    podtest::ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
};

TEST_P(FaultSweep, EveryFailureIsAllowedCleanAndPassing) {
    const SweepCase& sweep = GetParam();
    int runs = 0, failures = 0;
    for (int16_t operation : kOperations) {
        const auto fault = static_cast<platform::Fault>(operation);
        for (int32_t k = 0; k < 200; ++k) {
            std::filesystem::remove_all(dir_);
            std::filesystem::create_directories(dir_);
            World world(dir_);
            sweep.setup(world);
            const Bytes before = podtest::read_all(world.archive);
            const int32_t blocks = HOSTMEMCOUNT();
            const int32_t objects = HOSTGDICOUNT();

            HOSTSETFAULT(operation, k);
            const int32_t result = sweep.call(world);
            const bool fired = !platform::fault_armed(fault);
            podtest::clear_faults();
            silence();
            ++runs;
            SCOPED_TRACE(std::string(sweep.name) + ": operation " + std::to_string(operation) +
                         ", failing call " + std::to_string(k) + ", result " +
                         std::to_string(result));
            EXPECT_EQ(HOSTMEMCOUNT(), blocks + (sweep.succeeded(result) ? sweep.kept_blocks : 0));
            EXPECT_EQ(HOSTGDICOUNT(), objects);
            if (!fired) {
                // The export makes fewer than k + 1 calls of this operation.
                EXPECT_TRUE(sweep.succeeded(result));
                break;
            }
            ++failures;
            EXPECT_TRUE(sweep.succeeded(result) || sweep.failures.count(result))
                << "a code the export does not allow";
            if (sweep.archive == ArchiveAfter::unchanged) {
                EXPECT_EQ(podtest::read_all(world.archive), before);
            } else if (sweep.archive == ArchiveAfter::cut_back && !sweep.succeeded(result)) {
                EXPECT_EQ(podtest::read_all(world.archive), before);
                EXPECT_EQ(FILEGETTIME(world.archive.c_str()), kArchiveTime);
                expect_recoverable(world);
            } else {
                expect_recoverable(world);
            }
            if (!sweep.succeeded(result)) {
                const int32_t again = sweep.call(world);
                silence();
                EXPECT_TRUE(sweep.succeeded(again)) << "the next call fails too: " << again;
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
    std::printf("fault sweep %s: %d runs, %d with a failing call\n", sweep.name, runs, failures);
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultSweep, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

}  // namespace
