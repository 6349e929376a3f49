// Taking entries out from the window: selected entries in each format, every entry with its
// folders, drags to the file manager, and the command line's window picture.
#include <QDir>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <system_error>

#include "archive_writer.h"
#include "entry_model.h"
#include "fixture.h"
#include "podkit/podkit.h"
#include "prompts.h"

using studiotest::entry_bytes;
using studiotest::file_bytes;
using studiotest::open_demo;
using studiotest::write_bytes;

namespace {

// Selects the rows of these entries in the table, the first one current.
void select_entries(studio::MainWindow* window, const QList<int16_t>& indices) {
    QTableView* table = window->table();
    // Makes the first entry current; the loop then adds to this selection. The list must not be
    // empty, as first() needs an element.
    window->select_index(indices.first());
    QAbstractItemModel* rows = table->model();
    for (int16_t index : indices) {
        // Asks the model which row shows the entry, starting at the top and stopping at the first
        // hit, so the order of the table does not matter.
        const QModelIndexList found = rows->match(rows->index(0, 0), studio::EntryModel::kIndexRole,
                                                  static_cast<int>(index), 1, Qt::MatchExactly);
        // On failure QVERIFY marks the test as failed but returns from this helper only; the test
        // that called it runs on.
        QVERIFY(!found.isEmpty());
        // Select without Clear keeps the rows chosen so far, and Rows extends the choice to the
        // whole row.
        table->selectionModel()->select(found.first(),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// What a run of the program left behind. The status stays -1 unless the program ended by itself,
// so it cannot be mistaken for the 0 or 1 that the tests expect.
struct Grab {
    int status = -1;
    QString errors;
};

// Runs the real program as a separate process, so its exit status and error output are tested as a
// caller of the command line sees them.
Grab run_studio(const QStringList& arguments) {
    QProcess studio;
    studio.start(QStringLiteral(PODKIT_STUDIO), arguments);
    Grab result;
    // After a minute the defaults are returned, status -1 and no text. The QProcess destructor
    // then ends a program that is still running.
    if (!studio.waitForFinished(60000)) return result;
    // The exit code means nothing after a crash, so a crash is reported as -1 too.
    result.status = studio.exitStatus() == QProcess::NormalExit ? studio.exitCode() : -1;
    result.errors = QString::fromLocal8Bit(studio.readAllStandardError());
    return result;
}

// True when the image holds the picture's first row somewhere, pixel for pixel.
bool holds_row(const QImage& image, const QImage& picture) {
    // Both images get the same layout of four bytes a pixel, which is what allows their scan lines
    // to be read as QRgb below.
    const QImage haystack = image.convertToFormat(QImage::Format_RGB32);
    const QImage needle = picture.convertToFormat(QImage::Format_RGB32);
    const auto* wanted = reinterpret_cast<const QRgb*>(needle.constScanLine(0));
    for (int y = 0; y < haystack.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(haystack.constScanLine(y));
        // The bound keeps the comparison inside the row: with 800 and 64 pixels the last start is
        // 736. A picture wider than the image gives no start at all, and the result is false.
        for (int x = 0; x + needle.width() <= haystack.width(); ++x) {
            // RGB32 leaves the top byte unused: only red, green and blue count.
            if (std::equal(wanted, wanted + needle.width(), row + x,
                           [](QRgb a, QRgb b) { return ((a ^ b) & 0xFFFFFF) == 0; })) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// Most tests call the window's methods in this process; those named grab start the studio program
// instead. Each opens a demo scene and writes into its folder.
class ExportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { studiotest::prepare_application(); }

    void exports_the_selected_entries_data() {
        QTest::addColumn<QString>("format");
        // An empty format means the entry's own bytes, without conversion.
        QTest::newRow("raw") << QString();
        QTest::newRow("png") << QStringLiteral("png");
        QTest::newRow("bmp") << QStringLiteral("bmp");
    }
    // Exports a picture and a text together in each format and checks each file against a source
    // other than the export: the entry's bytes, the library's drawing or the library's own BMP.
    void exports_the_selected_entries() {
        QFETCH(QString, format);
        const auto scene = open_demo();
        auto* window = scene->window.get();
        select_entries(window, {1, 9});  // ART\SKY.RAW and TEXT\README.TXT
        const QString out = scene->path(QStringLiteral("out"));
        QDir().mkpath(out);
        QCOMPARE(window->export_selected(out, format), 2);
        // Texts go out as their bytes in every case; pictures in the chosen format.
        QCOMPARE(file_bytes(out + QStringLiteral("/TEXT/README.TXT")),
                 entry_bytes(window->archive(), 9));
        if (format.isEmpty()) {
            QCOMPARE(file_bytes(out + QStringLiteral("/ART/SKY.RAW")),
                     entry_bytes(window->archive(), 1));
        } else if (format == QLatin1String("png")) {
            // The format's extension takes the place of RAW, and the folder part of the entry's
            // name becomes a folder below the chosen one.
            QImage png(out + QStringLiteral("/ART/SKY.png"));
            QCOMPARE(png.convertToFormat(QImage::Format_RGB32),
                     studiotest::library_drawing(1, 0, 1));
        } else {
            const QString direct = scene->path(QStringLiteral("direct.bmp"));
            QCOMPARE(PODSAVEPIC(studio::library_path(direct).constData(), 1), int16_t(1));
            QCOMPARE(file_bytes(out + QStringLiteral("/ART/SKY.bmp")), file_bytes(direct));
            // Two equal files could still both be cut short; the fixed size rules that out.
            QCOMPARE(file_bytes(direct).size(), POD_BMP_HEADER_SIZE + 64000);
        }
    }

    // Goes through the action with both questions answered by handlers, to see that the answers
    // reach the export.
    void export_action_asks_format_and_folder() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        select_entries(window, {4});
        const QString out = scene->path(QStringLiteral("chosen"));
        QDir().mkpath(out);
        // The answer is the position in the list of formats. The file checked below ends in .png,
        // so position 0 is PNG.
        studio::prompts().choose = [](QWidget*, const QString&, const QStringList&) { return 0; };
        studio::prompts().folder = [out](QWidget*, const QString&) { return out; };
        window->action(QStringLiteral("export"))->trigger();
        // Compares the full list of files in the folder, so a second file beside the picture would
        // fail the test as well.
        QCOMPARE(QDir(out + QStringLiteral("/ART/TEX")).entryList(QDir::Files),
                 QStringList{QStringLiteral("BRICK.png")});
    }

    void an_export_keeps_every_entry_and_says_what_it_wrote() {
        // Four entries of one file name in four folders, one that differs only in case, and one
        // of the very same name.
        std::vector<podtool::PackEntry> entries;
        for (const char* folder : {"A", "B", "C", "D"}) {
            entries.push_back({std::string(folder) + "\\PIC001.RAW",
                               std::vector<uint8_t>(16, static_cast<uint8_t>(folder[0]))});
        }
        entries.push_back({"a\\pic001.raw", std::vector<uint8_t>(8, 'e')});
        entries.push_back({"A\\PIC001.RAW", std::vector<uint8_t>(4, 'f')});
        std::string error;
        const std::vector<uint8_t> bytes = podtool::build_archive("twins", entries, error);
        // An empty result is how build_archive() reports failure, with the cause in error.
        QVERIFY2(!bytes.empty(), error.c_str());
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QString twins = scene->path(QStringLiteral("twins.pod"));
        write_bytes(twins, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                      static_cast<qsizetype>(bytes.size())));
        QVERIFY(window->open_archive(twins));
        select_entries(window, {0, 1, 2, 3, 4, 5});
        // This folder is not created here, unlike in the tests above, so the export has to make
        // it.
        const QString out = scene->path(QStringLiteral("out"));
        QCOMPARE(window->export_selected(out, QString()), 6);
        const QStringList written = window->last_written();
        // The sixth entry repeats the name of the first and gets "~5" added, which equals its
        // index. The fifth differs only in case and keeps its name, so the two can lie side by
        // side only where the file system tells case apart.
        QCOMPARE(written, QStringList({"A/PIC001.RAW", "B/PIC001.RAW", "C/PIC001.RAW",
                                       "D/PIC001.RAW", "a/pic001.raw", "A/PIC001.RAW~5"}));
        // Each file is read back after all six are written, so one that overwrote another would be
        // found here.
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(file_bytes(QDir(out).filePath(written[i])), entry_bytes(window->archive(), i));
        }
        QVERIFY2(window->last_message().startsWith(QStringLiteral("6 entries written to ")),
                 qPrintable(window->last_message()));
        QVERIFY2(window->last_message().contains(QStringLiteral("A/PIC001.RAW, B/PIC001.RAW")),
                 qPrintable(window->last_message()));
    }

    void extracts_every_entry_into_its_folders() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QString out = scene->path(QStringLiteral("all"));
        QCOMPARE(window->extract_all(out), 11);
        for (const studio::EntryFacts& facts : window->archive().entries()) {
            // QString::replace() changes the string in place, so it works on a copy and leaves the
            // window's entry as it is. TEXT\README.TXT becomes TEXT/README.TXT below the folder.
            const QString path = out + QLatin1Char('/') + QString(facts.name).replace('\\', '/');
            QCOMPARE(file_bytes(path), entry_bytes(window->archive(), facts.index));
        }
        // Checked by its literal path as well, since the loop takes its names from the window and
        // would pass over an entry missing there.
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/TEXT/LEVELS/ANCIENT_RUINS_01.TXT")));
    }

    void extract_all_can_be_cancelled() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The user cancels as soon as the first entry is out.
        QTimer::singleShot(0, window, [window] {
            auto* progress = window->findChild<QProgressDialog*>();
            if (progress != nullptr) progress->cancel();
        });
        const int written = window->extract_all(scene->path(QStringLiteral("some")));
        // At least one entry is out and at least one is not: the cancel took effect between
        // entries, not before the first or after the last.
        QVERIFY(written >= 1 && written < 11);
        QVERIFY2(
            window->last_message().startsWith(QStringLiteral("Cancelled: %1 of 11").arg(written)),
            qPrintable(window->last_message()));
    }

    void drags_out_entries_as_files() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        select_entries(window, {0, 8});
        QAbstractItemModel* rows = window->table()->model();
        const QModelIndexList dragged = window->table()->selectionModel()->selectedRows();
        // The caller owns what mimeData() returns, hence the unique_ptr. The URLs have to lead to
        // real files, which are read back below.
        std::unique_ptr<QMimeData> data(rows->mimeData(dragged));
        const QList<QUrl> urls = data->urls();
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls[0].fileName(), QStringLiteral("PALETTE.PAL"));
        QCOMPARE(file_bytes(urls[0].toLocalFile()), entry_bytes(window->archive(), 0));
        QCOMPARE(file_bytes(urls[1].toLocalFile()), entry_bytes(window->archive(), 8));
    }

    void grab_writes_the_window_with_the_picture() {
        const auto scene = open_demo();
        const QString png = scene->path(QStringLiteral("window.png"));
        // The name is given in lower case although the entry is ART\TITLE.RAW, so the lookup has
        // to ignore case.
        const Grab grab =
            run_studio({scene->archive, QStringLiteral("--select"),
                        QStringLiteral("art\\title.raw"), QStringLiteral("--grab"), png});
        QCOMPARE(grab.status, 0);
        const QImage window(png);
        QVERIFY(window.width() >= 600 && window.height() >= 450);
        // The picture is on it, at one of the scales the view takes.
        bool found = false;
        // The scale depends on the room in the window, so each one is tried until a match is
        // found.
        for (int scale = 1; scale <= 8 && !found; ++scale) {
            // Takes the first 64 source pixels of the top row, for example 192 pixels at scale 3,
            // so the rest of the row need not be in view.
            found = holds_row(window,
                              studiotest::library_drawing(2, 0, scale).copy(0, 0, 64 * scale, 1));
        }
        QVERIFY(found);
    }

    void grab_fails_with_a_message_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing archive") << "missing.pod"
                                         << "@0"
                                         << "missing.pod: ";
        // The demo archive has 11 entries, so index 99 is past its end.
        QTest::newRow("no such entry") << "demo.pod"
                                       << "@99"
                                       << "no entry with index 99";
        QTest::newRow("no such name") << "demo.pod"
                                      << "nothing.raw"
                                      << "no entry named nothing.raw";
    }
    void grab_fails_with_a_message() {
        QFETCH(QString, archive);
        QFETCH(QString, entry);
        QFETCH(QString, says);
        const auto scene = open_demo();
        const QString png = scene->path(QStringLiteral("window.png"));
        const Grab grab = run_studio({scene->path(archive), QStringLiteral("--select"), entry,
                                      QStringLiteral("--grab"), png});
        QCOMPARE(grab.status, 1);
        QVERIFY2(grab.errors.contains(says), qPrintable(grab.errors));
        // A failed run must not leave a picture behind, not even an empty one.
        QVERIFY(!QFileInfo::exists(png));
    }

    void grab_never_writes_over_the_archive_data() {
        QTest::addColumn<QString>("link");  // how the picture's path reaches the archive
        QTest::newRow("the same path") << "";
        QTest::newRow("a symbolic link") << "symbolic";
        QTest::newRow("a hard link") << "hard";
    }
    // Comparing path strings would catch only the first case. A symbolic link can be resolved to
    // its target, but a hard link is a second name of equal rank, so there the files themselves
    // have to be compared.
    void grab_never_writes_over_the_archive() {
        QFETCH(QString, link);
        const auto scene = open_demo();
        const QByteArray original = file_bytes(scene->archive);
        QString out = scene->archive;
        if (!link.isEmpty()) {
            out = scene->path(QStringLiteral("window.png"));
            // With an error_code the calls report failure here and do not throw, and the QVERIFY
            // below stops the test if no link could be made.
            std::error_code error;
            if (link == QLatin1String("symbolic")) {
                std::filesystem::create_symlink(scene->archive.toStdString(), out.toStdString(),
                                                error);
            } else {
                std::filesystem::create_hard_link(scene->archive.toStdString(), out.toStdString(),
                                                  error);
            }
            QVERIFY(!error);
        }
        const Grab grab = run_studio({scene->archive, QStringLiteral("--grab"), out});
        QCOMPARE(grab.status, 1);
        // The message names the path as it was given, which for the links is window.png and not
        // the archive.
        QVERIFY2(grab.errors.contains(out + QStringLiteral(": is the archive itself")),
                 qPrintable(grab.errors));
        QCOMPARE(file_bytes(scene->archive), original);
    }

    void grab_writes_the_picture_whole_in_its_place() {
        const auto scene = open_demo();
        const QString png = scene->path(QStringLiteral("window.png"));
        write_bytes(png, "an older picture");
        // Listed after the old picture is written, so the new one under the same name adds nothing
        // to the list. Hidden files are included because a temporary file may be one.
        const QStringList before = QDir(scene->folder.path()).entryList(QDir::Files | QDir::Hidden);
        const Grab grab = run_studio({scene->archive, QStringLiteral("--grab"), png});
        QCOMPARE(grab.status, 0);
        // The old content was plain text and does not load as an image, so an image that loads
        // shows that the file was replaced.
        QVERIFY(!QImage(png).isNull());
        // Renamed into place: no temporary file is left beside it.
        QCOMPARE(QDir(scene->folder.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
};

// Creates main() and the application object for this test program. The include after it brings in
// the moc code that Q_OBJECT needs for a class defined in a source file.
QTEST_MAIN(ExportTest)
#include "export_test.moc"
