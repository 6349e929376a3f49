// The questions the editor asks its user, in one place: dialogs by default, answered in place
// by the tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace studio {

struct Prompts {
    // A file to read; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& title, const QString& filter)> open_file;
    // A folder to write into; empty when the user cancels.
    std::function<QString(QWidget* parent, const QString& title)> folder;
    // Yes or no.
    std::function<bool(QWidget* parent, const QString& question)> confirm;
    // One of the choices, or -1 when the user cancels.
    std::function<int(QWidget* parent, const QString& title, const QStringList& choices)> choose;
};

// The prompts in use; they start as dialogs.
Prompts& prompts();

}  // namespace studio
