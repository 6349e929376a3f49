// What the editor's tests share: a fresh folder with the demo archive, the window under test,
// file bytes, and pictures as the library draws them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "main_window.h"

namespace studiotest {

// Called from each test's initTestCase: no dialogs, settings in a test location.
void prepare_application();

// A fresh folder holding demo.pod, and a window that has it open.
struct Scene {
    QTemporaryDir folder;
    QString archive;
    std::unique_ptr<studio::MainWindow> window;
    QString path(const QString& name) const { return folder.filePath(name); }
};
std::unique_ptr<Scene> open_demo();

QByteArray file_bytes(const QString& path);
void write_bytes(const QString& path, const QByteArray& bytes);

// What PODSHOWPIC draws of the entry at the scale with the palette entry, as a copy.
QImage library_drawing(int16_t index, int16_t palette, int scale);

// The entry's bytes as they lie in the archive file now.
QByteArray entry_bytes(const studio::Archive& archive, int16_t index);

// Selects the filter choice whose text is `text` as the user would.
void choose(QComboBox* box, const QString& text);

}  // namespace studiotest
