// WAVE file images for the sound tests, and a fixture that chooses SDL's audio driver.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/sound.h"
#include "podkit/host.h"
#include "scoped_env.h"
#include "support.h"

namespace podtest {

struct WaveFormat {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;  // 8 (unsigned) or 16 (signed)
};

// Sample bytes of the given length in that format, a pattern that no silence matches.
inline Bytes wave_samples(const WaveFormat& format, uint32_t frames, uint8_t seed = 7) {
    Bytes samples = pattern(static_cast<size_t>(frames) * format.channels * format.bits / 8, seed);
    for (uint8_t& b : samples)
        b = static_cast<uint8_t>(b | 1);  // never 0 or 0x80
    return samples;
}

// A complete PCM WAVE file holding these samples.
inline Bytes wave_file(const WaveFormat& format, const Bytes& samples) {
    Bytes out(44 + samples.size());
    auto text = [&](size_t at, const char* t) { std::copy(t, t + 4, out.begin() + at); };
    auto le = [&](size_t at, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const uint16_t align = static_cast<uint16_t>(format.channels * format.bits / 8);
    text(0, "RIFF");
    le(4, 36 + static_cast<uint32_t>(samples.size()), 4);
    text(8, "WAVE");
    text(12, "fmt ");
    le(16, 16, 4);  // format chunk size
    le(20, 1, 2);   // PCM
    le(22, format.channels, 2);
    le(24, format.rate, 4);
    le(28, format.rate * align, 4);
    le(32, align, 2);
    le(34, format.bits, 2);
    text(36, "data");
    le(40, static_cast<uint32_t>(samples.size()), 4);
    std::copy(samples.begin(), samples.end(), out.begin() + 44);
    return out;
}

constexpr WaveFormat kMono8{11025, 1, 8};
constexpr WaveFormat kStereo16{22050, 2, 16};

// A sound that plays for seconds: long enough to be stopped, never waited for.
inline Bytes long_wave(uint32_t seconds = 30) {
    return wave_file(kMono8, wave_samples(kMono8, kMono8.rate * seconds));
}

// Each test starts SDL's audio afresh with the driver it names (dummy unless it says else).
class SoundTest : public PodTest {
protected:
    void SetUp() override {
        PodTest::SetUp();
        use_driver("dummy");
    }
    void TearDown() override {
        platform::SoundShutdown();
        PodTest::TearDown();
    }

    // disk_file: where SDL's disk driver writes what it plays.
    void use_driver(const char* driver, const char* disk_file = nullptr) {
        platform::SoundShutdown();
        driver_.set(driver);
        disk_file_.set(disk_file);
    }

    // Waits for the sound to end by itself; false when it still plays after a generous time.
    static bool wait_until_quiet() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (HOSTSOUNDPLAYING() != 0) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    ScopedEnv disk_file_{"SDL_DISKAUDIOFILE", nullptr};
};

}  // namespace podtest
