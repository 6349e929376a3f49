/*
 * Readies the Qt application for tests and builds a window with the demo archive open in a
 * temporary folder. prepare_application needs an existing QApplication and comes before open_demo,
 * so that its settings hold when the window is made. The byte helpers read the disk anew on each
 * call, so a test sees what has been saved.
 */
#include "fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include "archive_writer.h"
#include "demo_archive.h"
#include "host_objects.h"
#include "podkit/podkit.h"

namespace studiotest {

namespace {

QtMessageHandler g_next_handler = nullptr;

// The offscreen platform says at every window that it cannot pass size hints on; that is no
// news for a test.
void quieter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("propagateSizeHints"))) return;
    g_next_handler(type, context, message);
}

}  // namespace

// Meant for one call per process: a second would get quieter back as the previous handler, and a
// message passed on would then call it without end.
void prepare_application() {
    g_next_handler = qInstallMessageHandler(quieter);
    // Sounds play into SDL's dummy driver at real speed: no audio device is needed.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    QStandardPaths::setTestModeEnabled(true);
    qApp->setProperty("studio_no_dialogs", true);
}

std::unique_ptr<Scene> open_demo() {
    auto scene = std::make_unique<Scene>();
    scene->archive = scene->path(QStringLiteral("demo.pod"));
    const std::vector<uint8_t> bytes = podtool::demo_archive();
    write_bytes(scene->archive, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<qsizetype>(bytes.size())));
    scene->window = std::make_unique<studio::MainWindow>();
    scene->window->resize(1100, 700);
    scene->window->show();
    // A failed open only warns; the scene is still returned with its window.
    if (!scene->window->open_archive(scene->archive)) {
        qWarning("demo archive not opened: %s", qPrintable(scene->window->last_message()));
    }
    return scene;
}

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void write_bytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

QImage library_drawing(int16_t index, int16_t palette, int scale) {
    if (PODSETPALETTE(palette) != POD_PALETTE_SIZE) return {};
    int16_t width = 0, height = 0;
    {
        // The first call draws on a 1 by 1 surface just to learn the width and height the real one
        // needs.
        const studio::HostDc probe(1, 1);
        if (PODSHOWPIC(probe.handle(), &width, &height, static_cast<int16_t>(scale), index) != 1) {
            return {};
        }
    }
    const studio::HostDc dc(width, height);
    if (PODSHOWPIC(dc.handle(), &width, &height, static_cast<int16_t>(scale), index) != 1) {
        return {};
    }
    // The copy owns its pixels, as dc is destroyed on return.
    return studio::dc_image(dc).copy();
}

QByteArray entry_bytes(const studio::Archive& archive, int16_t index) {
    int32_t offset = 0, size = 0;
    // The call takes no archive, so the library's current directory has to be that of `archive`
    // for the offset to fit the file.
    if (PODGETDIRENTRY(&offset, &size, index) < 0) return {};
    return file_bytes(archive.path()).mid(offset, size);
}

void choose(QComboBox* box, const QString& text) {
    const int row = box->findText(text);
    // A failed check returns from choose alone; the calling test runs on.
    QVERIFY2(row >= 0, qPrintable(text));
    box->setCurrentIndex(row);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice.
    emit box->activated(row);
}

}  // namespace studiotest
