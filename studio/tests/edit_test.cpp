// Changing an archive from the window: replace, restore and the history, texts, picture
// import, and a change that another program made first.
#include <QListView>
#include <QProcess>
#include <QTest>
#include <QTreeWidget>

#include "fixture.h"
#include "podkit/host.h"
#include "podkit/podkit.h"
#include "prompts.h"

using studiotest::entry_bytes;
using studiotest::file_bytes;
using studiotest::open_demo;
using studiotest::write_bytes;

namespace {

// Typed int16_t like the indices the window returns, because QCOMPARE takes two values of one
// type. The command line call further down names the same entry as @9.
constexpr int16_t kReadme = 9;  // TEXT\README.TXT of the demo archive

// Answers the next file question with `file`, and every confirmation with yes.
void answer_with(const QString& file) {
    // The path is captured by value, since the handler runs long after this function has returned.
    // It stays in the shared prompts until it is overwritten, so a test that wants another file
    // calls answer_with again first.
    studio::prompts().open_file = [file](QWidget*, const QString&, const QString&) { return file; };
    studio::prompts().confirm = [](QWidget*, const QString&) { return true; };
}

}  // namespace

// Qt Test runs each private slot as a test, except initTestCase, which comes once before them, and
// a slot ending in _data, which fills the rows for its namesake. Tests that touch an archive open
// a scene of their own, so no change to a file carries over; the prompts are shared by the whole
// process.
class EditTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { studiotest::prepare_application(); }

    // The entry goes from 222 bytes to 19 and then to 28. The history should therefore read 28,
    // 19, 222 from the top, and each undo should take rows off that end.
    void replace_restore_and_history_give_back_the_archive_bytes() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The whole file is kept, not just the entry, so the later comparison also covers the
        // directory and the file's length.
        const QByteArray original = file_bytes(scene->archive);
        window->select_index(kReadme);

        const QByteArray first = "first replacement\r\n", second = "second, longer replacement\r\n";
        write_bytes(scene->path("first.txt"), first);
        write_bytes(scene->path("second.txt"), second);
        // The answer has to be in place before the trigger, because the action asks for its file
        // while it runs.
        for (const char* file : {"first.txt", "second.txt"}) {
            answer_with(scene->path(file));
            window->action(QStringLiteral("replace"))->trigger();
        }
        QCOMPARE(entry_bytes(window->archive(), kReadme), second);
        QCOMPARE(window->preview()->index(), kReadme);
        // "now" and one step for each replacement, newest first, with the sizes they replaced.
        QTreeWidget* history = window->history();
        QCOMPARE(history->topLevelItemCount(), 3);
        QCOMPARE(history->topLevelItem(0)->text(2), QString::number(second.size()));
        QCOMPARE(history->topLevelItem(1)->text(2), QString::number(first.size()));
        QCOMPARE(history->topLevelItem(2)->text(2), QStringLiteral("222"));

        // Only the newest step is taken back: the entry holds the 19 bytes again and the row for
        // 28 is gone.
        window->action(QStringLiteral("restore"))->trigger();
        QCOMPARE(entry_bytes(window->archive(), kReadme), first);
        QCOMPARE(history->topLevelItemCount(), 2);

        // Replace once more, then one click on the oldest step goes back past both.
        answer_with(scene->path("second.txt"));
        window->action(QStringLiteral("replace"))->trigger();
        QCOMPARE(history->topLevelItemCount(), 3);
        // The signal is emitted directly in place of a mouse click. Row 2 lies two steps below
        // "now", hence the 2 in the message checked below.
        emit history->itemClicked(history->topLevelItem(2), 0);
        QCOMPARE(file_bytes(scene->archive), original);
        QCOMPARE(history->topLevelItemCount(), 1);
        QVERIFY(window->last_message().contains(QStringLiteral("2 replacement(s) undone")));

        // Nothing left to undo: the library says so, and the archive stays as it is.
        QCOMPARE(window->restore_last(), int16_t(0));
        // The result 0 sets this case apart from a failure, which is negative, so the message has
        // to carry the reason.
        QVERIFY(window->last_message().contains(QStringLiteral("nothing to restore")));
        QCOMPARE(file_bytes(scene->archive), original);
    }

    void a_failed_replace_names_the_file_and_changes_nothing() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        const QByteArray original = file_bytes(scene->archive);
        window->select_index(kReadme);
        const QString missing = scene->path("missing.txt");
        // The result is kept because the expected message is built from the path and this very
        // code.
        const int16_t result = window->replace_from_file(missing);
        QVERIFY(result < 0);
        QCOMPARE(window->last_message(), studio::failure_text(missing, result));
        QCOMPARE(file_bytes(scene->archive), original);
    }

    void stores_an_edited_text() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        QByteArray bytes;
        // The 16 characters become 19 bytes: each of the three line feeds gains a carriage return,
        // and the accented letter takes one byte, E9.
        QVERIFY(studio::text_bytes(QStringLiteral("One\nTwo \u00e9\n\nThree"), bytes));
        // store_text answers with the index of the entry it wrote, here 9, whereas
        // replace_from_file answers 1.
        QCOMPARE(window->store_text(bytes), kReadme);
        QCOMPARE(entry_bytes(window->archive(), kReadme),
                 QByteArray("One\r\nTwo \xe9\r\n\r\nThree"));
        // The list is found by its type among the preview's children, so the check reads the
        // stored text as the view receives it.
        QAbstractItemModel* lines = window->preview()->findChild<QListView*>()->model();
        QCOMPARE(lines->rowCount(), 3);
        QCOMPARE(lines->index(1, 0).data().toString(), QStringLiteral("Two \u00e9"));
    }

    void text_bytes_keep_eight_bit_text_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("line feeds become CR LF") << "a\nb\n" << true << QByteArray("a\r\nb\r\n");
        // A line feed that already follows a carriage return must not gain a second one, or
        // storing a text twice would change it.
        QTest::newRow("CR LF stays") << "a\r\nb" << true << QByteArray("a\r\nb");
        // FF is the largest value that fits into one byte, so this row tests the upper edge.
        QTest::newRow("8-bit letters")
            << "caf\u00e9\t\u00ff" << true << QByteArray("caf\xe9\t\xff");
        // The euro sign is U+20AC, far above FF. One such character refuses the whole text: the
        // output stays empty although "5 " alone would fit.
        QTest::newRow("beyond 8 bits") << "5 \u20ac" << false << QByteArray();
    }
    void text_bytes_keep_eight_bit_text() {
        QFETCH(QString, text);
        QFETCH(bool, kept);
        QFETCH(QByteArray, bytes);
        QByteArray got;
        QCOMPARE(studio::text_bytes(text, got), kept);
        QCOMPARE(got, bytes);
    }

    void imports_a_picture_file() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        // The library's own BMP of BRICK goes into GRASS: the same 64 x 64 indices.
        const QString bmp = scene->path("brick.bmp");
        // The palette is set before the library saves, just as library_drawing sets it before
        // drawing. Success is the full number of colours, not 1.
        QCOMPARE(PODSETPALETTE(0), int16_t(POD_PALETTE_SIZE));
        QCOMPARE(PODSAVEPIC(studio::library_path(bmp).constData(), 4), int16_t(1));
        // The import action works on the selected entry, so GRASS has to be selected before it is
        // triggered.
        window->select_index(5);
        answer_with(bmp);
        window->action(QStringLiteral("import"))->trigger();
        QCOMPARE(entry_bytes(window->archive(), 5), entry_bytes(window->archive(), 4));
        // The preview picks its own scale, so the scale is derived from its width: 256 pixels for
        // a 64 pixel picture would mean 4.
        QCOMPARE(window->preview()->picture(),
                 studiotest::library_drawing(4, 0, window->preview()->picture().width() / 64));

        // A PNG of true colours drawn from the palette: the same indices once more, into WATER.
        const QString png = scene->path("brick.png");
        // Scale 1 keeps the PNG at 64 x 64, the size the entry needs.
        QVERIFY(studiotest::library_drawing(4, 0, 1).save(png, "PNG"));
        window->select_index(6);
        QCOMPARE(window->import_picture(png), int16_t(1));
        QCOMPARE(entry_bytes(window->archive(), 6), entry_bytes(window->archive(), 4));
        // Two imports have changed this archive, yet there are just two rows, "now" and one step:
        // the history belongs to the selected entry, WATER.
        QCOMPARE(window->history()->topLevelItemCount(), 2);

        // A picture of another size says which size fits, and changes nothing.
        const QByteArray unchanged = file_bytes(scene->archive);
        const QString small = scene->path("small.png");
        QVERIFY(studiotest::library_drawing(4, 0, 1).copy(0, 0, 32, 32).save(small, "PNG"));
        QVERIFY(window->import_picture(small) < 0);
        QVERIFY2(window->last_message().contains(QStringLiteral("64 x 64")),
                 qPrintable(window->last_message()));
        QCOMPARE(file_bytes(scene->archive), unchanged);

        // A file that is no picture: the file and the cause, the entry unchanged.
        const QByteArray before = file_bytes(scene->archive);
        const QString text = scene->path("not_a_picture.bmp");
        // The name ends in .bmp but the content does not match, so the failure has to come from
        // reading the file.
        write_bytes(text, "hello");
        QVERIFY(window->import_picture(text) < 0);
        QVERIFY2(window->last_message().startsWith(text + QStringLiteral(": ")),
                 qPrintable(window->last_message()));
        QCOMPARE(file_bytes(scene->archive), before);
    }

    void a_change_on_disk_by_another_program_is_loaded() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        // Our own change is no news.
        write_bytes(scene->path("mine.txt"), "mine\r\n");
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(1));
        // Half a second with the event loop running gives a wrong notice about our own write time
        // to appear. Without the wait the next check would pass too early.
        QTest::qWait(500);
        QVERIFY2(window->last_message().contains(QStringLiteral("replaced from")),
                 qPrintable(window->last_message()));

        const QByteArray theirs = "written by another program\r\n";
        write_bytes(scene->path("theirs.txt"), theirs);
        QProcess other;
        other.start(QStringLiteral(PODKIT_CLI), {QStringLiteral("replace"), scene->archive,
                                                 QStringLiteral("@9"), scene->path("theirs.txt")});
        // This is false as well when the program could not be started, so the exit code is looked
        // at only after it.
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        // The reload arrives through the event loop, so the check is repeated for up to ten
        // seconds while events are handled. The size goes from 6 to 28.
        QTRY_COMPARE_WITH_TIMEOUT(window->archive().entry(kReadme)->size,
                                  static_cast<int32_t>(theirs.size()), 10000);
        QVERIFY2(window->last_message().contains(QStringLiteral("changed by another program")),
                 qPrintable(window->last_message()));
        QCOMPARE(window->preview()->index(), kReadme);
        // "Now", our step and theirs: a replacement made by the other program can be undone here
        // as well.
        QCOMPARE(window->history()->topLevelItemCount(), 3);
    }

    void a_change_by_another_program_is_said_and_reloaded() {
        const auto scene = open_demo();
        auto* window = scene->window.get();
        window->select_index(kReadme);
        // Another program replaces the entry while the window holds the old directory.
        const QByteArray theirs = "written by another program\r\n";
        write_bytes(scene->path("theirs.txt"), theirs);
        QProcess other;
        other.start(QStringLiteral(PODKIT_CLI),
                    {QStringLiteral("replace"), scene->archive, QStringLiteral("TEXT\\README.TXT"),
                     scene->path("theirs.txt")});
        // Waiting this way does not run the window's event loop, so the window cannot notice the
        // change before our own replace below. That is what separates this test from the previous
        // one.
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        const QByteArray after_theirs = file_bytes(scene->archive);

        write_bytes(scene->path("mine.txt"), "mine\r\n");
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(POD_ERR_CHANGED));
        QVERIFY2(window->last_message().contains(QStringLiteral("changed by another program")),
                 qPrintable(window->last_message()));
        // Nothing of ours was written, and the window now shows their change.
        QCOMPARE(file_bytes(scene->archive), after_theirs);
        QCOMPARE(window->archive().entry(kReadme)->size, static_cast<int32_t>(theirs.size()));
        QCOMPARE(window->preview()->index(), kReadme);
        // "Now" and their step; the refused replacement has left no row.
        QCOMPARE(window->history()->topLevelItemCount(), 2);
        // Now that it holds the archive as it is, the change goes through.
        QCOMPARE(window->replace_from_file(scene->path("mine.txt")), int16_t(1));
        QCOMPARE(entry_bytes(window->archive(), kReadme), QByteArray("mine\r\n"));
    }
};

// Creates the application object before any slot runs, which prepare_application relies on. The
// moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(EditTest)
#include "edit_test.moc"
