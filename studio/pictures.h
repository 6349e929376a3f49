// Raw pictures as the library draws them: PODSHOWPIC onto a device context of the drawn size,
// shown as a QImage over the device context's own bits, and the palette they are drawn with.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

#include "archive.h"
#include "host_objects.h"
#include "hostkit/picture_convert.h"

namespace studio {

constexpr int kLargestScale = 8;

struct DrawnPicture {
    std::unique_ptr<HostDc> dc;
    QImage image;  // over the device context's bits: valid while dc lives
    QSize size;    // at scale 1
    int scale = 0;
};

// The picture's width and height at scale 1, by drawing it onto a single pixel; 1 or the
// library's result code.
int16_t picture_size(int16_t index, QSize& size);

// Draws the entry at the scale (1 to 8); 1 or a result code.
int16_t draw_picture(int16_t index, int scale, DrawnPicture& out);

// The largest scale from 1 to 8 at which the picture fits the room (1 when none does).
int fit_scale(QSize picture, QSize room);

// Which palette pictures are drawn with.
struct PaletteChoice {
    enum Kind { kRule, kEntry, kFile };
    Kind kind = kRule;
    int16_t entry = -1;  // kEntry: an entry of at least 768 bytes
    QString file;        // kFile: a file of at least 768 bytes
    QByteArray bytes;    // kFile: its first 768 bytes
};

// The 768 bytes of the palette the choice gives for the picture; 1 or a result code.
int16_t palette_bytes(const Archive& archive, const PaletteChoice& choice, int16_t picture,
                      hostkit::Palette& palette, QString& used);

// Sets the library's palette for drawing the picture; 1 with `used` naming the palette, or a
// result code (POD_ERR_INVALID when the rule finds no palette, `used` then says so).
int16_t apply_palette(const Archive& archive, const PaletteChoice& choice, int16_t picture,
                      QString& used);

}  // namespace studio
