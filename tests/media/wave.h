// WAVE file images for the sound tests, and a fixture that chooses SDL's audio driver.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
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

// The body of a format chunk: tag, channels, rate, block alignment, bits; the extensible tag
// 0xFFFE takes `subformat` as its subformat's tag, in the base GUID.
inline Bytes format_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align,
                         uint16_t bits, uint16_t subformat = 0) {
    Bytes out;
    auto le = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    le(tag, 2);
    le(channels, 2);
    le(rate, 4);
    le(rate * align, 4);
    le(align, 2);
    le(bits, 2);
    if (tag == 0xFFFE) {
        le(22, 2);    // extension size
        le(bits, 2);  // valid bits
        le(channels == 1 ? 0x4 : 0x3, 4);
        le(subformat, 2);
        for (const uint8_t b :
             {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
            out.push_back(b);
    }
    return out;
}

// A WAVE image of chunks given as (id, body); odd bodies are padded.
inline Bytes wave_chunks(const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& [id, body] : chunks) {
        out.insert(out.end(), id.begin(), id.end());
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
        out.insert(out.end(), body.begin(), body.end());
        if (body.size() % 2) out.push_back(0);
    }
    const size_t rest = out.size() - 8;
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<uint8_t>(rest >> (8 * i));
    return out;
}

inline Bytes wave_image(const Bytes& format, const Bytes& data) {
    return wave_chunks({{"fmt ", format}, {"data", data}});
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
