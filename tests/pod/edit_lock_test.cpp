// Two programs on one archive: the archive lock, and the check that the archive on disk is still
// what the loaded directory says before anything is changed. The second program is a forked
// process that runs the steps it is given one at a time, each when the test asks for it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "pod/edit_support.h"
#include "pod/lock.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::Place;
using podtest::read_all;
using podtest::write_all;

using Step = std::function<int16_t()>;

// A second process on the same machine. Each start() lets it run its next step; answer() gives
// that step's result. It is started while this process holds no lock (a forked child shares
// the descriptors, and with them the locks, of its parent).
class Peer {
public:
    explicit Peer(std::vector<Step> steps) {
        int to_peer[2] = {-1, -1}, from_peer[2] = {-1, -1};
        EXPECT_EQ(pipe(to_peer), 0);
        EXPECT_EQ(pipe(from_peer), 0);
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            close(to_peer[1]);
            close(from_peer[0]);
            PODFREEDIR();  // the parent's directory is not this program's
            for (const Step& step : steps) {
                char go = 0;
                if (read(to_peer[0], &go, 1) != 1) _exit(0);
                const int16_t result = step();
                if (write(from_peer[1], &result, sizeof result) != sizeof result) _exit(1);
            }
            _exit(0);
        }
        close(to_peer[0]);
        close(from_peer[1]);
        go_ = to_peer[1];
        answers_ = from_peer[0];
    }
    ~Peer() {
        close(go_);
        close(answers_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void start() {
        const char go = 1;
        EXPECT_EQ(write(go_, &go, 1), 1);
    }
    // The result of the step started last; false when none comes within the wait.
    bool answer(int16_t& result, int wait_ms = 60000) {
        pollfd ready{answers_, POLLIN, 0};
        if (poll(&ready, 1, wait_ms) != 1) return false;
        return read(answers_, &result, sizeof result) == sizeof result;
    }
    int16_t run() {
        start();
        int16_t result = 999;
        EXPECT_TRUE(answer(result)) << "the peer gave no answer";
        return result;
    }
    void kill() {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    int answers_ = -1;
};

// Entries 0 and 1 were replaced once, so that each can be replaced and restored; entry 3 is a
// 64 x 64 picture.
const std::vector<podtool::PackEntry>& first_entries() {
    static const std::vector<podtool::PackEntry> entries = {{"A.RAW", pattern(10, 1)},
                                                            {"DIR\\B.TXT", pattern(20, 2)},
                                                            {"C.WAV", pattern(31, 3)},
                                                            {"P.RAW", pattern(4096, 4)}};
    return entries;
}

Step load(const std::string& file) {
    return [file] {
        PODFREEDIR();
        return PODINITDIR(file.c_str());
    };
}

// Takes the loaded archive's lock without waiting and gives it back at once.
Step try_lock(int16_t exclusive) {
    return [exclusive] {
        pod::set_lock_wait(0);
        const int16_t result = HOSTARCHIVELOCK(exclusive);
        if (result == 1) HOSTARCHIVEUNLOCK();
        pod::set_lock_wait(-1);
        return result;
    };
}

// The files of one test: the archive both programs work on, a replacement for entry 0 and one
// for every other entry, and a picture to import.
struct Files {
    std::string archive, source_a, source_b, bmp;
    const std::string& source(int16_t entry) const { return entry == 0 ? source_a : source_b; }
};

class EditLock : public podtest::PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        files_ = {path("shared.pod"), path("a.bin"), path("b.bin"), path("picture.bmp")};
        file_ = files_.archive;
        bmp_ = files_.bmp;
        source_a_ = files_.source_a;
        source_b_ = files_.source_b;
        write_all(source_a_, pattern(300, 11));
        write_all(source_b_, pattern(200, 22));
        prepare();
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        ASSERT_EQ(PODSAVEPIC(bmp_.c_str(), 3), 1);
        PODFREEDIR();
    }
    void TearDown() override {
        pod::set_lock_wait(-1);
        PodTest::TearDown();
    }

    void prepare() {
        PODFREEDIR();
        write_all(file_, podtest::build(first_entries()));
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        ASSERT_EQ(PODREPLACEENTRYDTA(0, pattern(40, 5).data(), 40), 0);
        ASSERT_EQ(PODREPLACEENTRYDTA(1, pattern(50, 6).data(), 50), 1);
        PODFREEDIR();
    }

    Files files_;
    std::string file_, bmp_, source_a_, source_b_;
};

const std::vector<Place> kFirstPlaces = {{244, 10}, {254, 20}, {274, 31}, {305, 4096}};

// Who holds what while another program asks for the lock. The holder also reads the archive
// (its own opening and closing of the file must leave its lock in place).
struct Holding {
    int16_t held;  // -1 none, 0 shared, 1 exclusive
    int16_t asked;
    int16_t result;
};

TEST_F(EditLock, AnotherProgramSeesTheHostsLock) {
    const Holding rows[] = {{-1, 0, 1},
                            {-1, 1, 1},
                            {0, 0, 1},
                            {0, 1, POD_ERR_CHANGED},
                            {1, 0, POD_ERR_CHANGED},
                            {1, 1, POD_ERR_CHANGED}};
    for (const Holding& row : rows) {
        SCOPED_TRACE("held " + std::to_string(row.held) + ", asked " + std::to_string(row.asked));
        Peer peer({load(file_), try_lock(row.asked)});
        ASSERT_EQ(peer.run(), 4);
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        if (row.held >= 0) {
            ASSERT_EQ(HOSTARCHIVELOCK(row.held), 1);
        }
        ASSERT_EQ(PODSAVEENTRY(path("out.bin").c_str(), 2), 1);
        Bytes header(84);
        ASSERT_EQ(FILEREADSTRING(header.data(), 0, 84, file_.c_str()), 84);
        EXPECT_EQ(peer.run(), row.result);
        if (row.held >= 0) {
            EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
        }
        PODFREEDIR();
    }
}

TEST_F(EditLock, HostLockCountsItsCallsAndNeedsADirectory) {
    EXPECT_EQ(HOSTARCHIVELOCK(1), POD_ERR_STATE);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 0);
    ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
    Peer peer({load(file_), try_lock(0), try_lock(0), try_lock(0)});
    ASSERT_EQ(peer.run(), 4);

    ASSERT_EQ(HOSTARCHIVELOCK(0), 1);
    ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
    // The exports' own locks nest inside the host's: nothing here waits for itself.
    EXPECT_EQ(PODREPLACEENTRY(source_a_.c_str(), 2), 1);
    EXPECT_EQ(PODRESTOREENTRY(2), 1);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
    EXPECT_EQ(peer.run(), POD_ERR_CHANGED) << "exclusive until every call is matched";
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 0);
    EXPECT_EQ(peer.run(), 1);

    // An export that changes the archive under the host's shared lock makes it exclusive only
    // for its own run.
    ASSERT_EQ(HOSTARCHIVELOCK(0), 1);
    EXPECT_EQ(PODREPLACEENTRYDTA(2, pattern(9).data(), 9), 2);
    EXPECT_EQ(peer.run(), 1);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
}

// Descriptors open in this process now (the count's own included, the same each time).
size_t open_descriptors() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// The lock's descriptor lives exactly as long as a hold: none is left behind by the exports, by
// matched host calls, or by a host lock that PODFREEDIR ends.
TEST_F(EditLock, LocksLeaveNoDescriptorOpen) {
    const size_t before = open_descriptors();
    ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
    EXPECT_EQ(PODREPLACEENTRY(source_a_.c_str(), 2), 1);
    EXPECT_EQ(PODSAVEENTRY(path("out.bin").c_str(), 2), 1);
    EXPECT_EQ(PODRESTOREENTRY(2), 1);
    EXPECT_EQ(open_descriptors(), before);
    ASSERT_EQ(HOSTARCHIVELOCK(0), 1);
    ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
    EXPECT_EQ(open_descriptors(), before + 1);
    EXPECT_EQ(PODREPLACEENTRYDTA(2, pattern(9).data(), 9), 2);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
    EXPECT_EQ(open_descriptors(), before);
    ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
    EXPECT_EQ(PODFREEDIR(), 1);
    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 0) << "PODFREEDIR ended the host's lock";
    EXPECT_EQ(open_descriptors(), before);
}

// However the holder lets go, another program has the lock next.
TEST_F(EditLock, HolderReleasesByUnlockFreeAndDeath) {
    const Step unlock = [] { return HOSTARCHIVEUNLOCK(); };
    const Step free_dir = [] { return PODFREEDIR(); };
    const Step none = [] { return int16_t{1}; };
    struct Release {
        const char* name;
        Step step;
        bool kill;
    };
    const Release releases[] = {
        {"unlock", unlock, false}, {"free", free_dir, false}, {"death", none, true}};
    pod::set_lock_wait(0);
    for (const Release& release : releases) {
        SCOPED_TRACE(release.name);
        Peer peer({load(file_), [] { return HOSTARCHIVELOCK(1); }, release.step});
        ASSERT_EQ(peer.run(), 4);
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        ASSERT_EQ(peer.run(), 1);
        EXPECT_EQ(HOSTARCHIVELOCK(0), POD_ERR_CHANGED);
        EXPECT_EQ(PODREPLACEENTRYDTA(2, pattern(9).data(), 9), POD_ERR_CHANGED);
        if (release.kill) {
            peer.kill();
        } else {
            EXPECT_EQ(peer.run(), 1);
        }
        EXPECT_EQ(HOSTARCHIVELOCK(1), 1);
        EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
        PODFREEDIR();
    }
}

// A host holding the lock makes another program's replacement wait; when the host lets go, the
// replacement goes through, unless the host changed the archive meanwhile.
TEST_F(EditLock, ReplacementWaitsForTheHostsLock) {
    for (const bool host_changes : {false, true}) {
        SCOPED_TRACE(host_changes ? "the host changes the archive" : "the host only reads");
        prepare();
        const std::string source = source_b_;
        Peer peer({load(file_), [source] { return PODREPLACEENTRY(source.c_str(), 1); }});
        ASSERT_EQ(peer.run(), 4);
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
        peer.start();
        int16_t result = 0;
        EXPECT_FALSE(peer.answer(result, 300)) << "the replacement did not wait: " << result;
        if (host_changes) {
            ASSERT_EQ(PODREPLACEENTRY(source_a_.c_str(), 0), 1);
        }
        EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
        ASSERT_TRUE(peer.answer(result));
        EXPECT_EQ(result, host_changes ? POD_ERR_CHANGED : 1);

        PODFREEDIR();
        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        EXPECT_EQ(podtest::entry_bytes(file_, 1),
                  host_changes ? pattern(50, 6) : read_all(source_b_));
        podtest::expect_restores_to(file_, first_entries(), kFirstPlaces);
        PODFREEDIR();
    }
}

// What one side does to the archive, and what that leaves in its entry when it succeeded.
struct Change {
    const char* name;
    int16_t entry;
    std::function<int16_t(const Files&)> run;
};

enum class Order {
    stale,       // both load, then one changes and then the other
    sequential,  // one loads, changes and frees before the other loads
    race,        // both load, then both change at once
};

struct Interleaving {
    Change first, second;  // first runs here, second in the peer
    Order order;
};

const char* order_name(Order order) {
    switch (order) {
        case Order::stale:
            return "stale";
        case Order::sequential:
            return "sequential";
        case Order::race:
            break;
    }
    return "race";
}

void PrintTo(const Interleaving& c, std::ostream* out) {
    *out << c.first.name << "/" << c.second.name << " " << order_name(c.order);
}

class Interleavings : public EditLock, public ::testing::WithParamInterface<Interleaving> {};

Change replace(int16_t entry) {
    return {"replace", entry, [entry](const Files& files) {
                return PODREPLACEENTRY(files.source(entry).c_str(), entry);
            }};
}
Change restore(int16_t entry) {
    return {"restore", entry, [entry](const Files&) { return PODRESTOREENTRY(entry); }};
}
Change import() {
    return {"import", 3,
            [](const Files& files) { return PODREPLACEENTRYPIC(files.bmp.c_str(), 3); }};
}

// With the archive loaded again: a change that succeeded is in it, a refused one left its
// entry where it was (`before`).
void expect_outcome(const Change& change, int16_t result, const std::vector<Place>& before,
                    const Files& files) {
    SCOPED_TRACE(change.name);
    const std::vector<Place> after = podtest::table_places();
    const auto entry = static_cast<size_t>(change.entry);
    if (result != 1) {
        EXPECT_EQ(after[entry], before[entry]) << "a refused change left its entry";
    } else if (std::string(change.name) == "replace") {
        EXPECT_EQ(podtest::entry_bytes(files.archive, change.entry),
                  read_all(files.source(change.entry)));
    } else if (std::string(change.name) == "restore") {
        EXPECT_EQ(after[entry], kFirstPlaces[entry]);
    } else {
        EXPECT_NE(after[entry], before[entry]);
        EXPECT_EQ(after[entry].size, 4096);
    }
}

TEST_P(Interleavings, OneChangeAtATimeAndNothingLost) {
    const Interleaving& c = GetParam();
    const int trials = c.order == Order::race ? 20 : 1;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        prepare();
        const std::vector<Place> before = podtest::disk_places(read_all(file_));
        const Files& files = files_;
        Peer peer({load(file_), [&] { return c.second.run(files); }});
        int16_t first = 0, second = 0;
        if (c.order == Order::sequential) {
            ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
            first = c.first.run(files);
            PODFREEDIR();
            ASSERT_EQ(peer.run(), 4);
            second = peer.run();
        } else {
            ASSERT_EQ(peer.run(), 4);
            ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
            if (c.order == Order::stale) {
                first = c.first.run(files);
                second = peer.run();
            } else {
                peer.start();
                first = c.first.run(files);
                ASSERT_TRUE(peer.answer(second));
            }
            PODFREEDIR();
        }

        if (c.order == Order::sequential) {
            EXPECT_EQ(first, 1);
            EXPECT_EQ(second, 1);
        } else if (c.order == Order::stale) {
            EXPECT_EQ(first, 1);
            EXPECT_EQ(second, POD_ERR_CHANGED) << "the peer's directory is out of date";
        } else {
            EXPECT_TRUE((first == 1 && second == POD_ERR_CHANGED) ||
                        (first == POD_ERR_CHANGED && second == 1))
                << first << " " << second;
        }

        ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
        expect_outcome(c.first, first, before, files);
        expect_outcome(c.second, second, before, files);
        podtest::expect_restores_to(file_, first_entries(), kFirstPlaces);
        PODFREEDIR();
        if (HasFailure()) return;
    }
}

std::vector<Interleaving> interleavings() {
    const std::pair<Change, Change> pairs[] = {{replace(0), replace(1)},
                                               {replace(0), restore(1)},
                                               {restore(0), restore(1)},
                                               {import(), replace(1)}};
    std::vector<Interleaving> all;
    for (const auto& [first, second] : pairs) {
        for (Order order : {Order::stale, Order::sequential, Order::race})
            all.push_back({first, second, order});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(TwoPrograms, Interleavings, ::testing::ValuesIn(interleavings()),
                         [](const ::testing::TestParamInfo<Interleaving>& info) {
                             return std::string(info.param.first.name) + "_" +
                                    info.param.second.name + "_" + order_name(info.param.order);
                         });

// 1 for a result that is the index (success), the result otherwise.
int16_t one_for(int16_t index, int16_t result) {
    return result == index ? int16_t{1} : result;
}

// Another program changed the archive's header or directory behind this one's back: nothing is
// written. Bytes behind the end of data belong to no entry and change nothing.
TEST_F(EditLock, ChangedHeaderOrDirectoryIsRefused) {
    struct DiskChange {
        const char* name;
        std::function<void(Bytes&)> change;
        int16_t result;
    };
    const DiskChange changes[] = {
        {"nothing", [](Bytes&) {}, 1},
        {"header comment", [](Bytes& b) { b[40] ^= 1; }, POD_ERR_CHANGED},
        {"entry count", [](Bytes& b) { b[0] = 3; }, POD_ERR_CHANGED},
        {"an entry's name", [](Bytes& b) { b[84 + 40 * 2] ^= 1; }, POD_ERR_CHANGED},
        {"an entry's offset",
         [](Bytes& b) {
             podtest::set_place(b, 2, {400, 31});
         },
         POD_ERR_CHANGED},
        {"cut inside the directory", [](Bytes& b) { b.resize(150); }, POD_ERR_CHANGED},
        {"bytes behind the end of data", [](Bytes& b) { b.insert(b.end(), 100, 7); }, 1},
    };
    using Export = std::function<int16_t()>;
    const std::string source = source_a_;
    const std::string bmp = bmp_;
    const std::pair<const char*, Export> exports[] = {
        {"PODREPLACEENTRYDTA",
         [] { return one_for(2, PODREPLACEENTRYDTA(2, pattern(9).data(), 9)); }},
        {"reservation", [] { return one_for(2, PODREPLACEENTRYDTA(2, nullptr, 9)); }},
        {"PODREPLACEENTRY", [source] { return PODREPLACEENTRY(source.c_str(), 2); }},
        {"PODRESTOREENTRY", [] { return PODRESTOREENTRY(1); }},
        {"PODREPLACEENTRYPIC", [bmp] { return PODREPLACEENTRYPIC(bmp.c_str(), 3); }},
    };
    for (const auto& [name, call] : exports) {
        for (const DiskChange& change : changes) {
            SCOPED_TRACE(std::string(name) + ", " + change.name);
            prepare();
            ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
            Bytes disk = read_all(file_);
            change.change(disk);
            write_all(file_, disk);
            const int16_t result = call();
            if (change.result == POD_ERR_CHANGED) {
                EXPECT_EQ(result, POD_ERR_CHANGED);
                EXPECT_EQ(read_all(file_), disk) << "nothing is written";
            } else {
                EXPECT_EQ(result, 1);
            }
            PODFREEDIR();
        }
    }
}

// The same change with the host's exclusive lock held around it.
Change under_host_lock(const Change& change) {
    return {change.name, change.entry, [change](const Files& files) {
                const int16_t locked = HOSTARCHIVELOCK(1);
                if (locked != 1) return locked;
                const int16_t result = change.run(files);
                HOSTARCHIVEUNLOCK();
                return result;
            }};
}

// What is put at the archive's path: a copy of the archive (the loaded directory still holds
// for it), or its entries packed anew without their history (another directory).
enum class NewFile { copy, rebuilt };

// Renames a new file over the archive, as an in-place rebuild does. The file that was there
// stays reachable under `kept`, a second name of it. The new file's bytes.
Bytes rename_over(const std::string& archive, const std::string& kept, NewFile kind) {
    const Bytes bytes = kind == NewFile::copy ? read_all(archive) : podtest::build(first_entries());
    std::filesystem::remove(kept);
    std::filesystem::create_hard_link(archive, kept);
    const std::string temp = archive + ".new";
    write_all(temp, bytes);
    std::filesystem::rename(temp, archive);
    return bytes;
}

const char* kind_name(NewFile kind) {
    return kind == NewFile::copy ? "a copy" : "a rebuilt archive";
}

// This program renames a new file over the archive while it holds the archive's lock, and a
// change of another program waits for that lock meanwhile: the change lands in the file now at
// the path, or is refused; it is never reported done into the file that the rename took away.
// The pause before the rename runs from none (the change may open the new file) to long enough
// that the change surely waits on the old one.
TEST_F(EditLock, ChangeWaitingWhileAFileIsRenamedOverTheArchiveLandsInTheNewOne) {
    const Change changes[] = {replace(0), restore(1), import(), under_host_lock(replace(2))};
    const std::string kept = path("old.pod");
    for (const Change& change : changes) {
        for (const NewFile kind : {NewFile::copy, NewFile::rebuilt}) {
            for (const int pause_ms : {0, 3, 150}) {
                SCOPED_TRACE(std::string(change.name) + " of entry " +
                             std::to_string(change.entry) + ", " + kind_name(kind) + " after " +
                             std::to_string(pause_ms) + " ms");
                prepare();
                const Bytes old_bytes = read_all(file_);
                const std::vector<Place> before = podtest::disk_places(old_bytes);
                const Files& files = files_;
                Peer peer({load(file_), [&] { return change.run(files); }});
                ASSERT_EQ(peer.run(), 4);
                ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
                ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
                peer.start();
                std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
                const Bytes new_bytes = rename_over(file_, kept, kind);
                PODFREEDIR();  // and with it the lock on the file renamed away
                int16_t result = 0;
                ASSERT_TRUE(peer.answer(result));

                EXPECT_EQ(read_all(kept), old_bytes) << "written into the file renamed away";
                if (kind == NewFile::rebuilt) {
                    EXPECT_EQ(result, POD_ERR_CHANGED);
                    EXPECT_EQ(read_all(file_), new_bytes) << "nothing is written";
                } else {
                    EXPECT_EQ(result, 1);
                    ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
                    expect_outcome(change, result, before, files);
                    PODFREEDIR();
                }
                if (HasFailure()) return;
            }
        }
    }
}

// The host holds the lock across calls, and meanwhile the archive is replaced under it (by
// the host itself, or by a program that does not ask for the lock). The lock holds the file
// renamed away, so the next call that needs the archive gives -24 and writes nothing, into
// neither file; a second HOSTARCHIVELOCK is refused the same way.
TEST_F(EditLock, ArchiveReplacedUnderTheHostsLockIsRefused) {
    const std::string out = path("out.bin"), kept = path("old.pod");
    const std::string source = source_a_, bmp = bmp_;
    const std::pair<const char*, std::function<int16_t()>> calls[] = {
        {"PODREPLACEENTRYDTA", [] { return PODREPLACEENTRYDTA(1, pattern(9).data(), 9); }},
        {"PODREPLACEENTRY", [&] { return PODREPLACEENTRY(source.c_str(), 0); }},
        {"PODRESTOREENTRY", [] { return PODRESTOREENTRY(1); }},
        {"PODREPLACEENTRYPIC", [&] { return PODREPLACEENTRYPIC(bmp.c_str(), 3); }},
        {"PODSAVEENTRY", [&] { return PODSAVEENTRY(out.c_str(), 0); }},
        {"HOSTARCHIVELOCK", [] { return HOSTARCHIVELOCK(1); }},
    };
    for (const int16_t mode : {0, 1}) {
        for (const auto& [name, call] : calls) {
            for (const NewFile kind : {NewFile::copy, NewFile::rebuilt}) {
                SCOPED_TRACE(std::string(name) + " under a " + (mode ? "exclusive" : "shared") +
                             " lock, " + kind_name(kind));
                prepare();
                std::filesystem::remove(out);
                ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
                ASSERT_EQ(HOSTARCHIVELOCK(mode), 1);
                // A change the lock's check is made for.
                ASSERT_EQ(PODREPLACEENTRYDTA(2, pattern(9).data(), 9), 2);
                const Bytes old_bytes = read_all(file_);
                const Bytes new_bytes = rename_over(file_, kept, kind);

                EXPECT_EQ(call(), POD_ERR_CHANGED);
                EXPECT_EQ(read_all(file_), new_bytes);
                EXPECT_EQ(read_all(kept), old_bytes);
                EXPECT_FALSE(std::filesystem::exists(out));
                EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
                PODFREEDIR();
                if (HasFailure()) return;
            }
        }
    }
}

// A host's own write to the archive under its exclusive lock (an entry renamed by hand, say)
// is, to the exports that follow, a change another program made: the next change checks the
// disk again, gives -24 and leaves the write as it is, as it does without the host's lock. The
// write may name the archive in any way that reaches the file.
TEST_F(EditLock, HostsOwnWriteUnderItsLockIsSeenByTheNextChange) {
    const std::string link = path("link.pod");
    std::filesystem::create_symlink(file_, link);
    const std::string spelled = (dir_ / "." / "shared.pod").string();
    using Write = std::function<void(const std::string& archive)>;
    const std::pair<const char*, Write> writes[] = {
        {"an entry renamed by hand",
         [](const std::string& archive) {
             ASSERT_EQ(FILEWRITESTRING("RENAMED.BIN", 124, 12, archive.c_str()), 12);
         }},
        {"the archive cut inside its directory",
         [](const std::string& archive) { ASSERT_EQ(FILESETSIZE(archive.c_str(), 100), -1); }},
        {"an entry saved onto the archive",
         [](const std::string& archive) { ASSERT_EQ(PODSAVEENTRY(archive.c_str(), 2), 1); }},
    };
    for (const bool host_lock : {false, true}) {
        for (const auto& [name, write] : writes) {
            for (const std::string& target : {file_, spelled, link}) {
                SCOPED_TRACE(std::string(name) + " through " + target +
                             (host_lock ? ", under the host's lock" : ""));
                prepare();
                ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
                if (host_lock) {
                    ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
                }
                ASSERT_EQ(PODREPLACEENTRYDTA(0, "new0", 4), 0);
                write(target);
                const Bytes written = read_all(file_);
                EXPECT_EQ(PODREPLACEENTRYDTA(1, "new1", 4), POD_ERR_CHANGED);
                EXPECT_EQ(read_all(file_), written) << "the host's write is gone";
                if (host_lock) {
                    EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
                }
                PODFREEDIR();
                if (HasFailure()) return;
            }
        }
    }
}

// Which of the library's writes end the check made under the host's exclusive lock: each one
// that reaches the archive, by whatever name; one to another file leaves it, so that the next
// change need not read the directory again.
TEST_F(EditLock, OnlyWritesThatReachTheArchiveEndItsCheck) {
    const std::string link = path("link.pod"), other = path("other.bin");
    std::filesystem::create_symlink(file_, link);
    const std::string spelled = (dir_ / "." / "shared.pod").string();
    using Write = std::function<void(const std::string& target)>;
    const std::pair<const char*, Write> writes[] = {
        {"FILEWRITESTRING",
         [](const std::string& target) { FILEWRITESTRING("x", 200, 1, target.c_str()); }},
        {"FILESETSIZE",
         [](const std::string& target) {
             FILESETSIZE(target.c_str(), FILEGETSIZE(target.c_str()) + 1);
         }},
        {"FILESETTIME", [](const std::string& target) { FILESETTIME(target.c_str(), 1000000000); }},
        {"PODSAVEENTRY", [](const std::string& target) { PODSAVEENTRY(target.c_str(), 2); }},
        {"PODSAVEPIC", [](const std::string& target) { PODSAVEPIC(target.c_str(), 3); }},
    };
    const std::pair<std::string, bool> targets[] = {
        {file_, true}, {spelled, true}, {link, true}, {other, false}};
    for (const auto& [name, write] : writes) {
        for (const auto& [target, reaches] : targets) {
            SCOPED_TRACE(std::string(name) + " onto " + target);
            prepare();
            write_all(other, pattern(500));
            ASSERT_EQ(PODINITDIR(file_.c_str()), 4);
            ASSERT_EQ(HOSTARCHIVELOCK(1), 1);
            ASSERT_EQ(PODREPLACEENTRYDTA(0, "new0", 4), 0);
            ASSERT_TRUE(pod::disk_checked());
            write(target);
            EXPECT_EQ(pod::disk_checked(), !reaches);
            EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
            PODFREEDIR();
        }
    }
}

}  // namespace
