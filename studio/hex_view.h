// An entry's bytes in hex, the whole entry however long: sixteen bytes a row, offset, hex and
// the printable characters, only the rows on screen drawn. Go to an offset scrolls to it and
// marks its byte.
#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

namespace studio {

class HexView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HexView(QWidget* parent = nullptr);

    void set_bytes(const QByteArray& bytes);
    const QByteArray& bytes() const { return bytes_; }
    // One row as it is drawn: "00000010  57 65 ...  We...".
    QString row_text(qsizetype row) const;
    qsizetype rows() const { return (bytes_.size() + 15) / 16; }
    qsizetype first_row() const;  // the row at the top of the view

    // Scrolls to the byte at `offset` and marks it; false when the entry is shorter.
    bool go_to(qsizetype offset);
    qsizetype marked() const { return marked_; }  // -1 for none

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void update_scroll();
    int row_height() const;

    QByteArray bytes_;
    qsizetype marked_ = -1;
};

// "0x1F0", "1f0h" or "496": the offset the user typed; -1 when it is none.
qsizetype parse_offset(const QString& text);

}  // namespace studio
