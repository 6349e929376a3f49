// Crash consistency: a child process runs one replacement, picture import or restore and dies
// just before its k-th file write, for k = 1, 2, ... until the operation completes; the same
// again for the k-th file open (of the source, and of the archive, which an operation opens
// once for all its steps), and for the k-th flush and length change. After each death a fresh
// PODINITDIR must load the archive, the entry must hold its old data or the whole of its new
// data (never the zeros of a reservation), whatever it left behind the end of data must be what
// the survey tells as an unfinished replacement, and restores must bring back every entry's
// first data.
//
// How the child dies: platform::fault_set_fatal turns the armed fault (HOSTSETFAULT) into an
// _exit at the start of the k-th call, before it does anything. Nothing of the child runs after
// that: no destructor, no exit handler, no flush of a stream's buffer - the same as a SIGKILL at
// that instant. What the child handed to the system before stays in the file, as it does for a
// killed process (the page cache outlives it). The ranged transfer counts a range's chunk
// writes before it hands the chunks to the system (a backup record and the data behind it are
// counted together and handed over in one call), so the archive holds at most the writes that
// came before the k-th: never a byte of a later one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "frame/bytes.h"
#include "platform/fault.h"
#include "pod/edit_support.h"
#include "pod/survey.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;
using podtest::pattern;
using podtest::Place;
using podtest::read_all;
using podtest::write_all;

struct CrashCase {
    const char* name;
    int16_t kill_at;  // the operation whose k-th call ends the child
    int replaced;     // how often entry 1 was replaced before the operation
    int16_t success;  // what the operation returns when it completes
    std::function<int16_t(const std::string& source)> operation;
    int32_t picture = 0;  // the size of entry 1's data from those replacements, for a picture
};

void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

const Bytes& big_data() {
    static const Bytes data = pattern(40000, 42);  // three chunks
    return data;
}

// A 64 x 64 picture (4096 bytes) as an 8-bit BMP whose colour table is the grey palette, so
// that its pixels are stored as they are.
constexpr int32_t kPictureSize = 4096;

const Bytes& grey_palette() {
    static const Bytes palette = [] {
        Bytes colours(768);
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = static_cast<uint8_t>(i / 3);
        return colours;
    }();
    return palette;
}

Bytes picture_bmp(const Bytes& raw) {
    Bytes bmp(1078, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    frame::put_le32(&bmp[10], 1078);
    frame::put_le32(&bmp[14], 40);
    frame::put_le32(&bmp[18], 64);
    frame::put_le32(&bmp[22], 64);
    frame::put_le16(&bmp[26], 1);
    frame::put_le16(&bmp[28], 8);
    for (int i = 0; i < 256; ++i)
        bmp[54 + 4 * i] = bmp[55 + 4 * i] = bmp[56 + 4 * i] = static_cast<uint8_t>(i);
    for (int row = 63; row >= 0; --row)
        bmp.insert(bmp.end(), raw.begin() + row * 64, raw.begin() + (row + 1) * 64);
    return bmp;
}

std::string picture_path(const std::string& source) {
    return std::filesystem::path(source).replace_filename("picture.bmp").string();
}

class EditCrash : public podtest::PodTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    std::string prepare(int replaced, int32_t picture) {
        const std::string file = path("crash.pod");
        write_all(file, podtest::build(podtest::three_entries()));
        EXPECT_EQ(PODINITDIR(file.c_str()), 3);
        for (int i = 0; i < replaced; ++i) {
            const int32_t size = picture ? picture : 100 + i;
            const Bytes data = pattern(static_cast<size_t>(size), static_cast<uint8_t>(i));
            EXPECT_EQ(PODREPLACEENTRYDTA(1, data.data(), size), 1);
        }
        PODFREEDIR();
        return file;
    }

    // Runs the operation in a child that dies at the (after+1)-th call of kill_at. The child's
    // exit status: kFaultExitStatus when it died, 0 when the operation completed with success.
    int run_child(const CrashCase& c, const std::string& file, const std::string& source,
                  int32_t after) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            if (PODINITDIR(file.c_str()) != 3) _exit(2);
            platform::fault_set_fatal(true);
            HOSTSETFAULT(c.kill_at, after);
            _exit(c.operation(source) == c.success ? 0 : 3);
        }
        int status = -1;
        if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
};

TEST_P(EditCrash, EveryEntryComesBackAfterADeathAtAnyCall) {
    const CrashCase& c = GetParam();
    const std::string source = path("source.bin");
    write_all(source, big_data());
    write_all(picture_path(source), picture_bmp(pattern(kPictureSize, 77)));

    // Where entry 1 points, and what it holds, before and after the operation, from a run that
    // is not disturbed.
    const std::string file = prepare(c.replaced, c.picture);
    const Bytes before = read_all(file);
    ASSERT_EQ(PODINITDIR(file.c_str()), 3);
    const Bytes old_data = podtest::entry_bytes(file, 1);
    PODFREEDIR();
    ASSERT_EQ(run_child(c, file, source, -1), 0);
    ASSERT_EQ(PODINITDIR(file.c_str()), 3);
    const Place done = podtest::table_places()[1];
    const Bytes new_data = podtest::entry_bytes(file, 1);
    PODFREEDIR();

    int deaths = 0;
    for (int32_t k = 0; k < 100; ++k) {
        SCOPED_TRACE(std::string(c.name) + ": dies at call " + std::to_string(k + 1));
        prepare(c.replaced, c.picture);
        const Place started = podtest::disk_places(before)[1];
        const int status = run_child(c, file, source, k);
        ASSERT_TRUE(status == platform::kFaultExitStatus || status == 0) << status;

        ASSERT_EQ(PODINITDIR(file.c_str()), 3) << "the archive loads after the death";
        const Place now = podtest::table_places()[1];
        EXPECT_TRUE(now == started || now == done)
            << "entry 1 points at its old data or at the new, nothing in between";
        EXPECT_EQ(podtest::entry_bytes(file, 1), now == started ? old_data : new_data)
            << "entry 1 holds its old data or the whole of its new data";
        // What the death left behind the end of data is an unfinished replacement, never a
        // trailer that a change would have to be forced past.
        const Bytes left = read_all(file);
        const pod::Survey survey = pod::survey_archive(
            [&left](int64_t offset, uint8_t* buffer, size_t count) -> int64_t {
                if (offset < 0 || static_cast<size_t>(offset) >= left.size()) return 0;
                const size_t n = std::min(count, left.size() - static_cast<size_t>(offset));
                std::copy_n(left.begin() + offset, n, buffer);
                return static_cast<int64_t>(n);
            },
            static_cast<int64_t>(left.size()));
        EXPECT_TRUE(survey.findings.empty()) << "a finding after the death";
        podtest::expect_restores_to(file, podtest::three_entries(), podtest::three_entry_places());
        PODFREEDIR();
        if (status == 0) break;
        ++deaths;
    }
    EXPECT_GT(deaths, 0);
}

int16_t replace_from_file(const std::string& source) {
    return PODREPLACEENTRY(source.c_str(), 1);
}
int16_t replace_from_memory(const std::string&) {
    return PODREPLACEENTRYDTA(1, big_data().data(), static_cast<int32_t>(big_data().size()));
}
int16_t reserve(const std::string&) {
    return PODREPLACEENTRYDTA(1, nullptr, 5000);
}
int16_t restore(const std::string&) {
    return PODRESTOREENTRY(1);
}
int16_t import_picture(const std::string& source) {
    PODSETMYPALETTE(grey_palette().data());
    return PODREPLACEENTRYPIC(picture_path(source).c_str(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, EditCrash,
    ::testing::Values(
        CrashCase{"file, write", HOST_FAULT_FILE_WRITE, 1, 1, replace_from_file},
        CrashCase{"file, open", HOST_FAULT_FILE_OPEN, 1, 1, replace_from_file},
        CrashCase{"file, flush", HOST_FAULT_FILE_FLUSH, 1, 1, replace_from_file},
        CrashCase{"file, length", HOST_FAULT_FILE_LENGTH, 1, 1, replace_from_file},
        CrashCase{"memory, write", HOST_FAULT_FILE_WRITE, 1, 1, replace_from_memory},
        CrashCase{"memory, open", HOST_FAULT_FILE_OPEN, 1, 1, replace_from_memory},
        CrashCase{"reserve, write", HOST_FAULT_FILE_WRITE, 0, 1, reserve},
        CrashCase{"reserve, open", HOST_FAULT_FILE_OPEN, 0, 1, reserve},
        CrashCase{"reserve, length", HOST_FAULT_FILE_LENGTH, 0, 1, reserve},
        CrashCase{"restore, write", HOST_FAULT_FILE_WRITE, 2, 1, restore},
        CrashCase{"restore, open", HOST_FAULT_FILE_OPEN, 2, 1, restore},
        CrashCase{"picture, write", HOST_FAULT_FILE_WRITE, 1, 1, import_picture, kPictureSize},
        CrashCase{"picture, open", HOST_FAULT_FILE_OPEN, 1, 1, import_picture, kPictureSize},
        CrashCase{"picture, flush", HOST_FAULT_FILE_FLUSH, 1, 1, import_picture, kPictureSize},
        CrashCase{"picture, length", HOST_FAULT_FILE_LENGTH, 1, 1, import_picture, kPictureSize}),
    [](const ::testing::TestParamInfo<CrashCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (ch == ',' || ch == ' ') ch = '_';
        }
        return name;
    });

}  // namespace
