/*
 * Drives the converter page as a user would, with real ffmpeg runs, and checks the files made as
 * well as what the page shows. Each test gets a new page, fills in the fields, chooses a format
 * and starts the conversion. Text reaches the output area through the event loop, so most results
 * are waited for with a time limit. The temporary folder, the ffmpeg path in the settings, the
 * message handler and the path chooser outlive a single test, so a test that changes one must not
 * leave it changed for the next.
 */
#include "console.h"
#include "converter_panel.h"
#include "dialogs.h"
#include "files.h"
#include "processes.h"
#include "settings.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// One value of the first stream of `kind` ("a" or "v") that ffprobe reads from `path`.
QString probe(const QString &path, const QString &kind, const QString &entry)
{
    // The output options strip section marks and key names, so only bare values remain, one a
    // line. Asking for "codec_name,sample_rate" gives "mp3\n22050". If ffprobe cannot be started
    // the result is empty, and the caller's comparison fails.
    QProcess ffprobe;
    ffprobe.start("ffprobe",
                  {"-v", "error", "-select_streams", kind + ":0", "-show_entries",
                   "stream=" + entry, "-of", "default=noprint_wrappers=1:nokey=1", path});
    ffprobe.waitForFinished(30000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

} // namespace

class TestConverter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    // The converter is built on this page and has to go before it. Members are destroyed in
    // reverse order, so declaring the page first ensures that even without cleanup().
    std::unique_ptr<QWidget> page_;
    std::unique_ptr<tessel::FrameConverter> fc_;
    // The texts of the messages reported since the current test began.
    QStringList shown_;

    void choose_format(const QString &format)
    {
        // Setting the text sends no activated signal, which Qt keeps for choices made by the user,
        // so the signal is sent by hand to make this count as a choice.
        fc_->format_menu->setCurrentText(format);
        emit fc_->format_menu->activated(fc_->format_menu->currentIndex());
    }

    // Asks whether the widget would show when the page does, so the answer does not depend on the
    // window being on screen yet.
    bool visible(QWidget *widget) const { return widget->isVisibleTo(page_.get()); }

private slots:
    void initTestCase()
    {
        // The clip has both a video and an audio stream, so one source serves both kinds of
        // conversion. The extra dot in its name shows that only the last extension is replaced.
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=duration=2:size=160x120:rate=30", "-f",
                                             "lavfi", "-i", "sine=duration=2:sample_rate=44100",
                                             "-c:v", "libx264", "-c:a", "aac", "-shortest", "-y",
                                             dir_.filePath("clip.source.mp4")}) == 0);
        tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
        // Messages are recorded instead of shown, since a dialog would wait for a user.
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });
    }

    void init()
    {
        page_ = std::make_unique<QWidget>();
        fc_ = std::make_unique<tessel::FrameConverter>(page_.get());
        page_->show();
        shown_.clear();
    }

    void cleanup()
    {
        // The converter goes before the page it was built on. After a test that has already
        // destroyed it, this does nothing.
        fc_.reset();
        page_.reset();
        // A chooser set by a test may hold references to that test's local variables, so it must
        // not outlast the test.
        tessel::set_path_chooser({});
    }

    void formats_list_audio_then_video()
    {
        QStringList items;
        for (int i = 0; i < fc_->format_menu->count(); ++i)
            items << fc_->format_menu->itemText(i);
        QCOMPARE(items.first(), QString(".mp3"));
        QVERIFY(items.indexOf(".opus") < items.indexOf(".mp4"));
        // The units matter beyond looks: the command is built by cutting the sample rate at its
        // space and dropping the last three characters of the frame rate.
        QCOMPARE(fc_->srmenu->itemText(0).section(' ', 1), QString("Hz"));
        QVERIFY(fc_->fpsmenu->itemText(0).endsWith("fps"));
    }

    void rate_row_follows_the_chosen_format()
    {
        // Before a choice is made, neither rate row is shown.
        QVERIFY(!visible(fc_->srlabel) && !visible(fc_->fpslabel));
        choose_format(".mp3");
        QVERIFY(visible(fc_->srlabel) && visible(fc_->srmenu) && !visible(fc_->fpsmenu));
        choose_format(".mkv");
        QVERIFY(visible(fc_->fpslabel) && visible(fc_->fpsmenu) && !visible(fc_->srmenu));
        // Typed, not chosen: the row stays.
        fc_->format_menu->setCurrentText(".mp3");
        QVERIFY(visible(fc_->fpsmenu));
        // The output names the format chosen last, not the ".mp3" set as text afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(fc_->output->toPlainText().contains("format = '.mkv'\n"), 5000);
    }

    void typed_format_is_used_as_typed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("start of an entry") << ".m";
        QTest::newRow("not in the list") << ".mp5";
        QTest::newRow("other case") << ".MP3";
        // Qt itself takes Enter or leaving the box on an entry's text for a choice.
        QTest::newRow("an entry's text") << ".mkv";
    }

    void typed_format_is_used_as_typed()
    {
        QFETCH(QString, typed);
        fc_->format_menu->setFocus();
        fc_->format_menu->lineEdit()->clear();
        QTest::keyClicks(fc_->format_menu, typed);
        QCOMPARE(fc_->format_menu->currentText(), typed);
        // Enter, and then leaving the box below, are the moments when an editable box may swap
        // typed text for a list entry: ".m" could be completed, and ".MP3" could match ".mp3" in
        // another case.
        QTest::keyClick(fc_->format_menu, Qt::Key_Return);
        QCOMPARE(fc_->format_menu->currentText(), typed);
        fc_->file_entry->setFocus();
        QCOMPARE(fc_->format_menu->currentText(), typed);
        // Typing is no choice from the list: once a later line is in, no choice is before it.
        tessel::print_line("typed");
        QTRY_VERIFY_WITH_TIMEOUT(fc_->output->toPlainText().contains("typed"), 5000);
        // For the ".mkv" row this means that Qt's own signal for an entry's text must not be taken
        // as a choice.
        QVERIFY(!fc_->output->toPlainText().contains("format = "));
        QVERIFY(!visible(fc_->srlabel) && !visible(fc_->fpslabel));
    }

    void arrow_keys_choose_from_the_list()
    {
        fc_->format_menu->setFocus();
        // With nothing chosen yet, Down lands on the first entry. Unlike typing, this counts as a
        // choice, so the format is printed and its rate row appears.
        QTest::keyClick(fc_->format_menu, Qt::Key_Down);
        QCOMPARE(fc_->format_menu->currentText(), QString(".mp3"));
        QTRY_VERIFY_WITH_TIMEOUT(fc_->output->toPlainText().contains("format = '.mp3'\n"), 5000);
        QVERIFY(visible(fc_->srlabel));
    }

    void cancelled_choosers_empty_their_fields()
    {
        fc_->file_entry->setText("/x.mp4");
        fc_->path_entry->setText("/out");
        // Empty text is the answer of a cancelled chooser, and it replaces what the fields held.
        tessel::set_path_chooser([](const tessel::PathRequest &) { return QString(); });
        fc_->select_file();
        fc_->select_folder();
        QVERIFY(fc_->file_entry->text().isEmpty());
        QVERIFY(fc_->path_entry->text().isEmpty());
    }

    void choosers_open_at_the_chosen_files_folder()
    {
        const QTemporaryDir media;
        const QString folder = media.path();
        // The file does not exist, only its folder does, and that is enough to open the choosers
        // there.
        fc_->file_entry->setText(media.filePath("clip.webm"));
        QList<tessel::PathRequest> asked;
        tessel::set_path_chooser([&asked](const tessel::PathRequest &request) {
            asked << request;
            return QString();
        });
        // The folder is asked for first because the chooser's empty answer clears the field it was
        // asked for. The other way round, the file field would already be empty and could not give
        // a starting folder.
        fc_->select_folder();
        fc_->select_file();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0].start_folder, folder);
        QCOMPARE(asked[1].start_folder, folder);
        QVERIFY(asked[1].filter.contains("*.mp4") && asked[1].filter.contains("*.flac"));
        QVERIFY(!asked[0].title.isEmpty() && !asked[1].title.isEmpty());
    }

    void no_file_chosen()
    {
        // A run that starts clears the output, so text that survives shows that the click was
        // turned away before that point.
        fc_->output->setPlainText("kept");
        fc_->convert_click();
        QCOMPARE(shown_, QStringList{"Please select file to convert."});
        QCOMPARE(fc_->output->toPlainText(), QString("kept"));
        QVERIFY(fc_->btn_convert->isEnabled());
    }

    void real_conversions_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mp3 at 22050 Hz") << ".mp3"
                                         << "22050 Hz"
                                         << "a"
                                         << "codec_name,sample_rate"
                                         << "mp3\n22050";
        // ffprobe gives a frame rate as a fraction, so 15 fps reads "15/1".
        QTest::newRow("mkv at 15 fps") << ".mkv"
                                       << "15fps"
                                       << "v"
                                       << "codec_name,r_frame_rate"
                                       << "h264\n15/1";
    }

    void a_finished_conversion_reads_100_percent()
    {
        // ffmpeg's last time for a video-only file stops short of its duration (2.88 of 3 s).
        const QString source = dir_.filePath("video.only.mp4");
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=duration=3:size=160x120:rate=25", "-c:v",
                                             "libx264", "-y", source}) == 0);
        fc_->file_entry->setText(source);
        choose_format(".mkv");
        fc_->convert_click();
        // The closing text and the button are waited for one after the other, as the button may
        // come back a little later than "done!".
        QTRY_VERIFY_WITH_TIMEOUT(fc_->output->toPlainText().endsWith("done!\n\n"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(fc_->btn_convert->isEnabled(), 5000);
        // The bar counts in thousandths. By ffmpeg's last time alone it would stop at 960, so the
        // full value has to be set when the conversion ends.
        QCOMPARE(fc_->progress->value(), 1000);
        QCOMPARE(fc_->progress->format(), QString("100%"));
    }

    void real_conversions()
    {
        QFETCH(QString, format);
        QFETCH(QString, rate);
        QFETCH(QString, kind);
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        // Leaves a line behind that the new run must clear, even if it has not reached the output
        // area when the button is clicked.
        tessel::print_line("from an earlier run");
        fc_->file_entry->setText(dir_.filePath("clip.source.mp4"));
        choose_format(format);
        (kind == "a" ? fc_->srmenu : fc_->fpsmenu)->setCurrentText(rate);
        fc_->convert_click();

        QTRY_VERIFY_WITH_TIMEOUT(fc_->output->toPlainText().endsWith("done!\n\n"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(fc_->btn_convert->isEnabled(), 5000);
        QCOMPARE(fc_->progress->value(), 1000);
        QVERIFY2(fc_->progress->format().startsWith("100%"), qPrintable(fc_->progress->format()));
        QVERIFY(!fc_->output->toPlainText().contains("from an earlier run"));
        // The folder field is empty, so the result lies beside the source, under a name such as
        // "clip.source-tessel.mp3".
        const QString converted = dir_.filePath("clip.source-tessel" + format);
        // The file itself is asked for its codec and rate, so an option that ffmpeg never received
        // would show here even though the page reads "done!".
        QCOMPARE(probe(converted, kind, entry), expected);
    }

    void failed_conversion_shows_under_the_output()
    {
        const QString input = dir_.filePath("not-media.mp4");
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no video");
        // Closing writes the buffered text to disk before ffmpeg opens the file.
        file.close();
        fc_->file_entry->setText(input);
        choose_format(".mp3");
        fc_->convert_click();

        QTRY_VERIFY_WITH_TIMEOUT(fc_->btn_convert->isEnabled(), 60000);
        // No wait is needed here: the button is enabled only after "done!" is in the output. That
        // text marks the end of the run, not its success, which the progress bar tells.
        QVERIFY(fc_->output->toPlainText().endsWith("done!\n\n"));
        QCOMPARE(fc_->progress->format(), QString("Failed (exit status 1)"));
    }

    void closing_ends_ffmpeg_and_removes_its_output()
    {
        // A video that takes ffmpeg seconds to convert.
        const QString input = dir_.filePath("long.avi");
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=duration=60:size=320x240:rate=25", "-c:v",
                                             "mjpeg", "-y", input}) == 0);
        const QString output = dir_.filePath("long-tessel.webm");
        fc_->file_entry->setText(input);
        choose_format(".webm");
        fc_->convert_click();
        // Waits until ffmpeg has written something, so that there is an incomplete file to remove
        // and a running process to end.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(output).size() > 0, 30000);
        QList<qint64> ffmpegs;
        for (const qint64 pid : processes::children_of(getpid()))
            ffmpegs << pid;
        // The ffmpeg runs that made the sources have finished, so the only child left is the
        // conversion. This check also guards the use of ffmpegs[0] below.
        QCOMPARE(ffmpegs.size(), 1);

        // What the closing window prints goes to the terminal.
        QTemporaryFile terminal;
        QVERIFY(terminal.open());
        // The real standard output is kept under a second descriptor, because pointing
        // STDOUT_FILENO at the temporary file would otherwise lose it.
        const int saved_stdout = ::dup(STDOUT_FILENO);
        ::dup2(terminal.handle(), STDOUT_FILENO);
        QElapsedTimer closing;
        closing.start();
        // Destroying the converter is what closing the window comes down to here: it has to end
        // ffmpeg, delete the unfinished file and print the notice before it returns.
        fc_.reset();
        // The time is kept and standard output put back before the first check, since a failing
        // check leaves the function at once and its report would end up in the temporary file.
        const qint64 took = closing.elapsed();
        ::dup2(saved_stdout, STDOUT_FILENO);
        ::close(saved_stdout);

        QVERIFY2(took < 3000, qPrintable(QString::number(took)));
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(ffmpegs[0]), 2000);
        QVERIFY(!QFile::exists(output));
        // The whole content is compared, so closing may print nothing besides this one line.
        QCOMPARE(read_all(terminal.fileName()),
                 "removed the incomplete output '" + output.toUtf8() + "'\n");
    }

    void convert_comes_back_only_after_done()
    {
        // A stand-in ffmpeg that floods the output area, then fails.
        QTemporaryDir tools;
        const QString ffmpeg = tools.filePath("ffmpeg");
        QFile script(ffmpeg);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // With 200000 lines printed in a burst, text can still be on its way to the output area
        // when the process has ended. Enabling the button on the process's end alone would then
        // come too early.
        script.write("#!/bin/sh\nseq 1 200000\nexit 3\n");
        // The script is closed before it is run because Linux refuses to execute a file that is
        // still open for writing.
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
        // This setting is shared by all tests, so the real ffmpeg is put back below, before the
        // last two checks.
        tessel::settings::find_ffmpeg(ffmpeg);
        fc_->file_entry->setText(dir_.filePath("clip.source.mp4"));
        choose_format(".mp3");
        bool done_before_enabled = true;
        fc_->convert_click();
        QVERIFY(QTest::qWaitFor(
            [&] {
                if (fc_->btn_convert->isEnabled()) {
                    // The text is looked at in the same step that first sees the button enabled.
                    // Looking after the wait would give late lines time to arrive and hide a wrong
                    // order.
                    done_before_enabled = fc_->output->toPlainText().endsWith("done!\n\n");
                    return true;
                }
                return false;
            },
            60000));
        tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
        QVERIFY(done_before_enabled);
        // The status is the script's own exit code, passed through unchanged.
        QCOMPARE(fc_->progress->format(), QString("Failed (exit status 3)"));
    }
};

// Widgets need a full QApplication, which this macro sets up and the GUI-less one does not.
QTEST_MAIN(TestConverter)
#include "tst_converter.moc"
