/*
 * Paints the icon in a fixed 128-unit coordinate system and lets the painter's scale fit it to the
 * requested size.
 */
#include "icon.h"

#include <QPainter>

namespace studio {

QImage draw_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in these units: at size 64 the factor is 0.5, so the 116-unit tile
    // covers 58 pixels.
    painter.scale(size / 128.0, size / 128.0);
    painter.setPen(Qt::NoPen);
    // A dark tile holding a light card: a title bar over a 4 x 2 grid of palette swatches.
    painter.setBrush(QColor(0x1f2a36));
    painter.drawRoundedRect(QRectF(6, 6, 116, 116), 22, 22);
    painter.setBrush(QColor(0xe9edf2));
    painter.drawRoundedRect(QRectF(22, 20, 84, 88), 10, 10);
    painter.setBrush(QColor(0x3f7fd0));
    painter.drawRoundedRect(QRectF(30, 30, 68, 12), 3, 3);
    const QRgb swatches[] = {0x1e4f8c, 0xc0562f, 0x5aa33a, 0xe8c340,
                             0x2aa6b8, 0x8a3fb0, 0xd9443a, 0x6c7a89};
    for (int i = 0; i < 8; ++i) {
        // Swatches of 16 units at a pitch of 17 leave a gap of one. For i = 5, column 1 and row 1
        // give the corner (47, 65).
        painter.fillRect(QRectF(30 + 17 * (i % 4), 48 + 17 * (i / 4), 16, 16), QColor(swatches[i]));
    }
    painter.setBrush(QColor(0x9aa7b4));
    painter.drawRoundedRect(QRectF(30, 88, 44, 6), 3, 3);
    painter.setBrush(QColor(0x3f7fd0));
    painter.drawEllipse(QPointF(88, 91), 6, 6);
    return image;
}

}  // namespace studio
