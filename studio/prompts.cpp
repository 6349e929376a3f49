/*
 * Builds one set of four dialog-backed callbacks on the first call to prompts() and hands out a
 * reference to it, so assigning to a member changes how later callers get their answer.
 */
#include "prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace studio {

Prompts& prompts() {
    static Prompts in_use{
        [](QWidget* parent, const QString& title, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, title, QString(), filter);
        },
        [](QWidget* parent, const QString& title) {
            return QFileDialog::getExistingDirectory(parent, title);
        },
        [](QWidget* parent, const QString& question) {
            return QMessageBox::question(parent, QObject::tr("podkit studio"), question) ==
                   QMessageBox::Yes;
        },
        [](QWidget* parent, const QString& title, const QStringList& choices) {
            bool chosen = false;
            const QString picked =
                QInputDialog::getItem(parent, title, title, choices, 0, false, &chosen);
            // The pick is turned back into a position by its text, so two equal choices both give
            // the first one's; `chosen` alone tells a cancel.
            return chosen ? static_cast<int>(choices.indexOf(picked)) : -1;
        },
    };
    return in_use;
}

}  // namespace studio
