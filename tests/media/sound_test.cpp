// SOUNDPLAYMEM and PODSHOWWAV: results, the playing sound they stop or leave alone, and who
// owns the blocks (a host's stays the host's; PODSHOWWAV's is released with its sound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "archive_writer.h"
#include "media/wave.h"
#include "podkit/host.h"
#include "podkit/podkit.h"

namespace {

using podtest::Bytes;

constexpr int16_t kChime = 0;
constexpr int16_t kLong = 1;
constexpr int16_t kText = 2;
constexpr int16_t kEmpty = 3;

class SoundPlayTest : public podtest::SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        chime_samples_ = podtest::wave_samples(podtest::kMono8, 3000);
        std::string error;
        const Bytes archive = podtool::build_archive(
            "sounds",
            {{"SOUND\\CHIME.WAV", podtest::wave_file(podtest::kMono8, chime_samples_)},
             {"SOUND\\LONG.WAV", podtest::long_wave()},
             {"TEXT\\README.TXT", Bytes{'h', 'e', 'l', 'l', 'o'}},
             {"SOUND\\EMPTY.WAV", {}}},
            error);
        ASSERT_TRUE(error.empty()) << error;
        archive_ = path("sounds.pod");
        podtest::write_all(archive_, archive);
        ASSERT_EQ(PODINITDIR(archive_.c_str()), 4);
        before_ = HOSTMEMCOUNT();
    }

    // A host block holding a copy of bytes.
    static podkit_handle host_block(const Bytes& bytes) {
        const podkit_handle block = HOSTMEMALLOC(static_cast<int32_t>(bytes.size()));
        std::memcpy(HOSTMEMLOCK(block), bytes.data(), bytes.size());
        HOSTMEMUNLOCK(block);
        return block;
    }

    Bytes chime_samples_;
    std::string archive_;
    int32_t before_ = 0;  // blocks alive with the directory loaded and nothing playing
};

TEST_F(SoundPlayTest, ShowWavPlaysAnEntryAndReleasesItsBlockWhenItEnds) {
    EXPECT_EQ(PODSHOWWAV(kChime), -1);
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
    EXPECT_EQ(HOSTMEMCOUNT(), before_ + 1);  // the entry's bytes, held by playback
    ASSERT_TRUE(wait_until_quiet());
    EXPECT_EQ(HOSTMEMCOUNT(), before_);
}

TEST_F(SoundPlayTest, EachSoundStopsTheOneBefore) {
    EXPECT_EQ(PODSHOWWAV(kLong), -1);
    EXPECT_EQ(PODSHOWWAV(kLong), -1);
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
    EXPECT_EQ(HOSTMEMCOUNT(), before_ + 1);  // the stopped sound's block is gone

    // An entry that is no sound stops the playing one, is not heard, and is freed at once.
    EXPECT_EQ(PODSHOWWAV(kText), 0);
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    EXPECT_EQ(HOSTMEMCOUNT(), before_);
}

TEST_F(SoundPlayTest, FailuresLeaveThePlayingSoundAlone) {
    ASSERT_EQ(PODSHOWWAV(kLong), -1);
    EXPECT_EQ(PODSHOWWAV(4), POD_ERR_RANGE);
    EXPECT_EQ(PODSHOWWAV(-1), POD_ERR_RANGE);
    EXPECT_EQ(PODSHOWWAV(kEmpty), POD_ERR_RANGE);  // the ranged read refuses 0 bytes
    EXPECT_EQ(SOUNDPLAYMEM(0), 0);
    const podkit_handle gone = HOSTMEMALLOC(8);
    HOSTMEMFREE(gone);
    EXPECT_EQ(SOUNDPLAYMEM(gone), 0);
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
    EXPECT_EQ(HOSTMEMCOUNT(), before_ + 1);

    PODFREEDIR();
    EXPECT_EQ(PODSHOWWAV(kChime), POD_ERR_STATE);
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
}

// The same formats play on every system: those a device takes as they are, and mu-law, A-law
// and the extensible format's PCM and float, which the player converts; ADPCM plays nowhere.
TEST_F(SoundPlayTest, EverySystemPlaysTheSameFormats) {
    using podtest::format_body;
    using podtest::wave_image;
    const Bytes samples = podtest::wave_samples(podtest::kStereo16, 40000);  // a second or more
    struct Entry {
        const char* name;
        Bytes wave;
        int16_t result;
    };
    const Entry entries[] = {
        {"PCM16.WAV", wave_image(format_body(1, 2, 22050, 4, 16), samples), -1},
        {"PCM24.WAV", wave_image(format_body(1, 2, 22050, 6, 24), samples), -1},
        {"FLOAT.WAV", wave_image(format_body(3, 1, 22050, 4, 32), samples), -1},
        {"MULAW.WAV", wave_image(format_body(7, 1, 8000, 1, 8), samples), -1},
        {"ALAW.WAV", wave_image(format_body(6, 2, 8000, 2, 8), samples), -1},
        {"EXTPCM.WAV", wave_image(format_body(0xFFFE, 2, 22050, 4, 16, 1), samples), -1},
        {"EXTFLOAT.WAV", wave_image(format_body(0xFFFE, 1, 22050, 4, 32, 3), samples), -1},
        {"EXTMULAW.WAV", wave_image(format_body(0xFFFE, 1, 8000, 1, 8, 7), samples), -1},
        {"ADPCM.WAV", wave_image(format_body(2, 1, 22050, 256, 4), samples), 0},
    };
    std::vector<podtool::PackEntry> contents;
    for (const Entry& e : entries)
        contents.push_back({std::string("SOUND\\") + e.name, e.wave});
    PODFREEDIR();
    std::string error;
    podtest::write_all(archive_, podtool::build_archive("formats", contents, error));
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(PODINITDIR(archive_.c_str()), static_cast<int16_t>(std::size(entries)));
    for (int16_t i = 0; i < static_cast<int16_t>(std::size(entries)); ++i) {
        EXPECT_EQ(PODSHOWWAV(i), entries[i].result) << entries[i].name;
        EXPECT_EQ(HOSTSOUNDPLAYING(), entries[i].result) << entries[i].name;
    }
    EXPECT_EQ(HOSTMEMCOUNT(), before_);
}

// Every platform failure on PODSHOWWAV's way, with a long sound playing. Only a sound that was
// tried stops the playing one; no block of the failed call is left behind.
TEST_F(SoundPlayTest, InjectedFaults) {
    struct Case {
        int16_t fault;
        int32_t after;
        int16_t result;
        bool still_playing;
    };
    const Case cases[] = {
        {HOST_FAULT_MEM_LOCK, 0, POD_ERR_LOCK, true},     // the directory table
        {HOST_FAULT_MEM_ALLOC, 0, POD_ERR_MEMORY, true},  // the entry's block
        {HOST_FAULT_MEM_LOCK, 1, POD_ERR_LOCK, true},     // locking it for the read
        {HOST_FAULT_FILE_OPEN, 0, POD_ERR_OPEN, true},
        {HOST_FAULT_FILE_POSITION, 0, POD_ERR_SEEK, true},
        {HOST_FAULT_MEM_LOCK, 2, 0, true},    // locking it again for playback
        {HOST_FAULT_FILE_READ, 0, 0, false},  // nothing read: zeros are no sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << c.fault << " after " << c.after);
        ASSERT_EQ(PODSHOWWAV(kLong), -1);
        HOSTSETFAULT(c.fault, c.after);
        EXPECT_EQ(PODSHOWWAV(kChime), c.result);
        HOSTSETFAULT(c.fault, -1);
        EXPECT_EQ(HOSTSOUNDPLAYING(), c.still_playing ? -1 : 0);
        EXPECT_EQ(HOSTMEMCOUNT(), before_ + (c.still_playing ? 1 : 0));
    }
}

TEST_F(SoundPlayTest, HostBlockStaysTheHosts) {
    const podkit_handle block = host_block(podtest::wave_file(podtest::kMono8, chime_samples_));
    // A block the host keeps locked plays too; the library's lock nests inside.
    ASSERT_NE(HOSTMEMLOCK(block), nullptr);
    EXPECT_EQ(SOUNDPLAYMEM(block), -1);
    ASSERT_TRUE(wait_until_quiet());
    EXPECT_EQ(HOSTMEMUNLOCK(block), 1);
    EXPECT_EQ(HOSTMEMUNLOCK(block), 0);  // the library left no lock of its own
    EXPECT_EQ(HOSTMEMCOUNT(), before_ + 1);

    // The host may even free it while it plays.
    EXPECT_EQ(SOUNDPLAYMEM(block), -1);
    EXPECT_EQ(HOSTMEMFREE(block), 1);
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
    ASSERT_TRUE(wait_until_quiet());
    EXPECT_EQ(HOSTMEMCOUNT(), before_);
}

TEST_F(SoundPlayTest, HostBlockThatIsNoSoundStopsThePlayingOne) {
    ASSERT_EQ(PODSHOWWAV(kLong), -1);
    const podkit_handle empty = HOSTMEMALLOC(0);
    EXPECT_EQ(SOUNDPLAYMEM(empty), 0);
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    EXPECT_EQ(HOSTMEMCOUNT(), before_ + 1);  // the host's empty block, and no other
    HOSTMEMFREE(empty);
}

TEST_F(SoundPlayTest, NoAudioDeviceGivesZeroAndKeepsNoBlock) {
    PODTEST_LINUX_LAYER_ONLY("it chooses an SDL audio driver that does not exist");
    use_driver("podkit-no-such-driver");
    EXPECT_EQ(PODSHOWWAV(kChime), 0);
    EXPECT_EQ(HOSTMEMCOUNT(), before_);
    const podkit_handle block = host_block(podtest::wave_file(podtest::kMono8, chime_samples_));
    EXPECT_EQ(SOUNDPLAYMEM(block), 0);
    EXPECT_EQ(HOSTMEMFREE(block), 1);
}

// An archive that ends inside the entry: what was not delivered plays as zeros.
TEST_F(SoundPlayTest, ArchiveEndingInsideTheEntryPlaysZerosForTheRest) {
    PODTEST_LINUX_LAYER_ONLY("it chooses SDL's disk driver to hear the samples");
    PODFREEDIR();
    std::string error;
    const Bytes wave = podtest::wave_file(podtest::kMono8, chime_samples_);
    Bytes archive = podtool::build_archive("cut", {{"SOUND\\CUT.WAV", wave}}, error);
    constexpr size_t kMissing = 100;
    archive.resize(archive.size() - kMissing);
    podtest::write_all(archive_, archive);
    ASSERT_EQ(PODINITDIR(archive_.c_str()), 1);

    const std::string out = path("out.raw");
    use_driver("disk", out.c_str());
    EXPECT_EQ(PODSHOWWAV(0), -1);
    ASSERT_TRUE(wait_until_quiet());
    platform::SoundShutdown();
    Bytes expected(chime_samples_.begin(), chime_samples_.end() - kMissing);
    expected.insert(expected.end(), kMissing, 0);
    const Bytes played = podtest::read_all(out);
    EXPECT_NE(std::search(played.begin(), played.end(), expected.begin(), expected.end()),
              played.end());
}

}  // namespace
