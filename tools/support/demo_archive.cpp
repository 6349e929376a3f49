// A realistic sample archive, drawn and synthesised in code: a 256-colour palette built from
// colour ramps, raw pictures of the sizes the library knows, a short WAVE sound and texts.
#include "demo_archive.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "frame/bytes.h"

namespace podtool {
namespace {

// Palette ramps: each range of indices runs from a dark colour to a light one.
struct Ramp {
    // The first palette index and the number of indices, then the dark end (r0, g0, b0) and the
    // light end (r1, g1, b1), both of which the ramp reaches.
    int first, count;
    int r0, g0, b0, r1, g1, b1;
};
// The ranges join without gap or overlap, 16 + 5 * 48 = 256, so make_palette sets each of its 768
// bytes.
constexpr Ramp kRamps[] = {
    {0, 16, 0, 0, 0, 240, 240, 240},      // greys
    {16, 48, 10, 20, 90, 200, 230, 255},  // sky
    {64, 48, 60, 16, 8, 230, 120, 80},    // brick
    {112, 48, 8, 40, 8, 150, 230, 90},    // grass
    {160, 48, 0, 20, 60, 90, 200, 230},   // water
    {208, 48, 80, 0, 0, 255, 250, 160},   // fire
};
// These repeat the first column of kRamps and must change with it: the pictures hold indices, and
// a moved ramp would show them in another ramp's colours.
constexpr int kGrey = 0, kSky = 16, kBrick = 64, kGrass = 112, kWater = 160, kFire = 208;

std::vector<uint8_t> make_palette() {
    std::vector<uint8_t> palette(768);
    for (const Ramp& ramp : kRamps) {
        for (int i = 0; i < ramp.count; ++i) {
            const int at = 3 * (ramp.first + i);
            // One less than the count, so that the last step lands on the light end: sky red
            // starts at 10, is 10 + 190 * 1 / 47 = 14 next and 200 at i = 47. A ramp of one colour
            // would divide by zero.
            const int den = ramp.count - 1;
            palette[at] = static_cast<uint8_t>(ramp.r0 + (ramp.r1 - ramp.r0) * i / den);
            palette[at + 1] = static_cast<uint8_t>(ramp.g0 + (ramp.g1 - ramp.g0) * i / den);
            palette[at + 2] = static_cast<uint8_t>(ramp.b0 + (ramp.b1 - ramp.b0) * i / den);
        }
    }
    return palette;
}

// Smooth value noise in 0..1, repeatable for the same arguments.
double hash(int x, int y, int seed) {
    // Unsigned arithmetic, because the products overflow and must wrap; a negative coordinate
    // converts to a large value and works as well.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

// Blends the hash values of the four grid points around (x, y). The weights are eased, so that the
// slope is flat at grid points and no creases show: x = 2.25 gives fx = 0.25 and sx = 0.15625.
// floor, unlike a plain cast, keeps fx within 0..1 for negative x too.
double noise(double x, double y, int seed) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash(xi, yi, seed) * (1 - sx) + hash(xi + 1, yi, seed) * sx;
    const double bottom = hash(xi, yi + 1, seed) * (1 - sx) + hash(xi + 1, yi + 1, seed) * sx;
    return top * (1 - sy) + bottom * sy;
}

double fractal(double x, double y, int seed) {
    double sum = 0, scale = 1, weight = 0.5;
    for (int octave = 0; octave < 4; ++octave) {
        sum += weight * noise(x * scale, y * scale, seed + octave);
        scale *= 2;
        weight /= 2;
    }
    // The four weights add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375; dividing by that brings the
    // sum back to 0..1.
    return sum / 0.9375;
}

// Maps t to the nearest index of a ramp: kBrick, 48 and 0.5 give 64 + 24 = 88. The clamp keeps the
// result inside the ramp, which callers count on, as the sky's value can pass 1.
uint8_t shade(int ramp, int count, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return static_cast<uint8_t>(ramp + static_cast<int>(t * (count - 1) + 0.5));
}

// A sky over mountains: a gradient with clouds, a sun, two mountain ranges and a lake.
std::vector<uint8_t> make_sky(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            double sky = 0.15 + 0.75 * v + 0.5 * std::max(0.0, fractal(u * 6, v * 10, 3) - 0.55);
            // The vertical part is scaled by height / width, so both distances are in picture
            // widths and the sun is round: at 320 by 200, a radius of 0.05 is 16 pixels.
            const double sun = std::hypot(u - 0.75, (v - 0.25) * height / width);
            uint8_t colour = shade(kSky, 48, sky);
            if (sun < 0.05) colour = shade(kFire, 48, 1.0 - sun * 4);
            // With the second coordinate fixed, the noise depends on u alone and gives one height
            // for each column, a skyline. Layers are painted from back to front, each test
            // overwriting the colour before it, so their order matters.
            const double far_ridge = 0.55 + 0.12 * fractal(u * 4, 1.5, 7);
            const double near_ridge = 0.68 + 0.1 * fractal(u * 7, 4.5, 11);
            if (v > far_ridge) colour = shade(kGrey, 16, 0.35 + 0.3 * fractal(u * 30, v * 30, 5));
            if (v > near_ridge) colour = shade(kGrass, 48, 0.2 + 0.5 * fractal(u * 20, v * 20, 9));
            if (v > 0.86) {
                // A lake: soft horizontal ripples that brighten towards the far shore.
                const double ripple = fractal(u * 24, v * 90, 13);
                // The last term falls from 0.3 at the shore (v = 0.86) to 0 at v = 0.95 and goes
                // slightly negative below that.
                colour = shade(kWater, 48, 0.25 + 0.45 * ripple + 0.3 * (0.95 - v) / 0.09);
            }
            pixels[static_cast<size_t>(y) * width + x] = colour;
        }
    }
    return pixels;
}

// A plasma of fire colours, the kind of title backdrop games of the period showed.
std::vector<uint8_t> make_plasma(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                             std::sin(std::hypot(x - 128, y - 128) / 9.0);
            // Four sines add up to -4..4, which this brings to 0..1.
            pixels[static_cast<size_t>(y) * width + x] = shade(kFire, 48, (v + 4) / 8);
        }
    }
    return pixels;
}

std::vector<uint8_t> make_bricks(int size) {
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int row = y / 8;
            // Odd rows are shifted by half a brick: the upright joint, bx = 15, falls at x = 15 in
            // row 0 and at x = 7 in row 1.
            const int bx = (x + (row % 2) * 8) % 16;
            const bool mortar = y % 8 == 7 || bx == 15;
            const double grain = fractal(x / 4.0, y / 4.0, row * 3 + bx / 16);
            pixels[static_cast<size_t>(y) * size + x] =
                mortar ? shade(kGrey, 16, 0.45 + 0.2 * grain)
                       : shade(kBrick, 48, 0.3 + 0.5 * grain + 0.1 * hash(x / 16, row, 1));
        }
    }
    return pixels;
}

// The ramp must be one of the 48-colour ones, as that count is fixed below; waves is the ripple's
// angle per pixel in radians, and 0 leaves plain noise.
std::vector<uint8_t> make_texture(int width, int height, int ramp, int seed, double waves) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double t = fractal(x / 8.0, y / 8.0, seed);
            // Half noise, half sine, so the result stays within 0..1. The noise also shifts the
            // sine's phase, which bends the ripples; 0.35 repeats about every 18 pixels.
            if (waves > 0) t = 0.5 * t + 0.25 * (1 + std::sin(x * waves + 3 * t + y * 0.2));
            pixels[static_cast<size_t>(y) * width + x] = shade(ramp, 48, t);
        }
    }
    return pixels;
}

// A banner of fire with a bright stripe running through it.
std::vector<uint8_t> make_banner(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // 1 on the middle line and 0 at the top edge: with 25 rows, y = 12 gives 0.96 and y =
            // 0 gives 0.
            const double stripe = 1.0 - std::abs(y - height / 2.0) / (height / 2.0);
            const double t = 0.25 * fractal(x / 10.0, y / 5.0, 21) + 0.75 * stripe;
            pixels[static_cast<size_t>(y) * width + x] = shade(kFire, 48, t);
        }
    }
    return pixels;
}

// Appends a 16- or 32-bit little-endian field.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    uint8_t field[4];
    frame::put_le32(field, static_cast<int32_t>(value));
    // The low bytes come first, so the leading two of the four are the 16-bit field. bytes may be
    // at most 4.
    out.insert(out.end(), field, field + bytes);
}

void put_text(std::vector<uint8_t>& out, const char* text) {
    // The closing NUL is left out; in the WAVE header it would shift the fields that follow.
    out.insert(out.end(), text, text + std::strlen(text));
}

// A two-note chime: 8-bit unsigned mono PCM at 11025 Hz, as a complete WAVE file.
std::vector<uint8_t> make_chime() {
    constexpr uint32_t kRate = 11025;
    // 0.6 seconds, 6615 samples of one byte each, so the same number serves as the data size in
    // bytes.
    constexpr uint32_t kSamples = kRate * 6 / 10;
    std::vector<uint8_t> wave;
    put_text(wave, "RIFF");
    // The size of what follows this field: 36 more header bytes and the samples, 6651 in all.
    put_le(wave, 36 + kSamples, 4);
    put_text(wave, "WAVEfmt ");
    put_le(wave, 16, 4);
    put_le(wave, 1, 2);      // PCM
    put_le(wave, 1, 2);      // mono
    put_le(wave, kRate, 4);  // sample rate
    put_le(wave, kRate, 4);  // bytes per second
    put_le(wave, 1, 2);      // block align
    put_le(wave, 8, 2);      // bits per sample
    put_text(wave, "data");
    put_le(wave, kSamples, 4);
    for (uint32_t i = 0; i < kSamples; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double first = std::sin(2 * std::numbers::pi * 880 * t) * std::exp(-6 * t);
        // The second note enters after 0.15 s, when 1320 Hz has run 198 whole cycles, so its sine
        // starts near zero and without a click.
        const double second =
            t < 0.15 ? 0 : std::sin(2 * std::numbers::pi * 1320 * t) * std::exp(-6 * (t - 0.15));
        const double sample = 0.45 * first + 0.45 * second;
        // Unsigned 8-bit sound rests at 128. The notes reach at most 0.9 together, so the value
        // stays within 128 - 108 and 128 + 108 and fits the byte.
        wave.push_back(static_cast<uint8_t>(128 + static_cast<int>(std::lround(sample * 120))));
    }
    return wave;
}

std::vector<uint8_t> text_bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

}  // namespace

// Draws on no clock or random device, so repeated calls give the same entries, in the order listed
// here.
std::vector<PackEntry> demo_entries() {
    std::vector<PackEntry> entries;
    entries.push_back({"ART\\PALETTE.PAL", make_palette()});
    entries.push_back({"ART\\SKY.RAW", make_sky(320, 200)});
    entries.push_back({"ART\\TITLE.RAW", make_plasma(256, 256)});
    entries.push_back({"ART\\BANNER.RAW", make_banner(320, 25)});
    entries.push_back({"ART\\TEX\\BRICK.RAW", make_bricks(64)});
    entries.push_back({"ART\\TEX\\GRASS.RAW", make_texture(64, 64, kGrass, 31, 0)});
    entries.push_back({"ART\\TEX\\WATER.RAW", make_texture(64, 64, kWater, 41, 0.35)});
    entries.push_back({"ART\\TEX\\LAVA.RAW", make_texture(64, 65, kFire, 51, 0.2)});
    entries.push_back({"SOUND\\CHIME.WAV", make_chime()});
    entries.push_back(
        {"TEXT\\README.TXT",
         text_bytes("Welcome to the podkit demo archive.\r\n"
                    "\r\n"
                    "ART\\ holds a palette and raw 8-bit pictures.\r\n"
                    "SOUND\\ holds a short chime.\r\n"
                    "TEXT\\ holds this file and a level description.\r\n"
                    "Replace any entry: the original bytes stay in the archive.\r\n")});
    // This name is exactly 32 characters long, the most that an entry name may have.
    entries.push_back({"TEXT\\LEVELS\\ANCIENT_RUINS_01.TXT",
                       text_bytes("Ancient Ruins\r\n"
                                  "Difficulty:\tmedium\r\n"
                                  "Find the three keys hidden among the fallen columns.\r\n")});
    return entries;
}

std::vector<uint8_t> demo_archive() {
    std::string error;
    // An empty result means that build_archive refused the entries.
    return build_archive(kDemoComment, demo_entries(), error);
}

}  // namespace podtool
