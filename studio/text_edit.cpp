/*
 * Takes an entry's bytes apart into Latin-1 lines and their endings, shows the lines joined by
 * '\n', and builds bytes again from the edited text. TextDialog splits the entry once, in its
 * constructor. Each edit then runs through text() and text_bytes, which compares the new lines
 * with the original ones to choose endings, and the outcome sets the state of Save.
 */
#include "text_edit.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

namespace studio {

QString TextLines::shown() const {
    return lines.join(QLatin1Char('\n'));
}

// Both lists have the same length, at least 1, and the last ending is empty. "a\r\nb\r" gives the
// lines "a", "b", "" with the endings CR LF, CR and none.
TextLines text_lines(const QByteArray& bytes) {
    TextLines text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        const qsizetype width = c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        text.lines.append(QString::fromLatin1(bytes.mid(start, i - start)));
        text.endings.append(bytes.mid(i, width));
        // Steps over the LF of a CR LF pair, which would otherwise count as another line.
        i += width - 1;
        start = i + 1;
    }
    text.lines.append(QString::fromLatin1(bytes.mid(start)));
    text.endings.append(QByteArray());
    return text;
}

namespace {

QByteArray usual_ending(const TextLines& text) {
    std::map<QByteArray, int> counts;
    for (const QByteArray& ending : text.endings) {
        if (!ending.isEmpty()) ++counts[ending];
    }
    QByteArray usual = "\r\n";
    int most = 0;
    // The map runs in byte order and only a higher count wins, so on a tie LF comes before CR, and
    // CR before CR LF.
    for (const auto& [ending, count] : counts) {
        if (count > most) {
            most = count;
            usual = ending;
        }
    }
    return usual;
}

}  // namespace

bool text_bytes(const TextLines& original, const QString& edited, QByteArray& bytes) {
    const QList<QString> lines = edited.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        for (const QChar c : line) {
            // Checked before `bytes` is touched, so a false return leaves the caller's array as it
            // was.
            if (c.unicode() > 0xFF) return false;
        }
    }
    const qsizetype old_count = original.lines.size(), new_count = lines.size();
    qsizetype head = 0;
    while (head < old_count && head < new_count && original.lines[head] == lines[head])
        ++head;
    qsizetype tail = 0;
    // The limits leave out the lines already in head, so none is matched twice: from "a", "a" to
    // "a", head is 1 and tail stays 0.
    while (tail < old_count - head && tail < new_count - head &&
           original.lines[old_count - 1 - tail] == lines[new_count - 1 - tail]) {
        ++tail;
    }
    const QByteArray usual = usual_ending(original);
    bytes.clear();
    // With a, b, c edited to a, X, Y, c, head and tail are 1: X (i = 1, below 3 - 1) takes b's
    // ending and Y (i = 2) the usual one. A changed line in the place of the last original line
    // also takes the usual one, as that line's own is empty.
    for (qsizetype i = 0; i < new_count; ++i) {
        bytes += lines[i].toLatin1();
        if (i == new_count - 1) break;  // the last line ends where the text ends
        if (i < head) {
            bytes += original.endings[i];
        } else if (i >= new_count - tail) {
            bytes += original.endings[old_count - (new_count - i)];
        } else {
            // A changed line keeps the ending of the line it took the place of.
            bytes += i < old_count - tail && i < old_count - 1 ? original.endings[i] : usual;
        }
    }
    return true;
}

TextDialog::TextDialog(const QString& title, const QByteArray& bytes, QWidget* parent)
    : QDialog(parent), original_(bytes), lines_(text_lines(bytes)) {
    setWindowTitle(title);
    editor_ = new QPlainTextEdit(this);
    editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor_->setLineWrapMode(QPlainTextEdit::NoWrap);
    editor_->setPlainText(lines_.shown());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    save_ = buttons->button(QDialogButtonBox::Save);
    save_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the text is filled in and save_ is set, because text_changed uses save_.
    connect(editor_, &QPlainTextEdit::textChanged, this, &TextDialog::text_changed);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(editor_);
    layout->addWidget(buttons);
    resize(640, 480);
}

QString TextDialog::text() const {
    // The raw text: the plain one turns no-break spaces into spaces. Paragraphs end in U+2029,
    // a line broken by Shift+Enter in U+2028.
    QString raw = editor_->document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    raw.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return raw;
}

bool TextDialog::bytes(QByteArray& out) const {
    return text_bytes(lines_, text(), out);
}

void TextDialog::text_changed() {
    QByteArray now;
    // Text with a character that has no byte also enables Save, so whoever takes the result must
    // check what bytes() returns.
    save_->setEnabled(!bytes(now) || now != original_);
}

}  // namespace studio
