#include "converter_panel.h"
#include "dialogs.h"
#include "download_panel.h"
#include "downloader.h"
#include "files.h"
#include "format_dialog.h"
#include "history.h"
#include "home.h"
#include "local_http_server.h"
#include "main.h"
#include "paths.h"
#include "processes.h"
#include "programs.h"
#include "settings.h"
#include "settings_panel.h"
#include "shown_text.h"
#include "task_table.h"
#include "task_view.h"
#include "timing.h"
#include "tools_panel.h"
#include "worker.h"
#include "worker_protocol.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

// Another window is the active one, so the Download tab's notices come, into `notices`.
struct ActiveElsewhere
{
    ActiveElsewhere()
    {
        tessel::set_notice_handler([this](const QString &text) { notices << text; });
        other.show();
        other.activateWindow();
    }
    ~ActiveElsewhere() { tessel::set_notice_handler({}); }

    QStringList notices;
    QWidget other;
};

// The engine finds the stand-ins of a site's extractor (see stand-in-site/) while it lives.
struct StandInSite
{
    StandInSite()
    {
        qputenv("PYTHONPATH", TESSEL_FIXTURES "/stand-in-site" +
                                  (python_path.isEmpty() ? "" : ':' + python_path));
    }
    ~StandInSite() { qputenv("PYTHONPATH", python_path); }

    const QByteArray python_path = qgetenv("PYTHONPATH");
};

// A live HLS stream that ffmpeg makes into `folder`/index.m3u8, a few seconds of it at a time,
// as a site keeps one, until this object ends.
struct LiveStream
{
    explicit LiveStream(const QString &folder)
    {
        QDir().mkpath(folder);
        ffmpeg.start("ffmpeg", {"-v",
                                "error",
                                "-re",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=size=160x120:rate=10",
                                "-c:v",
                                "libx264",
                                "-g",
                                "10",
                                "-f",
                                "hls",
                                "-hls_time",
                                "1",
                                "-hls_list_size",
                                "4",
                                "-hls_flags",
                                "delete_segments",
                                folder + "/index.m3u8"});
    }
    ~LiveStream()
    {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
    }

    QProcess ffmpeg;
};

// The real window, driven as a user would: addresses typed, "Download" clicked.
class TestDownloads : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir served_;
    LocalHttpServer server_;
    LocalHttpServer slow_server_;
    std::unique_ptr<tessel::MainWindow> window_;
    QStringList shown_;

    tessel::DownloadFrame &frame() { return *window_->frame1; }

    // Every process below this one that still runs, the fixture servers and the Setting tab's
    // version checks aside (those start a few seconds after the window, whatever runs).
    QList<qint64> descendants() const
    {
        QList<qint64> running;
        QList<qint64> parents = {getpid()};
        while (!parents.isEmpty()) {
            for (const qint64 child : processes::children_of(parents.takeFirst())) {
                if (child == server_.pid() || child == slow_server_.pid() ||
                    processes::has_ended(child) ||
                    processes::command_line(child).trimmed().endsWith("-version"))
                    continue;
                running << child;
                parents << child;
            }
        }
        return running;
    }

    // False when the tab has no "Download" button to press.
    [[nodiscard]] bool press_download(const QStringList &urls, const QString &saveto)
    {
        frame().url_entry->setPlainText(urls.join('\n'));
        frame().path_entry->setText(saveto);
        QPushButton *button = nullptr;
        for (auto *candidate : window_->nb->widget(0)->findChildren<QPushButton *>())
            button = candidate->text() == "Download" ? candidate : button;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    // Presses Download on `url` into `saveto` with `search_path` as the search path the engine
    // is found on, and waits for the run to end: the worker starts on a thread of its own, so
    // the search path stays until then. Whether the press and the run's end came.
    [[nodiscard]] bool download_with_search_path(const QString &url, const QString &saveto,
                                                 const QByteArray &search_path)
    {
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", search_path);
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        return press_download({url}, saveto) &&
               QTest::qWaitFor([&] { return !frame().run_of(url); }, 10000);
    }

    // Runs `answer` on the format dialog once it is open, modal.
    void answer_format_dialog(const std::function<void(tessel::FormatDialog *)> &answer)
    {
        auto *poll = new QTimer(window_->root.get());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
            if (auto *dialog =
                    qobject_cast<tessel::FormatDialog *>(QApplication::activeModalWidget())) {
                poll->deleteLater();
                poll->stop();
                answer(dialog);
                // A failed check leaves no dialog waiting.
                if (QTest::currentTestFailed())
                    dialog->reject();
            }
        });
        poll->start(20);
    }

    // A clip of 20 s with a key frame a second, as a file and as an HLS stream, served once.
    void serve_twenty_seconds()
    {
        if (QFile::exists(served_.filePath("twenty.mp4")))
            return;
        const QStringList clip = {
            "-v",   "error",   "-f", "lavfi", "-i", "testsrc=duration=20:size=160x120:rate=10",
            "-c:v", "libx264", "-g", "10",    "-y"};
        QVERIFY(QDir(served_.path()).mkpath("twenty"));
        QCOMPARE(QProcess::execute("ffmpeg", clip + QStringList{served_.filePath("twenty.mp4")}),
                 0);
        QCOMPARE(
            QProcess::execute("ffmpeg", clip + QStringList{"-f", "hls", "-hls_time", "2",
                                                           "-hls_playlist_type", "vod",
                                                           served_.filePath("twenty/index.m3u8")}),
            0);
    }

    // What ffprobe says of a media file: its format and chapters.
    static QJsonObject probed(const QString &path)
    {
        QProcess probe;
        probe.start("ffprobe",
                    {"-v", "error", "-show_format", "-show_chapters", "-of", "json", path});
        if (!probe.waitForFinished(30000))
            return {};
        return QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    }

    QStringList row(const QString &url)
    {
        return frame().tree->row_values(frame().tree->row_of(url));
    }

    void write_page(const QString &name, const QString &title, const QStringList &videos)
    {
        QFile page(served_.filePath(name));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>" + title.toUtf8() + "</title></head><body>\n");
        for (const QString &video : videos)
            page.write("<video src=\"" + video.toUtf8() + "\"></video>\n");
        page.write("</body></html>\n");
    }

    // The row of the video at `place` in the playlist of `url`.
    QModelIndex video_index(const QString &url, int place, int column = 0)
    {
        return frame().tree->index(place - 1, column,
                                   frame().tree->index(frame().tree->row_of(url), 0));
    }

    // The Status texts of the playlist's videos, in order.
    QStringList video_statuses(const QString &url)
    {
        const QModelIndex playlist = frame().tree->index(frame().tree->row_of(url), 0);
        QStringList statuses;
        for (int place = 1; place <= frame().tree->rowCount(playlist); ++place)
            statuses << video_index(url, place, tessel::TaskTable::status_column).data().toString();
        return statuses;
    }

    QModelIndex status_index(const QString &url)
    {
        return frame().tree->index(frame().tree->row_of(url), tessel::TaskTable::status_column);
    }

    // The same file from the server without a speed limit picks up the partial file left in
    // `saveto` and ends identical to the source.
    // Its checks end only itself: call it last, or check QTest::currentTestFailed() after it.
    void finish_from_fast_server(const QString &name, const QString &saveto)
    {
        const QString url = server_.url(name);
        QVERIFY(press_download({url}, saveto));
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 60000);
        const QStringList files = QDir(saveto).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(read_all(QDir(saveto).filePath(files[0])) == read_all(served_.filePath(name)));
    }

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        tessel::settings::load();
        tessel::settings::find_ffmpeg(QStandardPaths::findExecutable("ffmpeg"));
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=duration=2:size=160x120:rate=10", "-c:v",
                                             "libx264", "-y", served_.filePath("a.mp4")}) == 0);
        QVERIFY(QFile::copy(served_.filePath("a.mp4"), served_.filePath("b.mp4")));
        QFile big(served_.filePath("big.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(4 << 20, 'x'));
        big.close();
        // Names of their own: yt-dlp names a file after the address's path.
        for (int i = 0; i < 8; ++i)
            QVERIFY(QFile::copy(big.fileName(), served_.filePath(QString("copy%1.mp4").arg(i))));
        // Pages of several videos, as the engine's generic extractor reads them: the third of
        // the first missing at first, those of the second slow enough to be stopped.
        write_page("clips.html", "Three clips", {"a.mp4", "b.mp4", "later.mp4"});
        write_page("slow.html", "Slow clips", {"s1.mp4", "s2.mp4", "s3.mp4"});
        for (const char *name : {"s1.mp4", "s2.mp4", "s3.mp4"}) {
            QFile slow(served_.filePath(name));
            QVERIFY(slow.open(QIODevice::WriteOnly));
            slow.write(QByteArray(300 << 10, name[1]));
        }
        QVERIFY(server_.start(served_.path()));
        QVERIFY(slow_server_.start(served_.path(), 100 << 10));
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });
    }

    void init()
    {
        // Eight downloads at once, unless a test says otherwise.
        tessel::settings::conf()["simultaneous_downloads"] = 8;
        tessel::settings::set_quality(tessel::Quality::best);
        // No spare engine, so a test counts only the downloads' processes, unless it says
        // otherwise.
        tessel::settings::conf()["keep_engine_ready"] = false;
        // Each test starts with an empty table, unless it says otherwise.
        QFile::remove(tessel::history_file());
        window_ = std::make_unique<tessel::MainWindow>();
        window_->root->show();
        shown_.clear();
    }

    void cleanup() { window_.reset(); }

    void two_addresses_and_a_duplicate()
    {
        QTemporaryDir saveto;
        const QString a = server_.url("a.mp4"), b = server_.url("b.mp4");
        QVERIFY(press_download({a, b, a}, saveto.path()));

        QCOMPARE(shown_, QStringList{"These URLs are downloading:\n" + a});
        for (const QString &url : {a, b}) {
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 60000);
            QCOMPARE(row(url).value(2), QString("100%"));
            QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        }
        QCOMPARE(frame().tree->rowCount(), 2);
        const QByteArray source = read_all(served_.filePath("a.mp4"));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 2);
        for (const QString &file : files)
            QVERIFY(read_all(saveto.filePath(file)) == source);
        QCOMPARE(shown_.size(), 1);
    }

    void eight_downloads_at_once()
    {
        QTemporaryDir saveto;
        QStringList urls;
        for (int i = 0; i < 8; ++i)
            urls << server_.url(QString("copy%1.mp4").arg(i));
        QVERIFY(press_download(urls, saveto.path()));
        for (const QString &url : urls) {
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 120000);
            QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        }
        const QByteArray source = read_all(served_.filePath("big.mp4"));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 8);
        for (const QString &file : files)
            QVERIFY2(read_all(saveto.filePath(file)) == source, qPrintable(file));
        QVERIFY(shown_.isEmpty());
    }

    // A page of three videos: a row for each under its address's, which counts those done.
    // The one missing fails with its reason; resumed once it is there, it alone downloads.
    void a_page_of_videos_shows_a_row_per_video()
    {
        QTemporaryDir saveto;
        const QString page = server_.url("clips.html");
        QVERIFY(press_download({page}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(video_statuses(page),
                                  QStringList({"Succeed", "Succeed", "Failed"}), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Failed"), 10000);
        QCOMPARE(video_index(page, 1).data().toString(), QString("Three clips (1) [clips-1].mp4"));
        QCOMPARE(video_index(page, 2).data().toString(), QString("Three clips (2) [clips-2].mp4"));
        QVERIFY(shown_tooltip(video_index(page, 3, tessel::TaskTable::status_column))
                    .contains("HTTP Error 404"));
        QCOMPARE(row(page).value(2), QString("66.7%"));
        QCOMPARE(frame().tree->rowCount(), 1);
        for (const auto &[file, source] : {std::pair{"Three clips (1) [clips-1].mp4", "a.mp4"},
                                           {"Three clips (2) [clips-2].mp4", "b.mp4"}})
            QVERIFY(read_all(saveto.filePath(file)) == read_all(served_.filePath(source)));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(page), 10000);

        QVERIFY(QFile::copy(served_.filePath("a.mp4"), served_.filePath("later.mp4")));
        frame().view->setCurrentIndex(video_index(page, 3));
        QVERIFY(frame().view->resume_action->isEnabled());
        frame().view->resume_action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("2/3"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Succeed"), 60000);
        QCOMPARE(video_statuses(page), QStringList({"Succeed", "Succeed", "Succeed"}));
        QVERIFY(read_all(saveto.filePath("Three clips (3) [clips-3].mp4")) ==
                read_all(served_.filePath("a.mp4")));
        const QPlainTextEdit *output = window_->frame3->converter().output;
        QVERIFY(output->toPlainText().contains("\"playlist_items\":\"3\""));

        // The playlist comes back after a restart, its videos with it.
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(page), 10000);
        window_.reset();
        window_ = std::make_unique<tessel::MainWindow>();
        QTRY_COMPARE_WITH_TIMEOUT(frame().tree->rowCount(), 1, 5000);
        QCOMPARE(row(page).value(5), QString("Succeed"));
        QCOMPARE(video_index(page, 3).data().toString(), QString("Three clips (3) [clips-3].mp4"));
    }

    // With the archive on, a video downloaded once is not fetched again: a page pressed again
    // fetches only the video it lacked, and its row says how many the archive held.
    void the_download_archive_skips_what_came_before()
    {
        QFile::remove(tessel::settings::download_archive_file());
        tessel::settings::set_download_archive(true);
        const auto archive_off = qScopeGuard([] { tessel::settings::set_download_archive(false); });
        write_page("archived.html", "Archived clips", {"a.mp4", "b.mp4", "fresh.mp4"});
        QFile::remove(served_.filePath("fresh.mp4"));
        QTemporaryDir saveto;
        const QString page = server_.url("archived.html"), single = server_.url("b.mp4");
        QVERIFY(press_download({page, single}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(row(single).value(5), QString("Succeed"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(page) && !frame().run_of(single), 10000);
        const QStringList first = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(first.size(), 3);

        QVERIFY(QFile::copy(served_.filePath("a.mp4"), served_.filePath("fresh.mp4")));
        for (const QString &file : first)
            QVERIFY(QFile::remove(saveto.filePath(file)));
        QVERIFY(press_download({page, single}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Succeed (2 in the archive)"), 60000);
        QCOMPARE(video_statuses(page),
                 QStringList({"In the archive", "In the archive", "Succeed"}));
        QTRY_COMPARE_WITH_TIMEOUT(row(single).value(5), QString("In the archive"), 60000);
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files),
                 QStringList{"Archived clips (3) [archived-3].mp4"});
        QVERIFY(read_all(saveto.filePath("Archived clips (3) [archived-3].mp4")) ==
                read_all(served_.filePath("a.mp4")));
    }

    // Stopped, the video being downloaded is left out and its playlist goes on, which the queue
    // counts as one download all along; resumed, the playlist downloads what it left out.
    void a_stopped_video_leaves_its_playlist_going()
    {
        tessel::settings::conf()["simultaneous_downloads"] = 1;
        QTemporaryDir saveto;
        const QString page = slow_server_.url("slow.html"), single = server_.url("b.mp4");
        QVERIFY(press_download({page, single}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(
            video_index(page, 1, tessel::TaskTable::percent_column).data().toString().endsWith('%'),
            30000);
        frame().view->setCurrentIndex(video_index(page, 1));
        QVERIFY(frame().view->stop_action->isEnabled());
        frame().view->stop_action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(video_statuses(page).value(1), QString("download"), 30000);
        QCOMPARE(video_statuses(page).value(0), QString("Stopped"));
        QCOMPARE(row(single).value(5), QString("Queued"));
        QTRY_COMPARE_WITH_TIMEOUT(video_statuses(page),
                                  QStringList({"Stopped", "Succeed", "Succeed"}), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Stopped"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(row(single).value(5), QString("Succeed"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(descendants().isEmpty(), 10000);
        QVERIFY(shown_.isEmpty());

        frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(page), 0));
        QVERIFY(frame().view->resume_action->isEnabled());
        frame().view->resume_action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Succeed"), 60000);
        QVERIFY(!video_index(page, 1)
                     .data(tessel::TaskTable::log_role)
                     .toStringList()
                     .filter("Resuming download at byte")
                     .isEmpty());
        for (int place = 1; place <= 3; ++place)
            QVERIFY(
                read_all(saveto.filePath(QString("Slow clips (%1) [slow-%1].mp4").arg(place))) ==
                read_all(served_.filePath(QString("s%1.mp4").arg(place))));
        QCOMPARE(QDir(saveto.path()).entryList({"*.part"}, QDir::Files), QStringList());
    }

    void refused_proxy_is_reported()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        tessel::settings::conf()["proxy"] = QString("socks5://user:s3cret-pass@127.0.0.1:%1")
                                                .arg(closed.serverPort())
                                                .toStdString();
        closed.close();
        frame().use_proxy->setChecked(true);
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QVERIFY(press_download({url}, saveto.path()));

        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 60000);
        QCOMPARE(shown_[0],
                 "Failed to download " + url + "\nIs Proxy work fine? It seems refused Connection");
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        QCOMPARE(row(url).value(5), QString("Failed"));
        // The output area shows the diagnostic lines, the password masked.
        const auto *output = window_->nb->widget(2)->findChild<QPlainTextEdit *>();
        QTRY_VERIFY_WITH_TIMEOUT(output->toPlainText().contains("xxxxx pop"), 5000);
        QVERIFY(output->toPlainText().contains("socks5://***@127.0.0.1"));
        QVERIFY(!output->toPlainText().contains("s3cret-pass"));
    }

    void killed_worker_frees_its_url_and_the_download_resumes()
    {
        QTemporaryDir saveto;
        const QString url = slow_server_.url("copy7.mp4");
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(row(url).value(2).endsWith('%'), 30000);
        QList<qint64> running;
        QTRY_COMPARE_WITH_TIMEOUT((running = descendants()).size(), 2, 10000);
        const qint64 worker = running[0];
        const QList<qint64> engines = processes::children_of(worker);
        QCOMPARE(engines, QList<qint64>{running[1]});

        ::kill(pid_t(worker), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), time_bound(1000));
        QTRY_VERIFY_WITH_TIMEOUT(processes::stat_of(worker).isEmpty(), time_bound(1000)); // reaped
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(engines[0]), time_bound(2000));
        QVERIFY(row(url).value(2).endsWith('%'));
        QCOMPARE(row(url).value(5), QString("download"));
        QVERIFY(shown_.isEmpty());
        QCOMPARE(QDir(saveto.path()).entryList({"*.part"}, QDir::Files).size(), 1);

        finish_from_fast_server("copy7.mp4", saveto.path());
    }

    // A site that refuses for now is asked again after a pause, the row telling the wait, and
    // no failure is reported; Stop ends a wait, which then starts nothing.
    void a_passing_failure_is_tried_again()
    {
        LocalHttpServer refusing;
        QVERIFY(refusing.start(served_.path(), 0, {"--refuse-first", "403"}));
        QTemporaryDir saveto;
        const QString tried = refusing.url("a.mp4"), stopped = refusing.url("b.mp4");
        QVERIFY(press_download({tried, stopped}, saveto.path()));
        for (const QString &url : {tried, stopped})
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Retrying (1 of 2) in 5 s"),
                                      60000);
        QVERIFY(row(tried).value(5) != "Failed");
        frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(stopped), 0));
        QVERIFY(frame().view->stop_action->isEnabled());
        frame().view->stop_action->trigger();
        QCOMPARE(row(stopped).value(5), QString("Stopped"));
        // Its job is gone with its countdown: nothing is left to start it.
        QVERIFY(!frame().run_of(stopped));

        QTRY_COMPARE_WITH_TIMEOUT(row(tried).value(5), QString("Retrying (1 of 2) in 1 s"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(row(tried).value(5), QString("Succeed"), 60000);
        QVERIFY(read_all(saveto.filePath("a [a].mp4")) == read_all(served_.filePath("a.mp4")));
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList{"a [a].mp4"});
        QCOMPARE(row(stopped).value(5), QString("Stopped"));
        QVERIFY(shown_.isEmpty());
    }

    void stop_ends_a_download_that_can_start_again()
    {
        QTemporaryDir saveto;
        const QString url = slow_server_.url("copy6.mp4");
        for (int round = 0; round < 2; ++round) {
            QVERIFY(press_download({url}, saveto.path()));
            QTRY_VERIFY_WITH_TIMEOUT(row(url).value(5) == "download", 30000);
            // Its worker and engine: the Setting tab's version checks may start meanwhile, and
            // a sanitized process's fork shows under its own name until it runs the program.
            QList<qint64> started;
            QTRY_COMPARE_WITH_TIMEOUT((started = descendants()).size(), 2, 10000);
            QCOMPARE(window_->root->windowTitle(), QString("tessel - 1 downloading"));
            frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(url), 0));
            QVERIFY(frame().view->stop_action->isEnabled());
            frame().view->stop_action->trigger();

            QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), time_bound(1000));
            QTRY_VERIFY_WITH_TIMEOUT(
                std::all_of(started.begin(), started.end(), processes::has_ended),
                time_bound(2000));
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Stopped"), time_bound(1000));
            QVERIFY(row(url).value(2).endsWith('%'));
            // The row's actions and the title follow once the ended download is handed over.
            QTRY_VERIFY_WITH_TIMEOUT(!frame().view->stop_action->isEnabled(), time_bound(1000));
            QTRY_COMPARE_WITH_TIMEOUT(window_->root->windowTitle(), QString("tessel"),
                                      time_bound(1000));
        }
        QVERIFY(shown_.isEmpty());
        QCOMPARE(frame().tree->rowCount(), 1);

        finish_from_fast_server("copy6.mp4", saveto.path());
    }

    void ended_downloads_notify_an_inactive_window()
    {
        ActiveElsewhere elsewhere;
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere.other));
        const QStringList &notices = elsewhere.notices;
        QTemporaryDir saveto;
        const QString good = server_.url("a.mp4");
        const QString bad = server_.url("missing.mp4");
        QVERIFY(press_download({good, bad}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 2, 60000);
        QStringList sorted = notices;
        sorted.sort();
        QCOMPARE(sorted, QStringList({"Downloaded " + good, "Failed to download " + bad}));
    }

    // An engine without a JavaScript runtime warns as yt-dlp 2026.12.12 does
    // (yt_dlp/extractor/youtube/_video.py), then succeeds: the row and the notice say what may
    // be missing and what fetches deno.
    void a_success_without_javascript_says_formats_may_be_missing()
    {
        QTemporaryDir engines;
        QVERIFY(write_script(
            engines.filePath("yt-dlp"),
            "echo 'WARNING: [youtube] No supported JavaScript runtime could be found. Only deno "
            "is enabled by default; to use another runtime add  --js-runtimes RUNTIME[:PATH]  "
            "to your command/config. YouTube extraction without a JS runtime has been "
            "deprecated, and some formats may be missing.'\n"
            "echo '[download] 100% of   16.81KiB in 00:00:00 at 7.17MiB/s'\n"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        ActiveElsewhere elsewhere;
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere.other));
        const QStringList &notices = elsewhere.notices;
        QTemporaryDir saveto;
        const QString url = server_.url("youtube.mp4");
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 60000);
        const QString notice = "Some formats may be missing: yt-dlp could not run the site's "
                               "JavaScript. Press \"" +
                               tessel::tools_button_label() +
                               "\" on the Setting tab to fetch deno, which runs it.";
        QCOMPARE(notices[0], "Downloaded " + url + '\n' + notice);
        QCOMPARE(row(url).value(5), QString("Succeed"));
        const QString tip = frame()
                                .tree->index(0, tessel::TaskTable::status_column)
                                .data(Qt::ToolTipRole)
                                .toString();
        QVERIFY2(tip.contains("Some formats may be missing"), qPrintable(tip));
    }

    void a_failed_row_says_why_and_keeps_its_own_log()
    {
        QTemporaryDir saveto;
        const QString good = server_.url("a.mp4"), bad = server_.url("missing.mp4");
        QVERIFY(press_download({good, bad}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(bad).value(5), QString("Failed"), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(row(good).value(5), QString("Succeed"), 60000);

        const QString reason = shown_tooltip(status_index(bad));
        QVERIFY2(reason.contains("HTTP Error 404") && !reason.startsWith("ERROR"),
                 qPrintable(reason));
        QCOMPARE(shown_tooltip(status_index(good)), QString("Succeed"));
        // Each row holds its own run's lines, the engine's and the worker's, and nothing of
        // the program's own trace.
        const QStringList bad_log =
            status_index(bad).data(tessel::TaskTable::log_role).toStringList();
        const QStringList good_log =
            status_index(good).data(tessel::TaskTable::log_role).toStringList();
        QVERIFY(bad_log.contains("ERROR: " + reason));
        QVERIFY(bad_log.contains(tessel::result_line(tessel::RunResult::failed)));
        QVERIFY(good_log.contains(tessel::result_line(tessel::RunResult::succeeded)));
        QVERIFY(bad_log.filter("a.mp4").isEmpty());
        QVERIFY(good_log.filter("missing.mp4").isEmpty());
        for (const QStringList &log : {bad_log, good_log}) {
            QVERIFY(log.filter(QRegularExpression("^(parsing|opts:|ffffff|=====)")).isEmpty());
        }

        auto *view = frame().view;
        view->setCurrentIndex(status_index(bad));
        view->show_log_action->trigger();
        QPlainTextEdit *box = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->windowTitle() == "Log of " + bad)
                box = top->findChild<QPlainTextEdit *>();
        }
        QVERIFY(box);
        QCOMPARE(box->toPlainText(), bad_log.join('\n'));
    }

    void the_saved_quality_reaches_the_engine_options()
    {
        window_->frame2->quality_entry->setCurrentText("480p");
        window_->frame2->save();
        QTemporaryDir saveto;
        const QString url = server_.url("missing.mp4");
        QVERIFY(press_download({url}, saveto.path()));
        const QPlainTextEdit *output = window_->frame3->converter().output;
        QTRY_VERIFY_WITH_TIMEOUT(
            output->toPlainText().contains("\"format\":\"bv*[height<=?480]+ba/b[height<=?480]\""),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 60000);
    }

    // "Formats..." reads the address on the cursor's line; the dialog lists what the engine
    // offers, and the one picked downloads that address alone. Cancelled while the engine is
    // asked, the dialog leaves nothing running and no row.
    void a_format_picked_in_the_dialog_downloads_that_address()
    {
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        frame().url_entry->setPlainText(url + "\n" + server_.url("b.mp4"));
        frame().path_entry->setText(saveto.path());
        QPushButton *formats_button = nullptr;
        for (auto *candidate : window_->nb->widget(0)->findChildren<QPushButton *>())
            formats_button = candidate->text() == "Formats..." ? candidate : formats_button;
        QVERIFY(formats_button);

        int listed = -1;
        QString picked;
        answer_format_dialog([&](tessel::FormatDialog *dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->status->text().startsWith("Formats of " + url), 60000);
            listed = dialog->table->rowCount();
            QVERIFY(!dialog->download_btn->isEnabled());
            dialog->table->selectRow(0);
            picked = dialog->chosen_format();
            QTest::mouseClick(dialog->download_btn, Qt::LeftButton);
        });
        QTest::mouseClick(formats_button, Qt::LeftButton);
        QCOMPARE(listed, 1);
        QVERIFY(!picked.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 60000);
        QCOMPARE(frame().tree->rowCount(), 1);
        QVERIFY(read_all(saveto.filePath(QDir(saveto.path()).entryList(QDir::Files).value(0))) ==
                read_all(served_.filePath("a.mp4")));
        const QPlainTextEdit *output = window_->frame3->converter().output;
        QVERIFY(output->toPlainText().contains("\"format\":\"" + picked + "\""));

        // The row menu asks for its own address; cancelled at once.
        QTextCursor cursor = frame().url_entry->textCursor();
        cursor.movePosition(QTextCursor::End);
        frame().url_entry->setTextCursor(cursor);
        QCOMPARE(frame().address_at_cursor(), server_.url("b.mp4"));
        // Once its run has ended: a running row has no "Formats...".
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        frame().view->setCurrentIndex(frame().tree->index(0, 0));
        QTRY_VERIFY(frame().view->formats_action->isEnabled());
        QString asked;
        answer_format_dialog([&](tessel::FormatDialog *dialog) {
            asked = dialog->status->text();
            dialog->reject();
        });
        frame().view->formats_action->trigger();
        QVERIFY2(asked.contains(url), qPrintable(asked));
        QTRY_VERIFY_WITH_TIMEOUT(descendants().isEmpty(), 10000);
        QCOMPARE(frame().tree->rowCount(), 1);
    }

    // "From" and "To" in the formats dialog, no format picked: that part of the video arrives,
    // from a file and from an HLS stream, at the key frames around the cuts (one a second).
    void a_part_of_a_video_downloads_alone_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("a file") << "twenty.mp4";
        QTest::newRow("an HLS stream") << "twenty/index.m3u8";
    }

    void a_part_of_a_video_downloads_alone()
    {
        QFETCH(QString, source);
        serve_twenty_seconds();
        QTemporaryDir saveto;
        const QString url = server_.url(source);
        frame().url_entry->setPlainText(url);
        frame().path_entry->setText(saveto.path());
        QPushButton *formats_button = nullptr;
        for (auto *candidate : window_->nb->widget(0)->findChildren<QPushButton *>())
            formats_button = candidate->text() == "Formats..." ? candidate : formats_button;
        QVERIFY(formats_button);
        answer_format_dialog([&](tessel::FormatDialog *dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->status->text().startsWith("Formats of " + url), 60000);
            QVERIFY(!dialog->download_btn->isEnabled());
            // A part that ends before it begins keeps the dialog open, saying why.
            dialog->from_entry->setText("0:10");
            dialog->to_entry->setText("5");
            QTest::mouseClick(dialog->download_btn, Qt::LeftButton);
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->status->text().startsWith("To: "));
            dialog->from_entry->setText("5");
            dialog->to_entry->setText("0:10");
            QTest::mouseClick(dialog->download_btn, Qt::LeftButton);
        });
        QTest::mouseClick(formats_button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 60000);
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const QJsonObject file = probed(saveto.filePath(files[0]));
        const double seconds = file["format"]["duration"].toString().toDouble();
        QVERIFY2(seconds >= 4.5 && seconds <= 6.5, qPrintable(QString::number(seconds)));
        const QPlainTextEdit *output = window_->frame3->converter().output;
        QVERIFY(output->toPlainText().contains(R"("download_sections":["*5-10"])"));
    }

    void sponsor_segments_are_marked_or_cut_out_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("marked") << int(tessel::SponsorAction::mark);
        QTest::newRow("cut out") << int(tessel::SponsorAction::remove);
    }

    // SponsorBlock's server, served from here, answers for the video's id with 5 s of its
    // 20 s as a sponsor's; a stand-in of the site's extractor names the id.
    void sponsor_segments_are_marked_or_cut_out()
    {
        QFETCH(int, action);
        serve_twenty_seconds();
        const QByteArray id = "tesselClip1";
        const QString answers = served_.filePath("sponsorblock/api/skipSegments");
        QVERIFY(QDir().mkpath(answers));
        QFile answer(answers + '/' +
                     QCryptographicHash::hash(id, QCryptographicHash::Sha256).toHex().left(4));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.write(R"([{"videoID": ")" + id +
                     R"(", "segments": [{"segment": [5.0, 10.0], )"
                     R"("category": "sponsor", "actionType": "skip", "videoDuration": 20.0, )"
                     R"("description": "", "UUID": "a1"}]}])");
        answer.close();
        const StandInSite site;
        tessel::settings::set_sponsor_segments(tessel::SponsorAction(action), "sponsor",
                                               server_.url("sponsorblock"));
        const auto restore = qScopeGuard(
            [] { tessel::settings::set_sponsor_segments(tessel::SponsorAction::off, {}, {}); });
        QTemporaryDir saveto;
        const QString url = server_.url("watch/" + id);
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files, QStringList{"A clip [tesselClip1].mp4"});
        const QJsonObject file = probed(saveto.filePath(files[0]));
        const double seconds = file["format"]["duration"].toString().toDouble();
        QStringList chapters;
        for (const QJsonValue chapter : file["chapters"].toArray())
            chapters << QString("%1-%2 %3")
                            .arg(chapter["start_time"].toString().toDouble())
                            .arg(chapter["end_time"].toString().toDouble())
                            .arg(chapter["tags"]["title"].toString());
        if (tessel::SponsorAction(action) == tessel::SponsorAction::mark) {
            QVERIFY2(seconds >= 19.5 && seconds <= 20.5, qPrintable(QString::number(seconds)));
            QCOMPARE(chapters.join(" | "),
                     QString("0-5 A clip | 5-10 [SponsorBlock]: Sponsor | 10-20 A clip"));
        } else {
            QVERIFY2(seconds >= 14.5 && seconds <= 15.5, qPrintable(QString::number(seconds)));
            QCOMPARE(chapters, QStringList());
        }
    }

    void a_live_stream_downloads_until_stopped_data()
    {
        QTest::addColumn<bool>("announced");
        QTest::newRow("on the air") << false;
        QTest::newRow("announced, then on the air") << true;
    }

    // From now, as the site keeps no start of it; Stop ends it with what came, whole.
    void a_live_stream_downloads_until_stopped()
    {
        QFETCH(bool, announced);
        QProcess version;
        version.start("yt-dlp", {"--version"});
        QVERIFY(version.waitForFinished(30000));
        if (!announced && version.readAll().trimmed() < "2024")
            QSKIP("engines before 2024 take a live HLS stream for a stream that ended");
        const StandInSite site;
        tessel::settings::set_live_streams(true, true);
        const auto restore = qScopeGuard([] { tessel::settings::set_live_streams(false, false); });
        const QString name = announced ? "announced-stream" : "stream";
        std::optional<LiveStream> stream;
        if (!announced) {
            stream.emplace(served_.filePath(name));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(served_.filePath(name + "/index.m3u8")), 30000);
        }
        QTemporaryDir saveto;
        const QString url = server_.url(announced ? "announced/" + name : name + "/index.m3u8");
        QVERIFY(press_download({url}, saveto.path()));
        if (announced) {
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Waiting for the stream"), 60000);
            QTRY_VERIFY_WITH_TIMEOUT(!row(url).value(3).isEmpty(), 10000);
            stream.emplace(served_.filePath(name));
        }
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Live"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(row(url).value(1).endsWith("KiB"), 30000);
        frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(url), 0));
        frame().view->stop_action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].endsWith(".mp4"), qPrintable(files[0]));
        const QJsonObject file = probed(saveto.filePath(files[0]));
        QVERIFY(file["format"]["format_name"].toString().contains("mp4"));
        QVERIFY(file["format"]["duration"].toString().toDouble() >= 1);
        const QPlainTextEdit *output = window_->frame3->converter().output;
        QVERIFY(output->toPlainText().contains("The site keeps no start of this live stream"));
        QVERIFY(shown_.isEmpty());
    }

    void rows_come_back_after_a_restart_and_resume()
    {
        QTemporaryDir saveto;
        const QString done = server_.url("a.mp4"), running = slow_server_.url("big.mp4");
        QVERIFY(press_download({done, running}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(done).value(5), QString("Succeed"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(row(running).value(2) != "-", 30000);
        // The program ends with the download under way.
        window_.reset();
        window_ = std::make_unique<tessel::MainWindow>();
        QTRY_COMPARE_WITH_TIMEOUT(frame().tree->rowCount(), 2, 5000);
        QCOMPARE(row(done).value(5), QString("Succeed"));
        QCOMPARE(row(running), QStringList({running, "4.00MiB", "-", "-", "-", "Stopped"}));

        // Resume goes on from the partial file, in the folder of its first run.
        frame().path_entry->setText("/elsewhere");
        frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(running), 0));
        QVERIFY(frame().view->resume_action->isEnabled());
        frame().view->resume_action->trigger();
        QVERIFY(frame().run_of(running));
        QCOMPARE(frame().run_of(running)->folder(), saveto.path());
        const auto log = [&] {
            return status_index(running).data(tessel::TaskTable::log_role).toStringList();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!log().filter("Resuming download at byte").isEmpty(), 30000);
        frame().stop_download(running);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(running), 10000);

        // What the user takes away stays away.
        frame().view->clear_finished_action->trigger();
        window_.reset();
        window_ = std::make_unique<tessel::MainWindow>();
        QTRY_COMPARE_WITH_TIMEOUT(frame().tree->rowCount(), 1, 5000);
        QCOMPARE(row(running).value(5), QString("Stopped"));
    }

    void a_damaged_history_is_reported_and_set_aside()
    {
        window_.reset();
        QFile file(tessel::history_file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"rows\": [{\"url\"");
        file.close();
        window_ = std::make_unique<tessel::MainWindow>();
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 5000);
        QCOMPARE(frame().tree->rowCount(), 0);
        QVERIFY2(shown_[0].contains(tessel::history_file() + ".damaged"), qPrintable(shown_[0]));
        QCOMPARE(read_all(tessel::history_file() + ".damaged"), QByteArray("{\"rows\": [{\"url\""));
    }

    void warnings_show_in_the_log_and_never_fail_a_row()
    {
        // What newer engines print around a good download: an age notice, a missing runtime.
        const QStringList warnings = {
            "WARNING: Your yt-dlp version (2025.04.30) is older than 90 days!",
            "WARNING: [youtube] No supported JavaScript runtime could be found; some formats "
            "may be missing"};
        QTemporaryDir engines;
        QVERIFY(write_engine(engines.path(),
                             "echo '" + warnings.join("'; echo '").toUtf8() +
                                 "'; echo '[download] 100% of 1.00KiB in 00:00:00 at 1.00KiB/s'"));
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QVERIFY(download_with_search_path(
            url, saveto.path(), QFile::encodeName(engines.path()) + ':' + qgetenv("PATH")));

        QCOMPARE(row(url).value(5), QString("Succeed"));
        const QStringList log = status_index(url).data(tessel::TaskTable::log_role).toStringList();
        for (const QString &warning : warnings)
            QVERIFY2(log.contains(warning), qPrintable(log.join('\n')));
        QVERIFY(shown_.isEmpty());
    }

    void an_engine_run_by_an_interpreter_is_not_asked_its_version()
    {
        // Its search path carries the claim plugin whatever its version, and with no runtime to
        // tell it of nothing else needs the version: asking would start the engine twice
        // before the first percent.
        QTemporaryDir engines;
        const QByteArray asked = QFile::encodeName(engines.filePath("asked"));
        QVERIFY(write_script(engines.filePath("yt-dlp"),
                             "echo \"$*\" >>'" + asked +
                                 "'\necho '[download] 100% of 1.00KiB in 00:00:00 at 1.00KiB/s'"));
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QVERIFY(download_with_search_path(url, saveto.path(), QFile::encodeName(engines.path())));

        QCOMPARE(row(url).value(5), QString("Succeed"));
        QCOMPARE(read_all(asked), QByteArray("--ignore-config --config-locations - --encoding "
                                             "utf-8 -- ") +
                                      url.toUtf8() + '\n');
    }

    void engine_failures_show_in_the_row_data()
    {
        QTest::addColumn<QByteArray>("engine"); // empty: no engine anywhere
        QTest::addColumn<QString>("reason");    // the "Status" cell's tooltip
        QTest::newRow("crash") << QByteArray("echo starting; kill -SEGV $$")
                               << "the download engine stopped unexpectedly";
        QTest::newRow("error code") << QByteArray("echo 'ERROR: no luck'; exit 2") << "no luck";
        // Where it was looked for, the tools folder first, as the Setting tab says to use it.
        QTest::newRow("missing") << QByteArray()
                                 << "the download engine yt-dlp was found neither in the tools "
                                    "folder \"" +
                                        QDir::toNativeSeparators(tessel::tools_folder()) +
                                        "\", beside tessel, nor on the search path";
    }

    void engine_failures_show_in_the_row()
    {
        QFETCH(QByteArray, engine);
        QTemporaryDir engines;
        if (!engine.isEmpty())
            QVERIFY(write_engine(engines.path(), engine));
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QElapsedTimer clicked;
        clicked.start();
        // Only the stand-in, or nothing, is on the search path.
        QVERIFY(download_with_search_path(url, saveto.path(), QFile::encodeName(engines.path())));

        QCOMPARE(row(url).value(5), QString("Failed"));
        QFETCH(QString, reason);
        QCOMPARE(shown_tooltip(status_index(url)), reason);
        QVERIFY2(clicked.elapsed() < time_bound(1000),
                 qPrintable(QString::number(clicked.elapsed())));
    }

    void addresses_of_one_file_never_write_it_together()
    {
        // About eight seconds from the slow server: the first is still writing when the
        // others come to the same file, even with engines slow to start on a loaded machine.
        QFile mid(served_.filePath("mid.mp4"));
        QVERIFY(mid.open(QIODevice::WriteOnly));
        mid.write(QByteArray(800 << 10, 'm'));
        mid.close();
        const QString first = slow_server_.url("mid.mp4");
        QString same_host = first;
        same_host.replace("127.0.0.1", "localhost");
        const QStringList others = {first + "?again=1", same_host};
        QTemporaryDir saveto;
        QVERIFY(press_download({first}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(row(first).value(2).endsWith('%'), 30000);
        QVERIFY(press_download(others, saveto.path()));

        const QString written = QDir(saveto.path()).filePath("mid [mid].mp4");
        for (const QString &other : others) {
            QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(other), 30000);
            QCOMPARE(row(other).value(5), QString("Failed"));
            QVERIFY2(shown_.contains("Failed to download " + other + "\n\"" + written +
                                     "\" is being written by another download"),
                     qPrintable(shown_.join('\n')));
        }
        QTRY_COMPARE_WITH_TIMEOUT(row(first).value(5), QString("Succeed"), 30000);
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList{"mid [mid].mp4"});
        QVERIFY(read_all(written) == read_all(mid.fileName()));
    }

    void a_file_name_out_of_the_save_folder_is_refused_data()
    {
        // Each template passes the checks at Save, its sample name inside the folder; what it
        // makes of the video does not.
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("written");
        QTest::newRow("up, by a field the sample lacks")
            << "%(webpage_url_domain&..|x)s/OUT.%(ext)s"
            << "../OUT.mp4";
        QTest::newRow("through a link") << "link/%(id)s.%(ext)s"
                                        << "{outside}/a.mp4";
    }

    void a_file_name_out_of_the_save_folder_is_refused()
    {
        QFETCH(QString, names);
        QFETCH(QString, written);
        QTemporaryDir parent, outside;
        const QString saveto = parent.filePath("save");
        QVERIFY(QDir().mkpath(saveto));
        QVERIFY(QFile::link(outside.path(), QDir(saveto).filePath("link")));
        names.replace("{outside}", outside.path());
        QVERIFY(tessel::parse_output_template(names));
        tessel::settings::set_output_template(names);
        const QString url = server_.url("a.mp4");
        QVERIFY(press_download({url}, saveto));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 30000);
        tessel::settings::set_output_template({});

        QCOMPARE(row(url).value(5), QString("Failed"));
        const QString path =
            QDir::cleanPath(QDir(saveto).filePath(written.replace("{outside}", outside.path())));
        const QString reason = shown_tooltip(status_index(url));
        QVERIFY2(reason.contains("is outside the save folder"), qPrintable(reason));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(QDir(parent.path()).entryList(QDir::Files), QStringList());
    }

    void a_page_title_cannot_write_the_engine_steps_data()
    {
        QTest::addColumn<QString>("breaks"); // the line break the title holds
        QTest::newRow("carriage returns") << "&#13;";
        QTest::newRow("line feeds") << "&#10;";
    }

    // The engine prints a playlist's title as the page gives it: line breaks in it read as
    // steps of the engine's own, or as another video's file.
    void a_page_title_cannot_write_the_engine_steps()
    {
        QFETCH(QString, breaks);
        write_page("evil.html",
                   QString("Evil: Downloading 3 items of 3%1[download] Downloading item 9 of 9%1"
                           "[download] Destination: stolen.mp4%1tail")
                       .arg(breaks),
                   {"a.mp4", "b.mp4", "big.mp4"});
        QTemporaryDir saveto;
        const QString page = server_.url("evil.html");
        QVERIFY(press_download({page}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(page), 60000);
        QCOMPARE(video_statuses(page), QStringList({"Succeed", "Succeed", "Succeed"}));
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Succeed"), 10000);
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files).size(), 3);
    }

    void videos_of_one_page_named_alike_fail()
    {
        write_page("alike.html", "Alike", {"a.mp4", "b.mp4", "c.mp4"});
        QVERIFY(QFile::copy(served_.filePath("a.mp4"), served_.filePath("c.mp4")) ||
                QFile::exists(served_.filePath("c.mp4")));
        tessel::settings::set_output_template("%(playlist_title|x)s.%(ext)s");
        QTemporaryDir saveto;
        const QString page = server_.url("alike.html");
        QVERIFY(press_download({page}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(page), 60000);
        tessel::settings::set_output_template({});

        // The playlist's row sums its videos up once its last run has ended.
        QTRY_COMPARE_WITH_TIMEOUT(row(page).value(5), QString("Failed"), 10000);
        const QStringList statuses = video_statuses(page);
        QCOMPARE(statuses.count("Succeed"), 1);
        for (int place = 1; place <= 3; ++place) {
            if (statuses[place - 1] == "Succeed")
                continue;
            QCOMPARE(statuses[place - 1], QString("Failed"));
            const QString reason =
                shown_tooltip(video_index(page, place, tessel::TaskTable::status_column));
            QVERIFY2(reason.contains("another video of this playlist is named alike"),
                     qPrintable(reason));
        }
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList{"Alike.mp4"});
    }

    void a_run_keeps_its_address_until_it_ends()
    {
        // A stand-in engine whose row turns to "Download-Error" while it goes on, as yt-dlp
        // does between its own retries.
        QTemporaryDir engines;
        const QString starts = engines.filePath("starts");
        QVERIFY(write_engine(engines.path(),
                             "echo >> '" + starts.toUtf8() +
                                 "'; echo 'ERROR: download cut short, retrying'; sleep 2; exit 1"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Download-Error"), 10000);

        // The same address with a blank after it, into a folder that cannot be.
        const QString no_folder = saveto.filePath("file/folder");
        QVERIFY(write_script(saveto.filePath("file"), ""));
        QVERIFY(press_download({url + " "}, no_folder));
        QCOMPARE(shown_, QStringList{"These URLs are downloading:\n" + url});
        QCOMPARE(frame().tree->rowCount(), 1);
        // "Open Folder" still opens the folder the running download saves into.
        frame().view->setCurrentIndex(frame().tree->index(frame().tree->row_of(url), 0));
        frame().view->update_actions();
        QVERIFY(frame().view->open_folder_action->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        qputenv("PATH", path);
        QCOMPARE(row(url).value(5), QString("Failed"));
        // The refused press started no engine of its own, then or later.
        QCOMPARE(QFileInfo(starts).size(), 1);
    }

    void at_most_the_limit_run_and_the_rest_wait_in_order()
    {
        tessel::settings::conf()["simultaneous_downloads"] = 2;
        QTemporaryDir engines;
        QVERIFY(write_engine(engines.path(), "sleep 0.3"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        QStringList urls;
        for (int i = 0; i < 25; ++i)
            urls << server_.url(QString("q%1.mp4").arg(i));
        QTemporaryDir saveto;
        QVERIFY(press_download(urls, saveto.path()));

        // Every address has its row at once, in the order pressed; those beyond the limit wait.
        QCOMPARE(frame().tree->rowCount(), 25);
        for (int i = 0; i < urls.size(); ++i)
            QCOMPARE(frame().tree->row_of(urls[i]), i);
        for (const QString &url : urls.mid(2))
            QCOMPARE(row(url).value(5), QString("Queued"));
        // Queued addresses count as downloading; the notice stays within the screen.
        QVERIFY(press_download(urls, saveto.path()));
        QCOMPARE(shown_.size(), 1);
        QCOMPARE(shown_[0],
                 "These URLs are downloading:\n" + urls.mid(0, 20).join('\n') + "\nand 5 more");
        // Stop takes a queued address out of the queue.
        frame().stop_download(urls.last());
        QCOMPARE(row(urls.last()).value(5), QString("Stopped"));
        QVERIFY(!frame().run_of(urls.last()));

        int most_running = 0;
        QStringList order;
        const bool all_done = QTest::qWaitFor(
            [&] {
                int running = 0;
                for (const qint64 pid : descendants())
                    running += processes::command_line(pid).startsWith("sleep");
                most_running = std::max(most_running, running);
                for (const QString &url : urls.mid(0, 24)) {
                    if (!order.contains(url) && row(url).value(5) == "Succeed")
                        order << url;
                }
                return order.size() == 24 && !frame().run_of(urls[23]);
            },
            60000);
        qputenv("PATH", path);
        QVERIFY2(all_done, qPrintable(order.join(' ')));
        QVERIFY2(most_running <= 2 && most_running > 0, qPrintable(QString::number(most_running)));
        // Queued addresses start in the order they were pasted.
        for (int i = 4; i < 24; ++i)
            QVERIFY2(order.indexOf(urls[i]) > order.indexOf(urls[i - 4]),
                     qPrintable(order.join(' ')));
        QCOMPARE(row(urls.last()).value(5), QString("Stopped"));
    }

    void failures_while_a_box_is_open_join_one_list()
    {
        tessel::settings::conf()["simultaneous_downloads"] = 30;
        QTemporaryDir engines;
        QVERIFY(write_engine(engines.path(), "echo 'ERROR: Connection refused'; exit 1"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        QStringList urls;
        for (int i = 0; i < 25; ++i)
            urls << server_.url(QString("f%1.mp4").arg(i));
        const auto still_registered = [&] {
            return std::count_if(urls.begin(), urls.end(),
                                 [&](const QString &url) { return frame().run_of(url); });
        };
        // The first box stays open until every other download has failed.
        QStringList boxes;
        bool others_failed_while_open = false;
        tessel::set_message_handler([&](tessel::MessageKind, const QString &text) {
            boxes << text;
            if (boxes.size() == 1)
                others_failed_while_open =
                    QTest::qWaitFor([&] { return still_registered() == 1; }, 30000);
        });
        QTemporaryDir saveto;
        QVERIFY(press_download(urls, saveto.path()));
        QTRY_COMPARE_WITH_TIMEOUT(still_registered(), 0, 30000);
        qputenv("PATH", path);
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });

        QVERIFY(others_failed_while_open);
        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].count("Failed to download "), 1);
        QCOMPARE(boxes[1].count("Failed to download "), 20);
        QVERIFY2(boxes[1].endsWith("\nand 4 more"), qPrintable(boxes[1]));
        for (const QString &url : urls)
            QCOMPARE(row(url).value(5), QString("Failed"));
    }

    void without_a_private_claim_server_nothing_is_written()
    {
        // The claims are asked over a socket in a folder of this user's own.
        const QFileInfo folder(QFileInfo(qEnvironmentVariable(tessel::claims_variable)).path());
        QCOMPARE(folder.ownerId(), uint(getuid()));
        QCOMPARE(folder.permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());

        // Another account took the name of the folder first (here a file stands in for its
        // folder): there is no claim server, and no download may write.
        window_.reset();
        QTemporaryDir temp;
        QFile taken(temp.filePath(QString("runtime-") + getpwuid(getuid())->pw_name));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.close();
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"), tmpdir = qgetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        window_ = std::make_unique<tessel::MainWindow>();
        for (const auto &[name, value] :
             {std::pair{"XDG_RUNTIME_DIR", runtime}, {"TMPDIR", tmpdir}}) {
            if (value.isEmpty())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        QTemporaryDir saveto;
        const QString url = server_.url("a.mp4");
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), 10000);
        QCOMPARE(row(url).value(5), QString("Failed"));
        QCOMPARE(QDir(saveto.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(shown_.size(), 1);
        QVERIFY2(shown_[0].contains("cannot listen for file claims: "), qPrintable(shown_[0]));
    }

    void an_open_failure_box_holds_no_download_slot()
    {
        tessel::settings::conf()["simultaneous_downloads"] = 1;
        QTemporaryDir engines;
        QVERIFY(write_engine(engines.path(),
                             "case \"$*\" in *fails*) echo 'ERROR: Connection refused'; exit 1;; "
                             "esac; sleep 0.3"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        const QString failing = server_.url("fails.mp4");
        const QString waiting = server_.url("waits.mp4");
        bool waiting_ran_while_open = false;
        tessel::set_message_handler([&](tessel::MessageKind, const QString &) {
            waiting_ran_while_open =
                QTest::qWaitFor([&] { return row(waiting).value(5) == "Succeed"; }, 10000);
        });
        QTemporaryDir saveto;
        QVERIFY(press_download({failing, waiting}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(failing) && !frame().run_of(waiting), 30000);
        qputenv("PATH", path);
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });
        QVERIFY(waiting_ran_while_open);
        QCOMPARE(row(failing).value(5), QString("Failed"));
    }

    void a_saved_limit_applies_to_the_queue_at_once()
    {
        tessel::settings::conf()["simultaneous_downloads"] = 1;
        // Stand-in engines that run until `release` is there.
        QTemporaryDir engines;
        const QByteArray release = QFile::encodeName(engines.filePath("release"));
        QVERIFY(write_engine(engines.path(),
                             "while [ ! -e '" + release + "' ]; do sleep 0.05; done; exit 0"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        const QStringList urls = {server_.url("l1.mp4"), server_.url("l2.mp4"),
                                  server_.url("l3.mp4")};
        QTemporaryDir saveto;
        QVERIFY(press_download(urls, saveto.path()));
        QCOMPARE(row(urls[2]).value(5), QString("Queued"));
        const auto engines_running = [&] {
            int running = 0;
            for (const qint64 pid : descendants())
                running += processes::command_line(pid).contains("yt-dlp");
            return running;
        };

        // A higher limit starts the waiting ones now, not when a running one ends.
        window_->frame2->downloads_entry->setValue(3);
        window_->frame2->save();
        QTRY_COMPARE_WITH_TIMEOUT(engines_running(), 3, 10000);
        // A lower one lets the running ones finish: each ends as its engine does.
        window_->frame2->downloads_entry->setValue(1);
        window_->frame2->save();
        QVERIFY(write_script(QFile::decodeName(release), ""));
        for (const QString &url : urls)
            QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Succeed"), 10000);
        qputenv("PATH", path);
    }

    void hanging_engine_keeps_the_window_alive_and_ends_with_it()
    {
        QTemporaryDir engines;
        QVERIFY(write_engine(engines.path(), "exec sleep 1000"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(engines.path()) + ':' + path);
        QTemporaryDir saveto;
        QVERIFY(press_download({server_.url("a.mp4")}, saveto.path()));

        QList<qint64> started;
        QTRY_VERIFY_WITH_TIMEOUT((started = descendants()).size() >= 2, 10000);
        qputenv("PATH", path);
        // The window goes on answering while the engine says nothing.
        bool answered = false;
        QMetaObject::invokeMethod(
            window_->root.get(), [&answered] { answered = true; }, Qt::QueuedConnection);
        QTRY_VERIFY_WITH_TIMEOUT(answered, time_bound(1000));

        QElapsedTimer closing;
        closing.start();
        window_.reset();
        QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
        for (const qint64 pid : started)
            QTRY_VERIFY2_WITH_TIMEOUT(processes::has_ended(pid), processes::command_line(pid),
                                      2000);
    }

    // The download workers among `descendants`.
    QList<qint64> workers() const
    {
        QList<qint64> found;
        for (const qint64 pid : descendants()) {
            if (processes::command_line(pid).contains(tessel::download_worker_switch))
                found << pid;
        }
        return found;
    }

    // How many of the descendants run the engine.
    qsizetype engines() const
    {
        qsizetype found = 0;
        for (const qint64 pid : descendants()) {
            const QByteArray command = processes::command_line(pid);
            found += command.contains("yt_dlp") || command.contains("yt-dlp");
        }
        return found;
    }

    void a_spare_engine_waits_for_the_next_press_and_takes_it()
    {
        tessel::settings::conf()["keep_engine_ready"] = true;
        QTemporaryDir saveto;
        const QString url = slow_server_.url("copy5.mp4");
        // An address and a folder: after the window's first seconds, one worker waits there
        // with its engine.
        frame().url_entry->setPlainText(url);
        frame().path_entry->setText(saveto.path());
        QTRY_COMPARE_WITH_TIMEOUT(workers().size(), 1, 30000);
        const QList<qint64> spare = workers();
        QList<qint64> engine;
        QTRY_COMPARE_WITH_TIMEOUT((engine = processes::children_of(spare[0])).size(), 1, 30000);
        // Minimized, the window keeps none.
        window_->root->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(workers().isEmpty() && processes::has_ended(engine[0]), 5000);
        window_->root->showNormal();
        QTRY_COMPARE_WITH_TIMEOUT(workers().size(), 1, 30000);
        const QList<qint64> ready = workers();
        QVERIFY(ready != spare);

        // The press hands the download to the spare: its engine runs it, and no engine has the
        // address on its command line, as one a worker of its own starts would. (A window
        // event after the press may bring the next spare meanwhile.) Edits that keep the
        // folder, as the press's own, keep the spare.
        frame().url_entry->appendPlainText("not an address");
        QVERIFY(press_download({url}, saveto.path()));
        QTRY_VERIFY_WITH_TIMEOUT(row(url).value(2).endsWith('%'), 30000);
        QVERIFY(workers().contains(ready[0]));
        for (const qint64 pid : descendants())
            QVERIFY2(!processes::command_line(pid).contains(url.toUtf8()),
                     processes::command_line(pid).constData());
        frame().stop_download(url);
        QTRY_VERIFY_WITH_TIMEOUT(!frame().run_of(url), time_bound(1000));
        QTRY_COMPARE_WITH_TIMEOUT(row(url).value(5), QString("Stopped"), time_bound(1000));
        // Used, the spare is gone; a change of folder brings one there, and the close ends it.
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(ready[0]), time_bound(2000));
        frame().path_entry->setText(saveto.path() + "/");
        QTRY_COMPARE_WITH_TIMEOUT(workers().size(), 1, 30000);
        window_.reset();
        QTRY_VERIFY_WITH_TIMEOUT(descendants().isEmpty(), 2000);
    }

    void closing_the_window_stops_every_download()
    {
        tessel::settings::conf()["keep_engine_ready"] = true;
        QTemporaryDir saveto;
        QStringList urls;
        for (int i = 0; i < 8; ++i)
            urls << slow_server_.url(QString("copy%1.mp4").arg(i));
        QVERIFY(press_download(urls, saveto.path()));
        for (const QString &url : urls)
            QTRY_VERIFY_WITH_TIMEOUT(row(url).value(2).endsWith('%'), 60000);
        // Eight workers and eight engines, and once the window's first seconds have passed,
        // a spare worker with its engine for the next press. (The engines' own short-lived
        // helpers, such as a file claim, may come and go meanwhile on a busy machine.)
        QTRY_VERIFY_WITH_TIMEOUT(workers().size() == 9 && engines() == 9, 30000);

        QElapsedTimer closing;
        closing.start();
        window_.reset();
        QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
        // This process is a subreaper: whatever the downloads started and left would be its
        // child now.
        QTRY_VERIFY_WITH_TIMEOUT(descendants().isEmpty(), 2000);
        QCOMPARE(QDir(saveto.path()).entryList({"*.part"}, QDir::Files).size(), 8);
    }
};

int main(int argc, char *argv[])
{
    // Downloads start this program as their worker, as they start tessel in use.
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    QApplication app(argc, argv);
    TestDownloads test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_downloads.moc"
