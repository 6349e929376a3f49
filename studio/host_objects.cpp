#include "host_objects.h"

#include <QFile>
#include <vector>

#include "podkit/host.h"
#include "podkit/podkit.h"

namespace studio {

QString failure_text(const QString& file, int32_t code) {
    return QStringLiteral("%1: %2").arg(file, QString::fromLatin1(HOSTRESULTTEXT(code)));
}

QByteArray library_path(const QString& path) {
    QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() > 255) return {};
    return encoded;
}

HostList::HostList(bool sorted) : handle_(HOSTLISTCREATE(sorted ? 1 : 0)) {}

HostList::~HostList() {
    if (handle_ != 0) HOSTLISTDESTROY(handle_);
}

int HostList::count() const {
    const intptr_t count = HOSTSENDMESSAGE(handle_, LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<int>(count);
}

QByteArray HostList::text(int row) const {
    const intptr_t length = HOSTSENDMESSAGE(handle_, LB_GETTEXTLEN, row, 0);
    if (length < 0) return {};
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    const intptr_t got =
        HOSTSENDMESSAGE(handle_, LB_GETTEXT, row, reinterpret_cast<intptr_t>(buffer.data()));
    if (got < 0) return {};
    return QByteArray(buffer.data(), static_cast<qsizetype>(got));
}

intptr_t HostList::data(int row) const {
    return HOSTSENDMESSAGE(handle_, LB_GETITEMDATA, row, 0);
}

void HostList::reset() {
    HOSTSENDMESSAGE(handle_, LB_RESETCONTENT, 0, 0);
}

void HostList::append(const QByteArray& text) {
    const QByteArray terminated = text + '\0';
    HOSTSENDMESSAGE(handle_, LB_INSERTSTRING, -1, reinterpret_cast<intptr_t>(terminated.data()));
}

HostDc::HostDc(int width, int height)
    : handle_(width > 0 && height > 0 && width <= INT16_MAX && height <= INT16_MAX
                  ? HOSTDCCREATE(static_cast<int16_t>(width), static_cast<int16_t>(height))
                  : 0),
      width_(width),
      height_(height) {}

HostDc::~HostDc() {
    if (handle_ != 0) HOSTDCDESTROY(handle_);
}

QImage HostDc::image() const {
    const uint32_t* bits = handle_ != 0 ? HOSTDCGETBITS(handle_) : nullptr;
    if (bits == nullptr) return {};
    // The surface's pixels are 0x00RRGGBB, top row first: RGB32 reads them in place and
    // ignores the top byte.
    return QImage(reinterpret_cast<const uchar*>(bits), width_, height_, width_ * 4,
                  QImage::Format_RGB32);
}

HostBlock::HostBlock(int32_t size) : handle_(HOSTMEMALLOC(size)) {}

HostBlock::~HostBlock() {
    if (handle_ != 0) HOSTMEMFREE(handle_);
}

}  // namespace studio
