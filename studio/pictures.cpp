/*
 * Puts the library's picture and palette calls behind functions that return 1 or a negative result
 * code. A picture is measured on a one-pixel device context, then drawn on a second one of the
 * scaled size, and the QImage handed out looks straight at that context's bits, so both travel in
 * one DrawnPicture. PODSETPALETTE and PODSETMYPALETTE change state inside the library, so
 * apply_palette has to run before draw_picture for a choice to show.
 */
#include "pictures.h"

#include <algorithm>

#include "podkit/podkit.h"

namespace studio {

int16_t picture_size(int16_t index, QSize& size) {
    const HostDc probe(1, 1);
    if (!probe.valid()) return POD_ERR_MEMORY;
    int16_t width = 0, height = 0;
    const int16_t result = PODSHOWPIC(probe.handle(), &width, &height, 1, index);
    if (result < 0) return result;
    size = QSize(width, height);
    return 1;
}

int16_t draw_picture(int16_t index, int scale, DrawnPicture& out) {
    QSize size;
    const int16_t measured = picture_size(index, size);
    if (measured < 0) return measured;
    // A zero width or height stops here, before it becomes the size of a device context.
    if (size.isEmpty()) return POD_ERR_DIMS;
    scale = std::clamp(scale, 1, kLargestScale);
    auto dc = std::make_unique<HostDc>(size.width() * scale, size.height() * scale);
    if (!dc->valid()) return POD_ERR_MEMORY;
    int16_t width = 0, height = 0;
    const int16_t result =
        PODSHOWPIC(dc->handle(), &width, &height, static_cast<int16_t>(scale), index);
    if (result < 0) return result;
    // The new image replaces the old one before the next line frees the old context. Moving the
    // unique_ptr changes only the owner, so the bits stay where they are.
    out.image = dc_image(*dc);
    out.dc = std::move(dc);
    out.size = size;
    out.scale = scale;
    return 1;
}

int fit_scale(QSize picture, QSize room) {
    if (picture.isEmpty()) return 1;
    // Counts down so that the first fit is the largest: 320 by 200 in a room of 1000 by 700 fails
    // at 4 (1280 wide) and gives 3 (960 by 600).
    for (int scale = kLargestScale; scale > 1; --scale) {
        if (picture.width() * scale <= room.width() && picture.height() * scale <= room.height()) {
            return scale;
        }
    }
    return 1;
}

int16_t palette_bytes(const Archive& archive, const PaletteChoice& choice, int16_t picture,
                      hostkit::Palette& palette, QString& used) {
    QByteArray bytes = choice.bytes;
    if (choice.kind == PaletteChoice::kFile) {
        used = choice.file;
    } else {
        QString why;
        const int16_t index = choice.kind == PaletteChoice::kEntry
                                  ? choice.entry
                                  : archive.palette_for(picture, &why);
        if (index < 0) {
            used = QStringLiteral("no palette entry (768 bytes) in the archive");
            return POD_ERR_INVALID;
        }
        used = archive.entry(index) != nullptr ? archive.entry(index)->name : QString();
        int32_t code = 0;
        bytes = archive.read(index, POD_PALETTE_SIZE, code);
        if (code < 0) return static_cast<int16_t>(code);
    }
    if (bytes.size() < POD_PALETTE_SIZE) return POD_ERR_INVALID;
    std::copy_n(bytes.constData(), POD_PALETTE_SIZE, reinterpret_cast<char*>(palette.data()));
    return 1;
}

int16_t apply_palette(const Archive& archive, const PaletteChoice& choice, int16_t picture,
                      QString& used) {
    if (choice.kind == PaletteChoice::kFile) {
        if (choice.bytes.size() < POD_PALETTE_SIZE) return POD_ERR_INVALID;
        PODSETMYPALETTE(choice.bytes.constData());
        used = choice.file;
        return 1;
    }
    QString why;
    const int16_t index =
        choice.kind == PaletteChoice::kEntry ? choice.entry : archive.palette_for(picture, &why);
    if (index < 0) {
        used = QStringLiteral("no palette entry (768 bytes) in the archive");
        return POD_ERR_INVALID;
    }
    const EntryFacts* facts = archive.entry(index);
    used = facts != nullptr ? facts->name : QStringLiteral("@%1").arg(index);
    // Only palette_for fills why, so an entry chosen by hand is named without a reason.
    if (!why.isEmpty()) used += QStringLiteral(" (%1)").arg(why);
    const int16_t result = PODSETPALETTE(index);
    if (result < 0) return result;
    // A palette whose bytes run past the end of the archive arrives only in part.
    return result == POD_PALETTE_SIZE ? 1 : POD_ERR_READ;
}

}  // namespace studio
