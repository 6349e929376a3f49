#include "host_objects.h"

#include <QFile>

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace studio {

QString failure_text(const QString& file, int32_t code) {
    return QStringLiteral("%1: %2").arg(file, QString::fromLatin1(HOSTRESULTTEXT(code)));
}

QByteArray library_path(const QString& path) {
    QByteArray encoded = QFile::encodeName(path);
    // The limit counts encoded bytes, not characters: 255 bytes pass and 256 give an empty array.
    // In UTF-8 an accented letter already takes two.
    if (encoded.size() > 255) return {};
    return encoded;
}

QImage dc_image(const HostDc& dc) {
    const uint32_t* bits = dc.bits();
    if (bits == nullptr) return {};
    // The surface's pixels are 0x00RRGGBB, top row first: RGB32 reads them in place and
    // ignores the top byte.
    return QImage(reinterpret_cast<const uchar*>(bits), dc.width(), dc.height(), dc.width() * 4,
                  QImage::Format_RGB32);
}

}  // namespace studio
