// Every platform call of a replacement, a restore and an export fails in turn: the 1st, 2nd, ...
// call of each operation, until the call succeeds. Each outcome must be the code that the
// failure tables give for that step, no block may leak, the directory on disk must equal the
// table, and restores must still bring back every first byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pod/edit_support.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::Place;
using podtest::read_all;
using podtest::write_all;

// The outcome when the (n+1)-th call of the operation fails.
struct Step {
    int16_t result;
    bool moved;  // the entry no longer points where it pointed before the call
};

struct FaultTable {
    int16_t operation;
    std::vector<Step> steps;  // one per call of the operation; then the call succeeds
};

constexpr int32_t kTime = 1234567;

constexpr Step fails(int16_t code) {
    return {code, false};
}
constexpr Step fails_moved(int16_t code) {
    return {code, true};
}
constexpr Step ignored{1, true};  // the failure does not change the outcome
constexpr Step passes{1, false};  // the same, for a call that leaves the entry where it was

class EditFaults : public podtest::PodTest {
protected:
    // A loaded archive whose entry 1 was replaced `replacements` times already.
    std::string prepare(int replacements) {
        PODFREEDIR();
        const std::string file = path("a.pod");
        write_all(file, podtest::build(podtest::three_entries()));
        EXPECT_EQ(PODINITDIR(file.c_str()), 3);
        for (int i = 0; i < replacements; ++i) {
            FILESETTIME(file.c_str(), 1000 + i);
            const Bytes data = pattern(static_cast<size_t>(50 + i), static_cast<uint8_t>(i));
            EXPECT_EQ(PODREPLACEENTRYDTA(1, data.data(), 50 + i), 1);
        }
        FILESETTIME(file.c_str(), kTime);
        return file;
    }

    // Runs the call once per step of the table and once more with no failure, which must give
    // 1 (moving the entry when `success_moves`) and pass `on_success`.
    template <typename Call, typename OnSuccess>
    void run(const FaultTable& table, int replacements, bool success_moves, Call call,
             OnSuccess on_success) {
        for (size_t n = 0; n <= table.steps.size(); ++n) {
            SCOPED_TRACE("operation " + std::to_string(table.operation) + ", call " +
                         std::to_string(n + 1) + " fails");
            const std::string file = prepare(replacements);
            const Bytes before = read_all(file);
            Place entry;
            PODGETDIRENTRY(&entry.offset, &entry.size, 1);
            const int32_t blocks = HOSTMEMCOUNT();

            HOSTSETFAULT(table.operation, static_cast<int32_t>(n));
            const int16_t result = call();
            podtest::clear_faults();

            const bool last = n == table.steps.size();
            const Step expected = last ? Step{1, success_moves} : table.steps[n];
            EXPECT_EQ(result, expected.result);
            EXPECT_EQ(HOSTMEMCOUNT(), blocks) << "a block leaked";
            const Bytes after = read_all(file);
            EXPECT_EQ(podtest::disk_places(after), podtest::table_places());
            Place now;
            PODGETDIRENTRY(&now.offset, &now.size, 1);
            if (!expected.moved) {
                EXPECT_EQ(now, entry);
                EXPECT_TRUE(after.size() >= before.size() &&
                            std::equal(before.begin(), before.end(), after.begin()))
                    << "the archive's bytes up to its end of data are as they were";
            }
            if (last) on_success(file);
            podtest::expect_restores_to(file, podtest::three_entries(),
                                        podtest::three_entry_places());
        }
    }
};

// With a source of one chunk, the calls of PODREPLACEENTRY are, in order: lookup (lock),
// open the source, measure it (length), take a block (allocate, lock), read the source
// (position, read), close it; make a stream of the lock's handle of the archive (an open; the
// archive is opened by its path where that fails) for all the steps that follow: compare the
// directory on disk with the table (position, read), end of data (lock), record (position,
// write), cut the archive behind the record (length change), write the data (position, write),
// and only then point the entry at them: lock the table, write the entry (position, write; the
// directory check under the exclusive lock vouches for the entry's other bytes, which are
// not read again). No failure leaves the entry pointing anywhere new.
TEST_F(EditFaults, ReplaceFromAFile) {
    const Bytes source = pattern(100, 99);
    const std::string source_file = path("source.bin");
    write_all(source_file, source);
    const FaultTable tables[] = {
        {HOST_FAULT_MEM_ALLOC, {fails(POD_ERR_MEMORY)}},
        {HOST_FAULT_MEM_LOCK,
         {fails(POD_ERR_LOCK), fails(POD_ERR_LOCK), fails(POD_ERR_LOCK), fails(POD_ERR_LOCK)}},
        {HOST_FAULT_FILE_OPEN, {fails(POD_ERR_INVALID), ignored}},
        // The entry's write that fails is read back: the file still holds the old entry.
        {HOST_FAULT_FILE_POSITION,
         {fails(POD_ERR_READ), fails(POD_ERR_SEEK), fails(POD_ERR_READ), fails(POD_ERR_WRITE),
          fails(POD_ERR_SEEK), fails(POD_ERR_WRITE)}},
        // A source read that delivers nothing is no failure: zero bytes are stored.
        {HOST_FAULT_FILE_READ, {ignored, fails(POD_ERR_READ)}},
        // Writes that store nothing fail: the record, the data, the directory entry.
        {HOST_FAULT_FILE_WRITE, {fails(POD_ERR_WRITE), fails(POD_ERR_READ), fails(POD_ERR_WRITE)}},
        {HOST_FAULT_FILE_LENGTH, {fails(POD_ERR_WRITE)}},
        // The source's close loses nothing; the lock's stream of the archive stays open.
        {HOST_FAULT_FILE_CLOSE, {ignored}},
        // Each write is flushed: the record, the cut, the data, the directory entry. The entry's
        // bytes reached the system in front of the flush all the same: the file decides.
        {HOST_FAULT_FILE_FLUSH,
         {fails(POD_ERR_WRITE), fails(POD_ERR_WRITE), fails(POD_ERR_READ), ignored}},
    };
    for (const FaultTable& table : tables) {
        run(
            table, 1, true, [&] { return PODREPLACEENTRY(source_file.c_str(), 1); },
            [&](const std::string& file) { EXPECT_EQ(podtest::entry_bytes(file, 1), source); });
    }
}

// The calls of PODRESTOREENTRY: lookup (lock), a stream of the lock's handle of the archive (an
// open), compare the directory on disk with the table (position, read), read the record
// (position, read), lock the table, write the entry (position, write), end of data (lock), cut
// (flush, length change), and only then put the archive's time back.
TEST_F(EditFaults, Restore) {
    const FaultTable tables[] = {
        {HOST_FAULT_MEM_ALLOC, {}},
        {HOST_FAULT_MEM_LOCK,
         {fails(POD_ERR_LOCK), fails(POD_ERR_LOCK),
          // The entry already points back; the archive keeps its length and time.
          fails_moved(POD_ERR_LOCK)}},
        {HOST_FAULT_FILE_OPEN, {ignored}},
        {HOST_FAULT_FILE_POSITION,
         {fails(POD_ERR_READ), fails(POD_ERR_READ), fails(POD_ERR_WRITE)}},
        {HOST_FAULT_FILE_READ, {fails(POD_ERR_READ), fails(POD_ERR_READ)}},
        {HOST_FAULT_FILE_WRITE, {fails(POD_ERR_WRITE)}},
        // The outcome of the cut does not change the restore's.
        {HOST_FAULT_FILE_FLUSH, {ignored, ignored}},
        {HOST_FAULT_FILE_LENGTH, {ignored}},
    };
    for (const FaultTable& table : tables) {
        run(
            table, 2, true, [] { return PODRESTOREENTRY(1); },
            [](const std::string& file) {
                EXPECT_EQ(podtest::entry_bytes(file, 1), pattern(50, 0));
                EXPECT_EQ(FILEGETTIME(file.c_str()), 1001) << "the time before the replacement";
            });
    }
}

// Under a lock that the host took before, the export opens the archive by its path, once:
// for update, or, where that fails, for reading, so that the record's write fails (-23). A
// close that fails behind the change leaves it to the file, which holds the new entry.
TEST_F(EditFaults, ReplaceAndRestoreUnderTheHostsLock) {
    const Bytes source = pattern(100, 99);
    const std::string source_file = path("source.bin");
    write_all(source_file, source);
    const auto locked = [](auto call) {
        EXPECT_EQ(HOSTARCHIVELOCK(1), 1);
        const int16_t result = call();
        EXPECT_EQ(HOSTARCHIVEUNLOCK(), 1);
        return result;
    };
    const FaultTable replace[] = {
        {HOST_FAULT_FILE_OPEN, {fails(POD_ERR_INVALID), fails(POD_ERR_WRITE)}},
        {HOST_FAULT_FILE_CLOSE, {ignored, ignored}},
    };
    for (const FaultTable& table : replace) {
        run(
            table, 1, true,
            [&] { return locked([&] { return PODREPLACEENTRY(source_file.c_str(), 1); }); },
            [&](const std::string& file) { EXPECT_EQ(podtest::entry_bytes(file, 1), source); });
    }
    const FaultTable restore[] = {
        {HOST_FAULT_FILE_OPEN, {fails(POD_ERR_WRITE)}},
        {HOST_FAULT_FILE_CLOSE, {ignored}},
    };
    for (const FaultTable& table : restore) {
        run(
            table, 2, true, [&] { return locked([] { return PODRESTOREENTRY(1); }); },
            [](const std::string& file) {
                EXPECT_EQ(podtest::entry_bytes(file, 1), pattern(50, 0));
            });
    }
}

// The calls of PODSAVEENTRY onto a new file: lookup (lock), take a block (allocate, lock), read
// the entry through a stream of the lock's handle (an open, or the archive opened by its path
// where that fails; position, read), write the file (create, or where that fails open for
// update, which fails for a missing file anyway; position; write). A file made just now needs
// no cut behind the entry.
TEST_F(EditFaults, SaveToANewFile) {
    const std::string target = path("out.bin");
    const FaultTable tables[] = {
        {HOST_FAULT_MEM_ALLOC, {fails(POD_ERR_MEMORY)}},
        {HOST_FAULT_MEM_LOCK, {fails(POD_ERR_LOCK), fails(POD_ERR_LOCK)}},
        {HOST_FAULT_FILE_OPEN, {passes, fails(POD_ERR_OPEN)}},
        {HOST_FAULT_FILE_POSITION, {fails(POD_ERR_SEEK), fails(POD_ERR_SEEK)}},
        {HOST_FAULT_FILE_READ, {passes}},
        {HOST_FAULT_FILE_WRITE, {fails(POD_ERR_READ)}},
    };
    for (const FaultTable& table : tables) {
        run(
            table, 1, false,
            [&] {
                std::filesystem::remove(target);
                return PODSAVEENTRY(target.c_str(), 1);
            },
            [&](const std::string&) { EXPECT_EQ(read_all(target), pattern(50, 0)); });
    }
}

// Onto an older, longer file: opened for update, written, then cut behind the entry before it
// is closed. A failed cut leaves the entry's bytes in front of the old tail and says so (-21);
// a failed flush in front of the cut likewise.
TEST_F(EditFaults, SaveOverALongerFile) {
    const std::string target = path("out.bin");
    const Bytes old_file(300, 0x77);
    Bytes cut_short = pattern(50, 0);
    cut_short.insert(cut_short.end(), old_file.begin() + 50, old_file.end());
    const FaultTable tables[] = {
        {HOST_FAULT_FILE_LENGTH, {fails(POD_ERR_READ)}},
        // The write's one chunk is flushed, then the cut flushes again.
        {HOST_FAULT_FILE_FLUSH, {fails(POD_ERR_READ), fails(POD_ERR_READ)}},
    };
    for (const FaultTable& table : tables) {
        run(
            table, 1, false,
            [&] {
                write_all(target, old_file);
                const int16_t result = PODSAVEENTRY(target.c_str(), 1);
                if (result == POD_ERR_READ && table.operation == HOST_FAULT_FILE_LENGTH) {
                    EXPECT_EQ(read_all(target), cut_short);
                }
                return result;
            },
            [&](const std::string&) { EXPECT_EQ(read_all(target), pattern(50, 0)); });
    }
}

}  // namespace
