// The sound player over SDL2: what it plays (through SDL's disk driver), when it stops, what it
// refuses, and the blocks it releases.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "media/wave.h"
#include "platform/memory.h"
#include "platform/wave.h"
#include "podkit/host.h"

namespace {

using podtest::Bytes;
using podtest::SoundTest;
using podtest::wave_file;
using podtest::wave_samples;

using PlayerTest = SoundTest;

bool contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// The disk driver writes exactly the samples handed to the device, so the sound must appear
// in the file byte for byte: in its own format, also when the format changes between sounds.
TEST_F(PlayerTest, DiskDriverReceivesTheSoundsSamples) {
    PODTEST_LINUX_LAYER_ONLY("it chooses SDL's disk driver to hear the samples");
    const Bytes first = wave_samples(podtest::kMono8, 2205, 3);
    const Bytes second = wave_samples(podtest::kStereo16, 2205, 9);
    const std::string first_out = path("first.raw");
    const std::string second_out = path("second.raw");

    use_driver("disk", first_out.c_str());
    const Bytes first_wave = wave_file(podtest::kMono8, first);
    ASSERT_TRUE(platform::SoundStart(first_wave.data(), first_wave.size(), 0));
    ASSERT_TRUE(wait_until_quiet());

    disk_file_.set(second_out.c_str());  // read when the device opens for the new format
    const Bytes second_wave = wave_file(podtest::kStereo16, second);
    ASSERT_TRUE(platform::SoundStart(second_wave.data(), second_wave.size(), 0));
    ASSERT_TRUE(wait_until_quiet());
    platform::SoundShutdown();

    EXPECT_TRUE(contains(podtest::read_all(first_out), first));
    EXPECT_TRUE(contains(podtest::read_all(second_out), second));
}

// A sound the device does not take as it is reaches it as the shared reading decodes it.
TEST_F(PlayerTest, DiskDriverReceivesMuLawAsDecodedSamples) {
    PODTEST_LINUX_LAYER_ONLY("it chooses SDL's disk driver to hear the samples");
    const Bytes codes = wave_samples(podtest::kMono8, 4000, 11);
    const Bytes wave = podtest::wave_image(podtest::format_body(7, 1, 8000, 1, 8), codes);
    platform::WaveSound decoded;
    ASSERT_TRUE(platform::WaveDecode(wave.data(), wave.size(), decoded));
    const Bytes expected(decoded.samples, decoded.samples + decoded.length);
    platform::WaveFree(decoded);
    ASSERT_EQ(expected.size(), codes.size() * 2);

    const std::string out = path("out.raw");
    use_driver("disk", out.c_str());
    ASSERT_TRUE(platform::SoundStart(wave.data(), wave.size(), 0));
    ASSERT_TRUE(wait_until_quiet());
    platform::SoundShutdown();
    EXPECT_TRUE(contains(podtest::read_all(out), expected));
}

TEST_F(PlayerTest, PlaysInTheBackgroundAndStopsAtOnce) {
    const Bytes wave = podtest::long_wave();
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    ASSERT_TRUE(platform::SoundStart(wave.data(), wave.size(), 0));
    EXPECT_EQ(HOSTSOUNDPLAYING(), -1);
    platform::SoundStop();
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    platform::SoundStop();  // nothing plays: nothing happens
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
}

TEST_F(PlayerTest, RefusesWhatIsNotAPlayableSound) {
    const Bytes wave = podtest::long_wave();
    Bytes no_data = wave;
    no_data[36] = 'x';  // the data chunk is gone
    const Bytes text = {'n', 'o', ' ', 's', 'o', 'u', 'n', 'd'};
    const Bytes cut(wave.begin(), wave.begin() + 30);  // inside the format chunk
    for (const Bytes* bytes : {&std::as_const(no_data), &text, &cut}) {
        EXPECT_FALSE(platform::SoundStart(bytes->data(), bytes->size(), 0));
        EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    }
    EXPECT_FALSE(platform::SoundStart(wave.data(), 0, 0));
    EXPECT_FALSE(platform::SoundStart(nullptr, 100, 0));
}

TEST_F(PlayerTest, ReleasesItsBlockWhenTheSoundEndsOrIsStopped) {
    const Bytes wave = wave_file(podtest::kMono8, wave_samples(podtest::kMono8, 1000));
    const Bytes long_wave = podtest::long_wave();
    const int32_t before = HOSTMEMCOUNT();

    // Ends by itself.
    podkit_handle block = platform::GlobalAlloc(1);
    ASSERT_TRUE(platform::SoundStart(wave.data(), wave.size(), block));
    ASSERT_TRUE(wait_until_quiet());
    EXPECT_EQ(HOSTMEMCOUNT(), before);

    // Stopped, and replaced by the next sound.
    block = platform::GlobalAlloc(1);
    ASSERT_TRUE(platform::SoundStart(long_wave.data(), long_wave.size(), block));
    platform::SoundStop();
    EXPECT_EQ(HOSTMEMCOUNT(), before);
    block = platform::GlobalAlloc(1);
    ASSERT_TRUE(platform::SoundStart(long_wave.data(), long_wave.size(), block));
    ASSERT_TRUE(platform::SoundStart(long_wave.data(), long_wave.size(), 0));
    EXPECT_EQ(HOSTMEMCOUNT(), before);

    // A sound that does not start leaves the block to the caller.
    block = platform::GlobalAlloc(1);
    EXPECT_FALSE(platform::SoundStart(long_wave.data(), 20, block));
    EXPECT_EQ(HOSTMEMCOUNT(), before + 1);
    platform::GlobalFree(block);

    // Shutting the player down releases the playing sound's block too.
    block = platform::GlobalAlloc(1);
    ASSERT_TRUE(platform::SoundStart(long_wave.data(), long_wave.size(), block));
    platform::SoundShutdown();
    EXPECT_EQ(HOSTMEMCOUNT(), before);
}

// The image is decoded during the start: the caller may reuse its bytes at once.
TEST_F(PlayerTest, DoesNotReadTheImageAfterTheStart) {
    PODTEST_LINUX_LAYER_ONLY("it chooses SDL's disk driver to hear the samples");
    const std::string out = path("out.raw");
    use_driver("disk", out.c_str());
    const Bytes samples = wave_samples(podtest::kMono8, 2000, 5);
    Bytes wave = wave_file(podtest::kMono8, samples);
    ASSERT_TRUE(platform::SoundStart(wave.data(), wave.size(), 0));
    std::fill(wave.begin(), wave.end(), 0);
    wave.clear();
    wave.shrink_to_fit();
    ASSERT_TRUE(wait_until_quiet());
    platform::SoundShutdown();
    EXPECT_TRUE(contains(podtest::read_all(out), samples));
}

TEST_F(PlayerTest, WithoutAnAudioDeviceNothingStarts) {
    PODTEST_LINUX_LAYER_ONLY("it chooses an SDL audio driver that does not exist");
    use_driver("podkit-no-such-driver");
    const Bytes wave = podtest::long_wave(1);
    EXPECT_FALSE(platform::SoundStart(wave.data(), wave.size(), 0));
    EXPECT_EQ(HOSTSOUNDPLAYING(), 0);
    platform::SoundStop();
    // Settings made before the next sound apply to it.
    use_driver("dummy");
    EXPECT_TRUE(platform::SoundStart(wave.data(), wave.size(), 0));
}

}  // namespace
