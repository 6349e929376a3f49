/*
 * Checks reads and writes of file ranges: the accepted bounds, the counts returned, the error
 * codes and the bytes left behind. Data moves in chunks of 16384 bytes and a chunk counts only
 * when it is complete, so 40000 bytes go as 16384, 16384 and 7232. Failures are provoked with
 * HOSTSETFAULT, whose second argument is the number of operations of that kind that succeed before
 * one fails. The last test works on open streams instead of paths and compares a combined write of
 * two ranges with the same work done step by step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileio/transfer.h"
#include "platform/fault.h"
#include "platform/file.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "support.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::read_all;
using podtest::write_all;

class Transfer : public podtest::PodTest {};

struct RangeCase {
    int32_t offset;
    int32_t length;
    bool accepted;
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "offset " << c.offset << ", length " << c.length;
}

class TransferRange : public Transfer, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(TransferRange, BoundsOfOffsetAndLength) {
    const RangeCase range = GetParam();
    const std::string file = path("range.bin");
    write_all(file, Bytes(16, 7));
    // A length outside the limits gets a one-byte buffer, because -5 converted to an unsigned size
    // could not be allocated. The call has to refuse such a range before it touches the buffer.
    Bytes buffer(range.length > 0 && range.length <= POD_MAX_TRANSFER ? range.length : 1);
    const int32_t read = FILEREADRANGE(buffer.data(), range.offset, range.length, file.c_str());
    // The write goes to a file that does not exist yet, so that a refused range can be shown to
    // have created nothing.
    const int32_t written =
        FILEWRITERANGE(buffer.data(), range.offset, range.length, path("never.bin").c_str());
    if (range.accepted) {
        // Accepted does not mean that bytes were counted: the file has only 16, so a read at
        // offset 67108864 starts behind its end and a read of 16777216 bytes breaks off in its
        // first chunk. Both give 0.
        EXPECT_GE(read, 0);
        EXPECT_GE(written, 0);
    } else {
        EXPECT_EQ(read, POD_ERR_RANGE);
        EXPECT_EQ(written, POD_ERR_RANGE);
        EXPECT_FALSE(std::filesystem::exists(path("never.bin"))) << "nothing is opened";
    }
}

// Both limits belong to the accepted range: offset 67108864 and length 16777216 pass, one more is
// refused. A length of zero is refused too, not treated as an empty transfer.
INSTANTIATE_TEST_SUITE_P(Limits, TransferRange,
                         ::testing::Values(RangeCase{67108864, 1, true},
                                           RangeCase{67108865, 1, false},
                                           RangeCase{0, 16777216, true},
                                           RangeCase{0, 16777217, false}, RangeCase{0, 0, false},
                                           RangeCase{-1, 1, false}, RangeCase{0, -5, false},
                                           RangeCase{INT32_MIN, 1, false}));

TEST_F(Transfer, ReadCountsWholeChunksAndKeepsThePartialOne) {
    const std::string file = path("short.bin");
    const Bytes content = pattern(20000);
    write_all(file, content);
    Bytes buffer(32768, 0xEE);
    // The file fills one chunk of 16384 and 3616 bytes of the second. The second is incomplete, so
    // it is left out of the count although its bytes are in the buffer; a caller cannot take the
    // count as the number of bytes changed.
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 0, 32768, file.c_str()), 16384);
    EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()))
        << "every byte of the file arrives, also those of the broken chunk";
    // The first byte behind the file's content still holds the filler.
    EXPECT_EQ(buffer[20000], 0xEE);
}

TEST_F(Transfer, ReadsPastTheEndDeliverNothingCounted) {
    const std::string file = path("ten.bin");
    write_all(file, pattern(10, 1));
    Bytes buffer(100, 0);
    // All ten bytes arrive, yet the only chunk was to hold 100, so nothing is counted.
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 0, 100, file.c_str()), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), pattern(10, 1));
    // Starting behind the end is not an error: it gives 0, just as a broken first chunk does.
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 50, 5, file.c_str()), 0);
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 0, 10, path("missing.bin").c_str()), POD_ERR_OPEN);
}

TEST_F(Transfer, ReadsARangeInTheMiddle) {
    const std::string file = path("data.bin");
    const Bytes content = pattern(50000, 3);
    write_all(file, content);
    Bytes buffer(30000);
    // The last chunk is complete when it holds what was asked of it: 16384 and then 13616 bytes
    // make the full 30000, unlike a chunk cut off by the end of the file.
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 12345, 30000, file.c_str()), 30000);
    EXPECT_EQ(buffer, Bytes(content.begin() + 12345, content.begin() + 42345));
}

TEST_F(Transfer, WriteCreatesAMissingFileFromOffsetZero) {
    const std::string file = path("new.bin");
    const Bytes data = pattern(10, 9);
    // The offset of 100 is dropped when the file has to be created, so the file ends up ten bytes
    // long with no gap in front.
    EXPECT_EQ(FILEWRITERANGE(data.data(), 100, 10, file.c_str()), 10);
    EXPECT_EQ(read_all(file), data);
}

TEST_F(Transfer, WriteChangesOnlyItsRange) {
    const std::string file = path("existing.bin");
    Bytes content = pattern(1000);
    write_all(file, content);
    const Bytes data(10, 0xFF);
    EXPECT_EQ(FILEWRITERANGE(data.data(), 500, 10, file.c_str()), 10);
    std::fill(content.begin() + 500, content.begin() + 510, 0xFF);
    EXPECT_EQ(read_all(file), content);

    // Five of the ten bytes replace the file's last ones and five extend it, from 1000 to 1005.
    EXPECT_EQ(FILEWRITERANGE(data.data(), 995, 10, file.c_str()), 10);
    EXPECT_EQ(std::filesystem::file_size(file), 1005u);
}

TEST_F(Transfer, WriteChunkBoundaries) {
    // Exactly one chunk, one chunk with a single byte left over, and two full chunks with a
    // partial one.
    for (int32_t length : {16384, 16385, 40000}) {
        const std::string file = path("chunks" + std::to_string(length));
        const Bytes data = pattern(static_cast<size_t>(length), 5);
        EXPECT_EQ(FILEWRITERANGE(data.data(), 0, length, file.c_str()), length);
        EXPECT_EQ(read_all(file), data);
    }
}

// The device /dev/full can be opened but refuses every write for lack of space. A buffered stream
// may report this only when it is flushed, so a count taken before the flush would be wrong.
TEST_F(Transfer, WriteCountsOnlyBytesThatReachedTheDevice) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const Bytes data(10, 1);
    EXPECT_EQ(FILEWRITERANGE(data.data(), 0, 10, "/dev/full"), 0);
}

TEST_F(Transfer, WriteNeverEmptiesAFileItCannotUpdate) {
    const std::string file = path("readonly.bin");
    write_all(file, pattern(64));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    const Bytes data(4, 0);
    // Opening for update fails (unless we are root); the file must not be re-created empty.
    // permission_test meets it as a user.
    const int32_t result = FILEWRITERANGE(data.data(), 0, 4, file.c_str());
    // Root gets past the permission bits and the write succeeds, so there is nothing to judge here
    // in that case.
    if (result == POD_ERR_OPEN) {
        EXPECT_EQ(read_all(file), pattern(64));
    }
    // The same path through an injected open failure reaches the create step even as root.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    // The first write may have changed four bytes, so the content is laid down again. The
    // permissions had to come back first, or a user other than root could not write the file.
    write_all(file, pattern(64));
    HOSTSETFAULT(HOST_FAULT_FILE_OPEN, 0);
    EXPECT_EQ(FILEWRITERANGE(data.data(), 0, 4, file.c_str()), POD_ERR_OPEN);
    EXPECT_EQ(read_all(file), pattern(64));
}

// The number in after is how many operations succeed before the failing one; the two results are
// those of a 40000 byte read and write under that same fault.
struct FaultCase {
    int16_t operation;
    int32_t after;
    int32_t read_result;
    int32_t write_result;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "operation " << c.operation << " after " << c.after;
}

class TransferFault : public Transfer, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TransferFault, EachFailingStepGivesItsResult) {
    const FaultCase fault = GetParam();
    const std::string file = path("f.bin");
    const Bytes content = pattern(40000);
    write_all(file, content);
    Bytes buffer(40000);
    HOSTSETFAULT(fault.operation, fault.after);
    EXPECT_EQ(FILEREADRANGE(buffer.data(), 0, 40000, file.c_str()), fault.read_result);
    // A fault the read never reached, such as one on writing, is still armed here. Clearing it and
    // arming it anew makes the write start from a full count.
    podtest::clear_faults();
    HOSTSETFAULT(fault.operation, fault.after);
    EXPECT_EQ(FILEWRITERANGE(content.data(), 0, 40000, file.c_str()), fault.write_result);
}

// A fault after n good chunks leaves n times 16384 as the result: a read failing after 1 gives
// 16384, a write failing after 2 gives 32768. Faults on reading leave the write at 40000, and
// faults on writing leave the read at 40000. Failures to open or position give an error code
// instead of a count.
INSTANTIATE_TEST_SUITE_P(
    Faults, TransferFault,
    ::testing::Values(FaultCase{HOST_FAULT_FILE_OPEN, 0, POD_ERR_OPEN, POD_ERR_OPEN},
                      FaultCase{HOST_FAULT_FILE_POSITION, 0, POD_ERR_SEEK, POD_ERR_SEEK},
                      FaultCase{HOST_FAULT_FILE_READ, 0, 0, 40000},
                      FaultCase{HOST_FAULT_FILE_READ, 1, 16384, 40000},
                      FaultCase{HOST_FAULT_FILE_READ, 2, 32768, 40000},
                      FaultCase{HOST_FAULT_FILE_WRITE, 0, 40000, 0},
                      FaultCase{HOST_FAULT_FILE_WRITE, 2, 40000, 32768},
                      // Each chunk is flushed; one whose flush fails ends the write.
                      FaultCase{HOST_FAULT_FILE_FLUSH, 1, 40000, 16384},
                      // A read has nothing to lose at the close; a write counts nothing.
                      FaultCase{HOST_FAULT_FILE_CLOSE, 0, 40000, 0}));

// A directory where a file is to be read is refused when it is opened, as on the system the
// library was first written for, instead of being opened and failing at the first read.
TEST_F(Transfer, DirectoryIsRefusedAtTheOpen) {
    const std::string folder = path("folder");
    std::filesystem::create_directory(folder);
    Bytes buffer(10);
    EXPECT_EQ(FILEREADSTRING(buffer.data(), 0, 10, folder.c_str()), POD_ERR_OPEN);
    EXPECT_EQ(FILEWRITESTRING(buffer.data(), 0, 10, folder.c_str()), POD_ERR_OPEN);
    EXPECT_EQ(FILEGETSIZE(folder.c_str()), POD_ERR_INVALID);
    EXPECT_EQ(PODINITDIR(folder.c_str()), POD_ERR_OPEN);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(Transfer, ExportsPassThroughAndCutThePath) {
    const std::string file = path("x.bin");
    const Bytes data = pattern(20);
    EXPECT_EQ(FILEWRITESTRING(data.data(), 0, 20, file.c_str()), 20);
    Bytes buffer(20);
    EXPECT_EQ(FILEREADSTRING(buffer.data(), 0, 20, file.c_str()), 20);
    EXPECT_EQ(buffer, data);

    // A path of 300 characters is used cut to its first 255.
    const std::string base = dir_.string() + "/";
    const std::string name255 = base + std::string(255 - base.size(), 'n');
    const std::string name300 = name255 + std::string(45, 'z');
    EXPECT_EQ(FILEWRITESTRING(data.data(), 0, 20, name300.c_str()), 20);
    EXPECT_EQ(read_all(name255), data);
    EXPECT_EQ(FILEREADSTRING(buffer.data(), 0, 5, "/nonexistent/podkit"), POD_ERR_OPEN);
}

}  // namespace

// The record-and-data write: whether both ranges go to the system in one call or one by one
// (a file longer than the first range has to be cut in between), the results, the faults
// counted and the file's bytes must be those of the writes and the cut made one by one.
PairResult one_by_one(std::FILE* stream, int32_t offset, const Bytes& first, bool cut,
                      const Bytes& second) {
    // Steps that are not reached keep the values a fresh PairResult has, and the combined write
    // must report the same for them.
    PairResult result;
    const auto first_length = static_cast<int32_t>(first.size());
    result.first = write_range_on(stream, first.data(), offset, first_length);
    // A first range that is not fully written ends the work, so neither the cut nor the second
    // range follows it.
    if (result.first < first_length) return result;
    // The cut drops whatever the file held behind the first range: with offset 100 and 20 bytes,
    // it ends at 120 before the second range is added. Without a cut, the old bytes behind the
    // second range stay.
    if (cut && !(result.cut = platform::FileTruncate(stream, offset + first_length))) {
        return result;
    }
    result.second = write_range_on(stream, second.data(), offset + first_length,
                                   static_cast<int32_t>(second.size()));
    return result;
}

TEST_F(Transfer, PairWriteDoesWhatTheWritesOneByOneDo) {
    const Bytes first = pattern(20, 3);
    const Bytes second = pattern(40000, 9);  // three chunks
    const int16_t faults[] = {HOST_FAULT_FILE_POSITION, HOST_FAULT_FILE_WRITE,
                              HOST_FAULT_FILE_FLUSH, HOST_FAULT_FILE_LENGTH};
    // Shorter than the offset, ending inside the first range, at its end, and longer.
    for (const size_t before : {50, 110, 120, 500}) {
        for (const bool cut : {true, false}) {
            for (const int16_t fault : faults) {
                // At -1 no fault is set. The 20 bytes and the three chunks take four writes, so a
                // write fault after 0 to 3 strikes each in turn, while one after 4 or 5 is never
                // reached and must stay armed.
                for (int32_t after = -1; after < 6; ++after) {
                    SCOPED_TRACE("file of " + std::to_string(before) + " bytes, cut " +
                                 std::to_string(cut) + ", operation " + std::to_string(fault) +
                                 " fails after " + std::to_string(after));
                    PairResult results[2];
                    Bytes files[2];
                    bool armed[2];
                    // Way 0 is the combined write and way 1 the reference, each on its own file
                    // with the same starting bytes.
                    for (int way = 0; way < 2; ++way) {
                        const std::string file = path("pair" + std::to_string(way));
                        write_all(file, pattern(before, 1));
                        std::FILE* stream =
                            platform::FileOpen(file.c_str(), platform::OpenMode::update);
                        ASSERT_NE(stream, nullptr);
                        platform::FileSetBuffer(stream, nullptr, 0);
                        // Set only after the file has been made and opened, so that the
                        // preparation does not use up the count.
                        if (after >= 0) HOSTSETFAULT(fault, after);
                        results[way] = way == 0 ? write_pair_on(stream, 100, first.data(), 20, cut,
                                                                second.data(), 40000)
                                                : one_by_one(stream, 100, first, cut, second);
                        // This has to be asked before the faults are cleared. They are cleared
                        // before the close, so that a fault left over cannot strike there or in
                        // the next round.
                        armed[way] = platform::fault_armed(static_cast<platform::Fault>(fault));
                        podtest::clear_faults();
                        platform::FileClose(stream);
                        files[way] = read_all(file);
                    }
                    EXPECT_EQ(results[0].first, results[1].first);
                    EXPECT_EQ(results[0].cut, results[1].cut);
                    EXPECT_EQ(results[0].second, results[1].second);
                    // Had one way made fewer operations of this kind, its fault could still be
                    // waiting while the other's had struck.
                    EXPECT_EQ(armed[0], armed[1]) << "the same faults were counted";
                    EXPECT_EQ(files[0], files[1]);
                }
            }
        }
    }
}
