// podkit-studio [ARCHIVE] [--select ENTRY] [--grab OUT.png]: the desktop editor. With --grab it
// writes a picture of the whole window once the selected entry is shown, and ends.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QSaveFile>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "icon.h"
#include "main_window.h"
#include "podkit/podkit.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// 500 tries at 20 ms make the 10 seconds named in the message below; change them together.
constexpr int kExposeTries = 500;  // of 20 ms each

// Whether the two paths name one file, through links of either kind.
bool same_file(const QString& one, const QString& other) {
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(one).toStdString(),
                                       QFile::encodeName(other).toStdString(), error);
}

void say(const QString& text) {
    std::fprintf(stderr, "podkit-studio: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("podkit-studio"));
    QApplication::setOrganizationName(QStringLiteral("podkit"));
    QApplication::setApplicationVersion(QStringLiteral(PODKIT_VERSION));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(studio::draw_icon(128))));
    QApplication::setDesktopFileName(QStringLiteral("podkit-studio"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "podkit studio: look inside POD game archives, and change them without losing a byte"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("ARCHIVE"), QStringLiteral("Archive to open"));
    const QCommandLineOption select(QStringLiteral("select"),
                                    QStringLiteral("Entry to select, by @index or name"),
                                    QStringLiteral("ENTRY"));
    const QCommandLineOption grab(
        QStringLiteral("grab"),
        QStringLiteral("Write a PNG of the whole window once the entry is shown, then end"),
        QStringLiteral("OUT.png"));
    parser.addOption(select);
    parser.addOption(grab);
    if (!parser.parse(QApplication::arguments())) {
        say(parser.errorText());
        return kExitUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    const QStringList archives = parser.positionalArguments();
    if (archives.size() > 1 || (parser.isSet(select) && archives.isEmpty()) ||
        (parser.isSet(grab) && parser.value(grab).isEmpty())) {
        say(QStringLiteral("usage: podkit-studio [ARCHIVE] [--select ENTRY] [--grab OUT.png]"));
        return kExitUsage;
    }

    const bool grabbing = parser.isSet(grab);
    if (grabbing && !archives.isEmpty() && same_file(parser.value(grab), archives.first())) {
        say(QStringLiteral("%1: is the archive itself").arg(parser.value(grab)));
        return kExitFailure;
    }
    // A grab runs unattended: failures go to stderr and the exit status, not to dialogs.
    if (grabbing) app.setProperty("studio_no_dialogs", true);
    studio::MainWindow window;
    window.show();
    if (!archives.isEmpty()) {
        const bool opened = window.open_archive(archives.first());
        if (!opened && grabbing) {
            say(window.last_message());
            return kExitFailure;
        }
        if (opened && parser.isSet(select) && !window.select_entry(parser.value(select)) &&
            grabbing) {
            say(window.last_message());
            return kExitFailure;
        }
    }
    if (!grabbing) return QApplication::exec();

    // Waits until the window system shows the window, lets the layout settle and the entry
    // be drawn at its final size, then draws the whole window into the picture.
    const QString out = parser.value(grab);
    int status = 0;
    int waited = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        const QWindow* handle = window.windowHandle();
        if ((handle == nullptr || !handle->isExposed()) && ++waited < kExposeTries) return;
        poll.stop();
        if (waited >= kExposeTries) {
            say(QStringLiteral("the window was not shown within 10 seconds"));
            QApplication::exit(kExitFailure);
            return;
        }
        QApplication::processEvents();
        window.preview()->refresh();
        QApplication::processEvents();
        // Written beside its place and renamed over it once whole: a failed grab leaves the
        // file that was there, or none.
        QSaveFile file(out);
        if (!file.open(QIODevice::WriteOnly) || !window.grab().save(&file, "PNG") ||
            !file.commit()) {
            say(QStringLiteral("%1: cannot be written (%2)").arg(out, file.errorString()));
            status = kExitFailure;
        }
        QApplication::exit(status);
    });
    poll.start();
    status = QApplication::exec();
    return status;
}
