/*
 * Draws a byte array as rows of offset, hex digits and characters, and scrolls to a chosen byte.
 * The vertical scroll bar holds the position: its value is the number of the top row, while the
 * horizontal bar counts pixels. New bytes or a new size recompute both ranges, and painting then
 * reads the bars, the bytes and the marked offset. parse_offset stands apart from the widget and
 * answers -1 for unusable text, which go_to refuses like any offset outside the bytes.
 */
#include "hex_view.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>

namespace studio {
namespace {

// rows() in the header has its own 16, and the gap after the eighth byte is written out below, so
// a change here has to reach those too.
constexpr int kRowBytes = 16;
constexpr int kMargin = 4;

}  // namespace

HexView::HexView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void HexView::set_bytes(const QByteArray& bytes) {
    bytes_ = bytes;
    marked_ = -1;
    verticalScrollBar()->setValue(0);
    update_scroll();
    viewport()->update();
}

QString HexView::row_text(qsizetype row) const {
    const qsizetype start = row * kRowBytes;
    if (row < 0 || start >= bytes_.size()) return {};
    QString text = QStringLiteral("%1  ").arg(start, 8, 16, QLatin1Char('0'));
    QString ascii;
    // A short last row is padded with three blanks a byte, so its characters still line up: of 20
    // bytes, row 1 has 4 in hex and 12 blanks.
    for (qsizetype i = start; i < start + kRowBytes; ++i) {
        if (i < bytes_.size()) {
            const auto byte = static_cast<uint8_t>(bytes_[i]);
            text += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0'));
            ascii += byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
        } else {
            text += QStringLiteral("   ");
        }
        if (i == start + 7) text += QLatin1Char(' ');
    }
    return text + QLatin1Char(' ') + ascii;
}

int HexView::row_height() const {
    return fontMetrics().height();
}

qsizetype HexView::first_row() const {
    return verticalScrollBar()->value();
}

void HexView::update_scroll() {
    const int shown = std::max(1, viewport()->height() / row_height());
    // The last top row still fills the view: 100 rows with 30 shown give 70.
    const qsizetype last = std::max<qsizetype>(0, rows() - shown);
    // A scroll bar counts in int: 16 MiB of entry is a million rows, well inside.
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<qsizetype>(last, INT32_MAX)));
    verticalScrollBar()->setPageStep(shown);
    // A full row is 76 characters: 10 for the offset, 48 of hex, the middle gap, one space and 16
    // characters; 78 leaves two spare.
    const int width = fontMetrics().horizontalAdvance(QString(78, QLatin1Char('0')));
    horizontalScrollBar()->setRange(0, std::max(0, width + 2 * kMargin - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

bool HexView::go_to(qsizetype offset) {
    if (offset < 0 || offset >= bytes_.size()) return false;
    marked_ = offset;
    const qsizetype row = offset / kRowBytes;
    const int shown = std::max(1, viewport()->height() / row_height());
    // A row already in view doesn't move. Otherwise it lands a third of the way down: row 100 with
    // 30 shown puts row 90 on top.
    if (row < first_row() || row >= first_row() + shown) {
        verticalScrollBar()->setValue(static_cast<int>(std::max<qsizetype>(0, row - shown / 3)));
    }
    viewport()->update();
    return true;
}

void HexView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int height = row_height();
    const int left = kMargin - horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent();
    const int char_width = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (qsizetype row = first_row(), y = 0; row < rows() && y < viewport()->height();
         ++row, y += height) {
        // Without the first test, -1 / 16 would give 0 and row 0 would be marked.
        if (marked_ >= 0 && marked_ / kRowBytes == row) {
            // The marked byte's two hex digits: after the offset (10), 3 a byte, 1 more past 8.
            const int column = static_cast<int>(marked_ % kRowBytes);
            const int at = 10 + 3 * column + (column >= 8 ? 1 : 0);
            // Filled before the text is drawn, or it would cover the digits.
            painter.fillRect(left + at * char_width, static_cast<int>(y), 2 * char_width, height,
                             palette().color(QPalette::Highlight));
        }
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(left, static_cast<int>(y) + ascent, row_text(row));
    }
}

void HexView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    update_scroll();
}

// "1f0h" gives 496, but a bare "1f0" is read as decimal and gives -1, as does empty text.
qsizetype parse_offset(const QString& text) {
    QString digits = text.trimmed().toLower();
    int base = 10;
    if (digits.startsWith(QLatin1String("0x"))) {
        digits = digits.mid(2);
        base = 16;
    } else if (digits.endsWith(QLatin1Char('h'))) {
        digits.chop(1);
        base = 16;
    }
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok, base);
    return ok && value >= 0 ? static_cast<qsizetype>(value) : -1;
}

}  // namespace studio
