/*
 * Drives the settings tab as a user would: the tests set its widgets, click "Save" and then
 * compare three places, namely the settings in memory, the JSON file on disk and the message
 * shown. Before each test, init points the home folder at a new temporary one, loads the settings
 * and builds the tab; cleanup takes it down again. Messages go to a handler that records them in
 * shown_ and opens no box. To see how the tab reads a stored value, tests write a settings file
 * and rebuild the tab from it. Some tests need git, yt-dlp or the right to mount file systems.
 */
#include "dialogs.h"
#include "files.h"
#include "home.h"
#include "mounts.h"
#include "settings.h"
#include "settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// One message the code under test wanted to show, kept so that a test can check its kind and
// wording.
struct Shown
{
    tessel::MessageKind kind;
    QString text;
};

// Writes `path` until the file system has no room left.
void fill_up(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    const QByteArray chunk(64 * 1024, 'x');
    // A write that stores only part of a chunk still returns more than 0, so the loop goes on
    // until nothing more fits. Use it only on a small file system made for the test, or it fills
    // the disk.
    while (::write(fd, chunk.constData(), chunk.size()) > 0) {
    }
    ::close(fd);
}

} // namespace

class TestSettingsPanel : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home_;
    // Holds the page that frame_ builds, so it must be there before frame_ is made. Being declared
    // earlier, it is also destroyed after frame_.
    std::unique_ptr<QTabWidget> nb_;
    std::unique_ptr<tessel::SettingsFrame> frame_;
    // Filled by the handler set in init, oldest first. It is emptied for each test and each table
    // row, but not by reopen_with_member.
    QList<Shown> shown_;

    // False when the tab has no "Save" button to press.
    [[nodiscard]] bool press_save()
    {
        // The button is found by its text, so renaming it makes every saving test fail here. The
        // click is handled before mouseClick returns, which lets callers check the outcome at
        // once. True means only that the button was pressed; whether the save worked shows in
        // shown_ and in the file.
        for (auto *button : nb_->widget(0)->findChildren<QPushButton *>()) {
            if (button->text() == "Save") {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        return false;
    }

    // Writes a settings file with `key` set to the JSON `value` (none when empty), then
    // loads it and builds the tab again, as a start would.
    [[nodiscard]] bool reopen_with_member(const QByteArray &key, const QByteArray &value)
    {
        // Opening for writing empties the file, so the new one holds this member alone: key
        // quality with value "720p" in its JSON quotes gives {"quality": "720p"}. Whatever an
        // earlier save stored is gone.
        QFile file(tessel::settings::conf_file());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(value.isEmpty() ? QByteArray("{}") : "{\"" + key + "\": " + value + "}") < 0)
            return false;
        // Closing flushes the bytes, which load then reads back from disk.
        file.close();
        tessel::settings::load();
        // The old frame goes before the tab widget it was built on is replaced. The new one comes
        // after load, because it fills its fields from the settings in memory.
        frame_.reset();
        nb_ = std::make_unique<QTabWidget>();
        frame_ = std::make_unique<tessel::SettingsFrame>(nb_.get());
        return true;
    }

private slots:
    void shows_the_version_and_the_commit_built_from()
    {
        QProcess git;
        // Asks git for the commit of the checkout that holds the fixtures, cut to 12 characters
        // like the label. The test therefore needs git and a checkout, and a build made from that
        // same commit.
        git.start("git", {"-C", TESSEL_FIXTURES, "rev-parse", "--short=12", "HEAD"});
        QVERIFY(git.waitForFinished(10000) && git.exitCode() == 0);
        const QString commit = QString::fromUtf8(git.readAllStandardOutput()).trimmed();
        QStringList texts;
        for (const QLabel *label : nb_->widget(0)->findChildren<QLabel *>())
            texts << label->text();
        const QString version = "tessel " TESSEL_PROJECT_VERSION " (" + commit;
        // The label ends in ", changed)" in place of ")" when the build had local changes, so
        // either form is right.
        QVERIFY2(texts.contains(version + ")") || texts.contains(version + ", changed)"),
                 qPrintable(texts.join('\n')));
    }

    // Qt Test runs this before every test function and every table row, so no test sees what
    // another saved. The home folder has to be switched before load, since the settings file is
    // looked up beneath it. The handler is set last, so messages from the setup are not recorded.
    void init()
    {
        home_ = std::make_unique<QTemporaryDir>();
        home::use(home_->path());
        tessel::settings::load();
        nb_ = std::make_unique<QTabWidget>();
        frame_ = std::make_unique<tessel::SettingsFrame>(nb_.get());
        shown_.clear();
        tessel::set_message_handler([this](tessel::MessageKind kind, const QString &text) {
            shown_.append({kind, text});
        });
    }

    void cleanup()
    {
        // The handler holds a pointer to this object, so it is taken out before the widgets are
        // torn down.
        tessel::set_message_handler({});
        frame_.reset();
        nb_.reset();
    }

    void page_is_the_setting_tab()
    {
        QCOMPARE(nb_->count(), 1);
        QCOMPARE(nb_->tabText(0), QString("Setting"));
        QVERIFY(frame_->proxy_entry->text().isEmpty());
    }

    void save_stores_the_proxy_as_typed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty field clears the stored proxy") << ""
                                                             << "";
        // Nothing is trimmed: the two leading blanks and the trailing one must reach the file.
        QTest::newRow("spaces kept") << "  http://u:p@h:8080 "
                                     << "  http://u:p@h:8080 ";
    }

    void save_stores_the_proxy_as_typed()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        frame_->proxy_entry->setText(typed);
        QVERIFY(press_save());

        // The value is checked in memory first and then in a fresh reading of the file, because a
        // save could get one right and not the other.
        QCOMPARE(tessel::settings::conf_text("proxy"), stored);
        const auto written = tessel::read_conf(tessel::settings::conf_file());
        QVERIFY2(written, qPrintable(written.reason()));
        QCOMPARE(QString::fromStdString((*written)["proxy"].get<std::string>()), stored);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, tessel::MessageKind::info);
        QCOMPARE(shown_[0].text, "Save settings successfully!\n" + tessel::settings::conf_file());
        // Makes sure the test wrote below its temporary home and not into the real settings of
        // whoever runs it.
        QVERIFY(tessel::settings::conf_file().startsWith(home_->path()));
    }

    void simultaneous_downloads_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the member's JSON value; empty: no member
        QTest::addColumn<int>("shown");
        QTest::newRow("absent") << QByteArray() << 4;
        QTest::newRow("stored") << QByteArray("7") << 7;
        // A whole number out of range is moved to the nearest end: 0 becomes 1, and 100000 becomes
        // 100.
        QTest::newRow("zero") << QByteArray("0") << 1;
        QTest::newRow("too many") << QByteArray("100000") << 100;
        // A value of the wrong type is not converted. The text "8" and the fraction 2.5 both give
        // the default 4, not 8, 2 or 3.
        QTest::newRow("text") << QByteArray("\"8\"") << 4;
        QTest::newRow("fraction") << QByteArray("2.5") << 4;
    }

    void simultaneous_downloads()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, shown);
        QVERIFY(reopen_with_member("simultaneous_downloads", stored));
        // The tab and the setting the downloads use must agree on the corrected number, or the
        // user would see one limit and get another.
        QCOMPARE(frame_->downloads_entry->value(), shown);
        QCOMPARE(tessel::settings::simultaneous_downloads(), shown);

        frame_->downloads_entry->setValue(12);
        QVERIFY(press_save());
        QCOMPARE(tessel::settings::simultaneous_downloads(), 12);
        // The number is written as a JSON integer, without quotes, as the "text" row shows that a
        // quoted one would not be read back.
        QVERIFY(read_all(tessel::settings::conf_file()).contains("\"simultaneous_downloads\": 12"));
    }

    void keep_engine_ready_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the member's JSON value; empty: no member
        QTest::addColumn<bool>("kept");
        QTest::newRow("absent") << QByteArray() << true;
        QTest::newRow("off") << QByteArray("false") << false;
        QTest::newRow("on") << QByteArray("true") << true;
        // The text "false" is not the JSON value false, so it counts as absent and the default,
        // true, holds.
        QTest::newRow("text") << QByteArray("\"false\"") << true;
    }

    void keep_engine_ready()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, kept);
        QVERIFY(reopen_with_member("keep_engine_ready", stored));
        QCOMPARE(tessel::settings::keep_engine_ready(), kept);
        // Saving the tab keeps what the file said.
        QVERIFY(press_save());
        // The member must appear after saving only when it was there before. An absent one is not
        // written out with its default.
        QCOMPARE(read_all(tessel::settings::conf_file()).contains("keep_engine_ready"),
                 !stored.isEmpty());
    }

    void quality_data()
    {
        QTest::addColumn<QByteArray>("stored"); // the member's JSON value; empty: no member
        QTest::addColumn<QString>("shown");
        QTest::newRow("absent") << QByteArray() << "Best";
        QTest::newRow("stored") << QByteArray("\"720p\"") << "720p";
        QTest::newRow("audio only") << QByteArray("\"Audio only\"") << "Audio only";
        QTest::newRow("unknown") << QByteArray("\"4K\"") << "Best";
        // Names are matched exactly, capitals included, so "720P" is as unknown as "4K" and falls
        // back to "Best".
        QTest::newRow("other case") << QByteArray("\"720P\"") << "Best";
        QTest::newRow("number") << QByteArray("720") << "Best";
    }

    void quality()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, shown);
        QVERIFY(reopen_with_member("quality", stored));
        QCOMPARE(frame_->quality_entry->currentText(), shown);
        // The setting is mapped back to its label, which shows that the tab and the stored quality
        // fell back in the same way.
        QCOMPARE(tessel::quality_choice(tessel::settings::quality()).label, shown);
        // An unknown stored name must not be added to the list as a sixth choice.
        QCOMPARE(frame_->quality_entry->count(), 5);

        frame_->quality_entry->setCurrentText("Audio only");
        QVERIFY(press_save());
        QCOMPARE(tessel::settings::quality(), tessel::Quality::audio_only);
        // The file stores the label seen in the list, so changing a label would make values
        // already stored under it unknown.
        QVERIFY(read_all(tessel::settings::conf_file()).contains("\"quality\": \"Audio only\""));
    }

    void whole_playlist_or_only_the_video()
    {
        QCOMPARE(frame_->playlist_entry->currentText(), QString("Whole playlist"));
        frame_->playlist_entry->setCurrentText("Only the video");
        QVERIFY(press_save());
        QVERIFY(tessel::settings::download_settings().only_the_video);
        QVERIFY(read_all(tessel::settings::conf_file()).contains("\"only_the_video\": true"));
        // Rebuilding the tab shows that the stored flag is read back into the list, not only
        // written from it.
        QVERIFY(reopen_with_member("only_the_video", "true"));
        QCOMPARE(frame_->playlist_entry->currentText(), QString("Only the video"));
        // The whole playlist, as the engine takes it anyway, leaves nothing in the file.
        frame_->playlist_entry->setCurrentText("Whole playlist");
        QVERIFY(press_save());
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("only_the_video"));
        // Text where true or false belongs is ignored, so the default choice comes back.
        QVERIFY(reopen_with_member("only_the_video", "\"yes\""));
        QCOMPARE(frame_->playlist_entry->currentText(), QString("Whole playlist"));
    }

    void speed_limit()
    {
        QVERIFY(reopen_with_member("speed_limit", "\"2M\""));
        QCOMPARE(frame_->speed_limit_entry->text(), QString("2M"));
        // The field keeps the text "2M", while the downloads get it in bytes: 2 * 1048576 =
        // 2097152.
        QCOMPARE(tessel::settings::download_settings().speed_limit, qint64(2097152));

        // A limit that does not read as one saves nothing, the proxy beside it neither.
        const QByteArray before = read_all(tessel::settings::conf_file());
        // A valid change next to a bad one. If the save stored field by field, the proxy would
        // reach the file and the comparison of its bytes below would fail.
        frame_->proxy_entry->setText("socks5://h:1");
        frame_->speed_limit_entry->setText("fast");
        QVERIFY(press_save());
        // Reopening shows no message, so the refusal is the first and only one.
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, tessel::MessageKind::error);
        QVERIFY(shown_[0].text.startsWith("Speed limit: "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);

        // Empty: no limit, and nothing of it in the file.
        frame_->speed_limit_entry->setText("");
        QVERIFY(press_save());
        QCOMPARE(tessel::settings::download_settings().speed_limit, std::nullopt);
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("speed_limit"));
        frame_->speed_limit_entry->setText("500K");
        QVERIFY(press_save());
        // The limit is stored as typed, not as 512000, so the field shows the user's own wording
        // next time.
        QVERIFY(read_all(tessel::settings::conf_file()).contains("\"speed_limit\": \"500K\""));
    }

    void subtitles()
    {
        frame_->subtitles_entry->setText("en, fr");
        frame_->embed_subtitles_box->setChecked(true);
        QVERIFY(press_save());
        const tessel::DownloadSettings saved = tessel::settings::download_settings();
        // One text has two forms: the downloads get the parsed list, while the file keeps "en, fr"
        // as typed.
        QCOMPARE(saved.subtitle_languages, (QStringList{"en", "fr"}));
        QVERIFY(saved.embed_subtitles && !saved.auto_subtitles);
        const QByteArray file = read_all(tessel::settings::conf_file());
        // A box left unchecked writes no member at all, rather than one that says false.
        QVERIFY(file.contains("\"subtitles\": \"en, fr\"") &&
                file.contains("\"embed_subtitles\": true") && !file.contains("auto_subtitles"));

        // Built again from the file, the tab shows what was saved.
        QVERIFY(reopen_with_member("subtitles", "\"all\""));
        QCOMPARE(frame_->subtitles_entry->text(), QString("all"));

        frame_->subtitles_entry->setText("en fr");
        const QByteArray before = read_all(tessel::settings::conf_file());
        QVERIFY(press_save());
        // The first message is the success of the save above; the refusal is the second.
        QCOMPARE(shown_.size(), 2);
        QVERIFY(shown_.last().text.startsWith("Subtitles: "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);
    }

    void what_goes_into_the_video()
    {
        frame_->embed_metadata_box->setChecked(true);
        frame_->embed_chapters_box->setChecked(true);
        QVERIFY(press_save());
        const tessel::DownloadSettings saved = tessel::settings::download_settings();
        QVERIFY(saved.embed_metadata && saved.embed_chapters && !saved.embed_thumbnail);
        const QByteArray file = read_all(tessel::settings::conf_file());
        // Checked boxes are stored as true, and the unchecked one leaves no trace in the file.
        QVERIFY(file.contains("\"embed_metadata\": true") &&
                file.contains("\"embed_chapters\": true") && !file.contains("embed_thumbnail"));
        // The new file holds only the thumbnail member, so the metadata box, saved as checked a
        // moment ago, must come up unchecked.
        QVERIFY(reopen_with_member("embed_thumbnail", "true"));
        QVERIFY(frame_->embed_thumbnail_box->isChecked() &&
                !frame_->embed_metadata_box->isChecked());
    }

    void live_streams()
    {
        frame_->wait_for_stream_box->setChecked(true);
        QVERIFY(press_save());
        const tessel::DownloadSettings saved = tessel::settings::download_settings();
        // The two boxes are independent: waiting for a stream does not switch on recording from
        // its start, and below the reverse holds.
        QVERIFY(saved.wait_for_stream && !saved.live_from_start);
        const QByteArray file = read_all(tessel::settings::conf_file());
        QVERIFY(file.contains("\"wait_for_stream\": true") && !file.contains("live_from_start"));
        QVERIFY(reopen_with_member("live_from_start", "true"));
        QVERIFY(frame_->live_from_start_box->isChecked() &&
                !frame_->wait_for_stream_box->isChecked());
    }

    // Marked or cut out, of the categories and from the server written; kept, nothing in the
    // file but what was written.
    void sponsor_segments()
    {
        // With the segments kept, the categories have no use and their field is disabled. Choosing
        // an action enables it at once, before any save.
        QVERIFY(!frame_->sponsor_categories_entry->isEnabled());
        frame_->sponsor_action_entry->setCurrentText("Remove");
        QVERIFY(frame_->sponsor_categories_entry->isEnabled());
        frame_->sponsor_categories_entry->setText("sponsor, intro");
        frame_->sponsor_server_entry->setText("http://127.0.0.1:8080");
        QVERIFY(press_save());
        // Reads back what a download would get: the action as an enum, the categories as a list
        // and the server as an address.
        const tessel::SponsorSegments saved =
            tessel::settings::download_settings().sponsor_segments;
        QCOMPARE(saved.action, tessel::SponsorAction::remove);
        QCOMPARE(saved.categories, (QStringList{"sponsor", "intro"}));
        QCOMPARE(saved.server, QString("http://127.0.0.1:8080"));
        const QByteArray file = read_all(tessel::settings::conf_file());
        QVERIFY(file.contains("\"sponsorblock\": \"remove\"") &&
                file.contains("\"sponsorblock_categories\": \"sponsor, intro\""));
        // The file now has the action but no categories. The field must still be enabled, since
        // that depends on the action alone.
        QVERIFY(reopen_with_member("sponsorblock", "\"mark\""));
        QCOMPARE(frame_->sponsor_action_entry->currentText(), QString("Mark as chapters"));
        QVERIFY(frame_->sponsor_categories_entry->isEnabled());

        // A place in the video cannot be cut out: nothing is saved, and the box says why.
        const QByteArray before = read_all(tessel::settings::conf_file());
        frame_->sponsor_action_entry->setCurrentText("Remove");
        frame_->sponsor_categories_entry->setText("poi_highlight");
        QVERIFY(press_save());
        QCOMPARE(shown_.last().kind, tessel::MessageKind::error);
        QVERIFY(shown_.last().text.startsWith("SponsorBlock: poi_highlight "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);
        // Keep and an empty category field leave the server as the only thing that can be refused.
        frame_->sponsor_action_entry->setCurrentText("Keep");
        frame_->sponsor_categories_entry->clear();
        // A server that is no web address is refused while SponsorBlock is off too.
        frame_->sponsor_server_entry->setText("sponsor.example");
        QVERIFY(press_save());
        QVERIFY(shown_.last().text.startsWith("SponsorBlock server: "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);
        frame_->sponsor_server_entry->clear();
        QVERIFY(press_save());
        // This part of a name also covers "sponsorblock_categories", so with everything back at
        // its default neither member may remain.
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("sponsorblock"));
        QCOMPARE(tessel::settings::download_settings().sponsor_segments.action,
                 tessel::SponsorAction::off);
    }

    void file_names()
    {
        // The empty field shows the engine's own template as a hint, and the preview below it is
        // made for that same template.
        QCOMPARE(frame_->output_template_entry->placeholderText(),
                 QString("%(title).180B [%(id)s].%(ext)s"));
        QCOMPARE(frame_->file_name_preview->text(),
                 QString("Preview: A sample video [a1b2c3].mp4"));
        frame_->output_template_entry->setText("%(uploader)s/%(title)s.%(ext)s");
        // The preview follows the typing; nothing has been saved yet.
        QCOMPARE(frame_->file_name_preview->text(), QString("Preview: Someone/A sample video.mp4"));
        QVERIFY(press_save());
        QCOMPARE(tessel::settings::download_settings().output_template,
                 QString("%(uploader)s/%(title)s.%(ext)s"));

        // One that leaves the save folder says so as it is typed, and saves nothing.
        const QByteArray before = read_all(tessel::settings::conf_file());
        frame_->output_template_entry->setText("../%(title)s.%(ext)s");
        QVERIFY(frame_->file_name_preview->text().startsWith("File names: "));
        QVERIFY(press_save());
        QVERIFY(shown_.last().text.startsWith("File names: "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);

        // One written into the file by hand is not used.
        QVERIFY(reopen_with_member("output_template", "\"/etc/%(title)s\""));
        // The field still shows the bad template so that the user can correct it, but the download
        // settings give an empty one, which leaves the naming to the engine.
        QCOMPARE(frame_->output_template_entry->text(), QString("/etc/%(title)s"));
        QCOMPARE(tessel::settings::download_settings().output_template, QString());
        frame_->output_template_entry->clear();
        QVERIFY(press_save());
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("output_template"));
    }

    // Once typing pauses, the engine names the sample as it names a video, where tessel's own
    // reading of the template falls short.
    void the_engine_names_the_sample()
    {
        // Takes yt-dlp from the search path. Without it the next check fails, as the engine's own
        // answer cannot be tested.
        tessel::settings::set_engine(QStandardPaths::findExecutable("yt-dlp"));
        QVERIFY(!tessel::settings::engine().isEmpty());
        // Characters 2 up to but not including 8 of "A sample video" are "sample".
        frame_->output_template_entry->setText("%(title.2:8)s.%(ext)s");
        // The engine runs as a process of its own after a pause in typing, so the preview changes
        // some time later. The check is repeated for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(frame_->file_name_preview->text(), QString("Preview: sample.mp4"),
                                  20000);

        // A field the sample has, sliced, and a replacement that climbs out.
        const QByteArray before = read_all(tessel::settings::conf_file());
        // The id a1b2c3 has a first character, so the engine puts ".." in place of the field and
        // the name becomes ../OUT.mp4.
        frame_->output_template_entry->setText("%(id.0:1&..|x)s/OUT.%(ext)s");
        // The preview made at once does not follow the slice and takes the default "x". It looks
        // harmless until the engine answers, which is why the test waits for the second text.
        QCOMPARE(frame_->file_name_preview->text(), QString("Preview: x/OUT.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(frame_->file_name_preview->text().contains(
                                     "a sample video would be written as ../OUT.mp4"),
                                 20000);
        // Saving must go by the engine's answer, since the template passed the first reading.
        QVERIFY(press_save());
        QVERIFY(shown_.last().text.startsWith("File names: "));
        QCOMPARE(read_all(tessel::settings::conf_file()), before);
    }

    void cookies_from_a_file_or_a_browser()
    {
        QTemporaryDir folder;
        QVERIFY(write_all(folder.filePath("cookies.txt"),
                          "# Netscape HTTP Cookie File\na.com\tFALSE\t/\tFALSE\t0\tsid\tx\n"));
        // A file with the right header but not a single cookie, for the refusals further down.
        QVERIFY(write_all(folder.filePath("empty.txt"), "# Netscape HTTP Cookie File\n"));
        QCOMPARE(frame_->cookies_source_entry->currentText(), QString("None"));
        QVERIFY(!frame_->cookies_path_entry->isEnabled());

        // The chooser opens where the file is, and its choice fills the field.
        QList<tessel::PathRequest> asked;
        tessel::set_path_chooser([&](const tessel::PathRequest &request) {
            asked << request;
            return folder.filePath("cookies.txt");
        });
        frame_->cookies_source_entry->setCurrentIndex(1);
        // Setting the index from code does not emit activated, which Qt sends only for a user's
        // choice. The test sends it itself so that the tab reacts as it would to a click.
        emit frame_->cookies_source_entry->activated(1);
        QVERIFY(frame_->cookies_path_entry->isEnabled());
        QTest::mouseClick(frame_->cookies_choose_btn, Qt::LeftButton);
        tessel::set_path_chooser({});
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].kind, tessel::PathKind::file);
        QCOMPARE(frame_->cookies_path_entry->text(), folder.filePath("cookies.txt"));
        QVERIFY(press_save());
        QCOMPARE(tessel::settings::download_settings().cookies_file,
                 folder.filePath("cookies.txt"));

        // A browser with a profile folder; the file is forgotten.
        const int firefox = frame_->cookies_source_entry->findText("From Firefox");
        // findText gives -1 when the entry is missing. Anything above 1 also places the browsers
        // after "None" and the file.
        QVERIFY(firefox > 1);
        frame_->cookies_source_entry->setCurrentIndex(firefox);
        emit frame_->cookies_source_entry->activated(firefox);
        // The same field serves for a file and for a profile folder, so changing the source has to
        // empty it. Otherwise the path of the file would be taken for a profile.
        QVERIFY(frame_->cookies_path_entry->text().isEmpty());
        frame_->cookies_path_entry->setText(folder.path());
        QVERIFY(press_save());
        tessel::DownloadSettings saved = tessel::settings::download_settings();
        QVERIFY(saved.cookies_file.isEmpty());
        QCOMPARE(saved.cookies_browser, QString("firefox"));
        QCOMPARE(saved.cookies_profile, folder.path());
        // Only one source may remain in the file, so the path saved before has to go when a
        // browser is chosen.
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("cookies_file"));

        // Built again from the file, the tab shows what was saved.
        QVERIFY(reopen_with_member("cookies_browser", "\"chrome\""));
        QCOMPARE(frame_->cookies_source_entry->currentText(), QString("From Chrome"));
        QVERIFY(frame_->cookies_path_entry->text().isEmpty());

        // What the engine could not read saves nothing.
        const QByteArray before = read_all(tessel::settings::conf_file());
        // In turn: no file chosen, a file that does not exist, a file without cookies, a profile
        // folder that does not exist, and the bare name of a profile where a folder is needed.
        for (const auto &[source, path] : {std::pair{1, QString()},
                                           {1, folder.filePath("gone.txt")},
                                           {1, folder.filePath("empty.txt")},
                                           {firefox, folder.filePath("no profile")},
                                           {firefox, QString("default-release")}}) {
            // No activated signal is sent here, so the field is not emptied by it; each case sets
            // the path itself, even the empty one.
            frame_->cookies_source_entry->setCurrentIndex(source);
            frame_->cookies_path_entry->setText(path);
            QVERIFY(press_save());
            // The reason names the user's own path as the system writes it.
            QVERIFY2(shown_.last().kind == tessel::MessageKind::error &&
                         shown_.last().text.startsWith("Cookies: ") &&
                         (path.isEmpty() || shown_.last().text.contains('"' + path + '"')),
                     qPrintable(shown_.last().text));
            // Checked after each refusal, so a case that changes the file is caught at once and
            // not hidden by the next.
            QCOMPARE(read_all(tessel::settings::conf_file()), before);
        }

        // None clears every trace.
        frame_->cookies_source_entry->setCurrentIndex(0);
        QVERIFY(press_save());
        // Part of a name is enough here: it covers the file, the browser and the profile members
        // together.
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("cookies"));
    }

    void failed_save_shows_the_reason()
    {
        // A folder in the place of the settings file makes every attempt to write it fail. mkdir
        // creates no parent folders, so the folder above must exist by now.
        QVERIFY(QDir(tessel::settings::app_dir()).mkdir("settings.json"));
        frame_->proxy_entry->setText("socks5://h:1");
        QVERIFY(press_save());

        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, tessel::MessageKind::error);
        QVERIFY(shown_[0].text.contains(tessel::settings::conf_file()));
        // The typed value stays in memory although the file could not be written, and the field
        // stays usable, so the user can try again.
        QCOMPARE(tessel::settings::conf_text("proxy"), QString("socks5://h:1"));
        QVERIFY(frame_->proxy_entry->isEnabled());
    }

    void save_writes_every_member()
    {
        QFile file(tessel::settings::conf_file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One known member that the tab has no field for here, and one that stands for anything
        // unknown. Both must survive a save.
        file.write("{\"saveto\": \"/v\", \"extra\": [1]}");
        file.close();
        // Only the settings are loaded again. The tab is still the one from init and shows the
        // defaults, which the save then adds.
        tessel::settings::load();
        QVERIFY(press_save());
        // The whole file is compared, byte for byte. Members already there keep their order and
        // come first, the new ones follow, and the indent is two blanks. Proxy, downloads and
        // quality are written even at their defaults; the other settings of the tab are left out.
        QCOMPARE(read_all(tessel::settings::conf_file()),
                 QByteArray("{\n  \"saveto\": \"/v\",\n  \"extra\": [\n    1\n  ],\n"
                            "  \"proxy\": \"\",\n  \"simultaneous_downloads\": 4,\n"
                            "  \"quality\": \"Best\"\n}"));
    }

    void failed_save_keeps_the_old_file_data()
    {
        QTest::addColumn<bool>("read_only");
        QTest::newRow("full file system") << false;
        QTest::newRow("read-only folder") << true;
    }

    // Saves once on a small file system, makes the next save fail, and requires the first file to
    // be intact. Then the cause is removed and the same tab must save again.
    void failed_save_keeps_the_old_file()
    {
        QFETCH(bool, read_only);
        const QString home = home_->path();
        // The mount hides what init put into the home folder, and 256 KiB is little enough to fill
        // quickly. Where mounting is not permitted the test is skipped, with the reason given.
        if (const auto refused = mount_tmpfs(home, 256 * 1024))
            QSKIP(qPrintable(*refused));
        // Loads again because the settings folder made before the mount is now hidden.
        tessel::settings::load();
        const QString file = tessel::settings::conf_file();
        const QString folder = tessel::settings::app_dir();
        frame_->proxy_entry->setText("socks5://old:1");
        QVERIFY(press_save());
        const QByteArray old_bytes = read_all(file);
        QVERIFY(old_bytes.contains("socks5://old:1"));

        if (read_only) {
            if (const auto refused = bind_read_only(folder)) {
                // QSKIP leaves the function at once, so the mount has to be undone before it.
                unmount(home);
                QSKIP(qPrintable(*refused));
            }
        } else {
            fill_up(home + "/filler");
        }
        // Drops the success message of the first save, so that the count below is of the failed
        // one alone.
        shown_.clear();
        frame_->proxy_entry->setText("socks5://new:2");
        QVERIFY(press_save());

        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, tessel::MessageKind::error);
        QVERIFY(shown_[0].text.contains(file));
        QCOMPARE(read_all(file), old_bytes);
        // Hidden files are listed too, so a half-written temporary file left beside the settings
        // would be noticed.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});

        // Once there is room again, the same window saves.
        if (read_only)
            unmount(folder);
        else
            QVERIFY(QFile::remove(home + "/filler"));
        shown_.clear();
        QVERIFY(press_save());
        // Unmounted before the last checks, because a failing QCOMPARE returns at once and would
        // leave the mount behind.
        unmount(home);
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0].kind, tessel::MessageKind::info);
    }
};

// Creates the QApplication that widgets need, unlike the appless main used where nothing is shown.
QTEST_MAIN(TestSettingsPanel)
#include "tst_settings_panel.moc"
