// Editing a text entry byte for byte: every byte is shown as one character of the code page
// the editor reads entries in (Latin-1: each of the 256 bytes has its own character, the same
// both ways), line endings are kept as the entry has them, and Save stays off until the text
// differs from the entry.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace studio {

// An entry's bytes taken apart into lines, each with the ending it had ("\r\n", "\n", "\r", or
// none for the last).
struct TextLines {
    QList<QString> lines;
    QList<QByteArray> endings;
    QString shown() const;  // the lines joined by '\n', as an editor shows them
};

TextLines text_lines(const QByteArray& bytes);

// The bytes of an edited text: the lines the edit left alone at the start and at the end keep
// their own endings, a changed line the ending of the line it took the place of, and added
// lines the ending most lines had (CR LF when none had one). False when a character has no
// byte in the code page.
bool text_bytes(const TextLines& original, const QString& edited, QByteArray& bytes);

class TextDialog : public QDialog {
    Q_OBJECT
public:
    TextDialog(const QString& title, const QByteArray& bytes, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* save_button() const { return save_; }
    const QByteArray& original() const { return original_; }
    // The text as bytes; false when a character has no byte.
    bool bytes(QByteArray& out) const;
    QString text() const;  // what the editor holds, line breaks as '\n'

private:
    void text_changed();

    QByteArray original_;
    TextLines lines_;
    QPlainTextEdit* editor_;
    QPushButton* save_;
};

}  // namespace studio
