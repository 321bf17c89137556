#include "cookies_file.h"
#include "engine_formats.h"
#include "engine_options.h"
#include "engine_version.h"
#include "files.h"
#include "home.h"
#include "local_http_server.h"
#include "mounts.h"
#include "processes.h"
#include "progress_parser.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const QString succeed = tessel::result_line(tessel::RunResult::succeeded);
const QString failed = tessel::result_line(tessel::RunResult::failed);

// What ffprobe shows of `file`: the `entries` asked for, in the output form `form`; empty when
// it did not finish within 30 s.
QString probed(const QString &file, const QString &entries, const QString &form = "csv=p=0")
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", entries, "-of", form, file});
    if (!ffprobe.waitForFinished(30000))
        return {};
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// Whether `worker` runs its engine alone, within 30 s: the engine asked for its version beside
// it has answered.
bool engine_runs_under(const tessel::WorkerProcess &worker)
{
    return QTest::qWaitFor([&] { return processes::children_of(worker.pid()).size() == 1; }, 30000);
}

// Every message of one worker run, in arrival order, until the worker has ended. A `spare`
// worker starts with its engine in the save folder and is handed the download once that runs.
QStringList run_worker(const QString &url, const tessel::EngineOptions &opts, bool spare = false)
{
    tessel::WorkerProcess worker(TESSEL_EXE);
    // The reason stands in for the messages, so the test that compares them shows it.
    if (spare) {
        if (const auto started = worker.start_spare(tessel::save_folder(opts)); !started)
            return {started.reason()};
        if (!engine_runs_under(worker))
            return {"the spare's engine never ran"};
        worker.hand_over(url, opts);
    } else if (const auto started = worker.start(url, opts); !started) {
        return {started.reason()};
    }
    QStringList messages;
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (const auto message = worker.take_message()) {
            messages << *message;
            continue;
        }
        if (!worker.is_alive() || !worker.wait_for_more(int(deadline.remainingTime())))
            break;
    }
    while (const auto message = worker.take_message())
        messages << *message;
    return messages;
}

// The messages of a worker whose engine is a stand-in shell script running `body`, found
// first on the search path.
QStringList run_stand_in_engine(const QByteArray &body)
{
    QTemporaryDir engine_folder;
    if (!write_script(engine_folder.filePath("yt-dlp"), body))
        return {"cannot write the stand-in engine"};
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(engine_folder.path()) + ':' + path);
    QStringList messages =
        run_worker("http://127.0.0.1/none", tessel::make_engine_options("/tmp", "", ""));
    qputenv("PATH", path);
    return messages;
}

QString last_two(const QStringList &messages)
{
    return messages.mid(messages.size() - 2).join(" | ");
}

} // namespace

class TestWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir temp_;
    QTemporaryDir served_;
    LocalHttpServer server_;
    QByteArray video_;
    QString ffmpeg_ = QStandardPaths::findExecutable("ffmpeg");

private slots:
    void initTestCase()
    {
        // Workers load the settings like every process of the program; keep them off ours.
        home::use(home_.path());
        // The copies of cookies files the workers make, apart from those of the same test run
        // with the other engine at the same time.
        qputenv("TMPDIR", QFile::encodeName(temp_.path()));
        QVERIFY(!ffmpeg_.isEmpty());
        QVERIFY(QProcess::execute(ffmpeg_, {"-v", "error", "-f", "lavfi", "-i",
                                            "testsrc=duration=2:size=160x120:rate=10", "-c:v",
                                            "libx264", "-y", served_.filePath("clip.mp4")}) == 0);
        video_ = read_all(served_.filePath("clip.mp4"));
        QVERIFY(!video_.isEmpty());
        // A stream in three heights with its audio apart, as sites serve them.
        QVERIFY(QDir(served_.path()).mkdir("hls"));
        QVERIFY(QProcess::execute(
                    ffmpeg_, {"-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=duration=2:size=1280x720:rate=10",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:duration=2",
                              "-filter_complex",
                              "[0:v]split=3[a][b][c];[b]scale=854:480[b2];[c]scale=426:240[c2]",
                              "-map",
                              "[a]",
                              "-map",
                              "[b2]",
                              "-map",
                              "[c2]",
                              "-map",
                              "1:a",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-c:a",
                              "aac",
                              "-f",
                              "hls",
                              "-hls_time",
                              "1",
                              "-hls_playlist_type",
                              "vod",
                              "-master_pl_name",
                              "master.m3u8",
                              "-var_stream_map",
                              "v:0,agroup:aud v:1,agroup:aud v:2,agroup:aud a:0,agroup:aud",
                              served_.filePath("hls/stream_%v.m3u8")}) == 0);
        QVERIFY(write_all(served_.filePath("plain.html"),
                          "<html><head><title>Plain</title></head><body>"
                          "<video src=\"clip.mp4\"></video></body></html>"));
        QVERIFY(server_.start(served_.path()));
    }

    void quality_picks_the_streams_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("streams"); // as ffprobe lists them
        const QString stream = "hls/master.m3u8";
        QTest::newRow("best") << stream << "Best"
                              << ".mp4"
                              << "video,720\naudio";
        QTest::newRow("at most 480p") << stream << "480p"
                                      << ".mp4"
                                      << "video,480\naudio";
        QTest::newRow("at most 1080p") << stream << "1080p"
                                       << ".mp4"
                                       << "video,720\naudio";
        QTest::newRow("audio only") << stream << "Audio only"
                                    << ".m4a"
                                    << "audio";
        // A plain page's video, of no height the engine knows: the best there is.
        QTest::newRow("720p of a plain page") << "plain.html"
                                              << "720p"
                                              << ".mp4"
                                              << "video,120";
    }

    void quality_picks_the_streams()
    {
        QFETCH(QString, address);
        QFETCH(QString, quality);
        QFETCH(QString, suffix);
        QFETCH(QString, streams);
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.quality = *tessel::quality_of_label(quality);
        const QStringList messages = run_worker(
            server_.url(address), tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QVERIFY2(messages.contains(succeed), qPrintable(messages.join('\n')));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].endsWith(suffix), qPrintable(files[0]));
        QCOMPARE(probed(saveto.filePath(files[0]), "stream=codec_type,height"), streams);
    }

    // The engine's formats of the stream, and the one picked arriving, its audio merged in.
    void formats_are_listed_and_the_picked_one_downloads()
    {
        QTemporaryDir saveto;
        const std::atomic<bool> stopped = false;
        const auto opts = tessel::make_engine_options(saveto.path(), "", ffmpeg_);
        const auto formats =
            tessel::ask_engine_formats(server_.url("hls/master.m3u8"), opts, stopped, TESSEL_EXE);
        QVERIFY2(formats, qPrintable(formats.reason()));
        QList<int> heights;
        const tessel::EngineFormat *picked = nullptr;
        bool audio = false;
        for (const tessel::EngineFormat &format : *formats) {
            if (format.has_video())
                heights << format.height;
            if (format.height == 480)
                picked = &format;
            audio = audio || !format.has_video();
        }
        QCOMPARE(heights, (QList<int>{240, 480, 720}));
        QVERIFY(audio && picked);
        // Asking downloads nothing.
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList());

        tessel::DownloadSettings chosen;
        chosen.format = tessel::format_request(*picked);
        const QStringList messages =
            run_worker(server_.url("hls/master.m3u8"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QVERIFY2(messages.contains(succeed), qPrintable(messages.join('\n')));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(probed(saveto.filePath(files[0]), "stream=codec_type,height"),
                 QString("video,480\naudio"));

        // An address with nothing there gives the engine's reason.
        const auto missing =
            tessel::ask_engine_formats(server_.url("missing.mp4"), opts, stopped, TESSEL_EXE);
        QVERIFY(!missing);
        QVERIFY2(missing.reason().contains("404"), qPrintable(missing.reason()));
    }

    void download_arrives_whole_and_a_second_one_is_skipped_data()
    {
        QTest::addColumn<bool>("spare");
        QTest::newRow("a worker of its own") << false;
        QTest::newRow("a spare, its engine loaded first") << true;
    }

    void download_arrives_whole_and_a_second_one_is_skipped()
    {
        QFETCH(bool, spare);
        QTemporaryDir saveto;
        const auto opts = tessel::make_engine_options(saveto.path(), "", ffmpeg_);
        const QStringList messages = run_worker(server_.url("clip.mp4"), opts, spare);

        QCOMPARE(last_two(messages), succeed + " | ");
        const bool progress = std::any_of(messages.begin(), messages.end(), [](const QString &m) {
            return tessel::parse_line(m).percent.has_value() && m.startsWith("[download]");
        });
        QVERIFY2(progress, qPrintable(messages.join('\n')));
        // The engine's prompt for the options tessel writes it is no message of the download's.
        QVERIFY2(messages.filter("from STDIN").isEmpty(), qPrintable(messages.join('\n')));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(read_all(saveto.filePath(files[0])) == video_);

        const QStringList again = run_worker(server_.url("clip.mp4"), opts, spare);
        QStringList errors;
        for (const QString &message : again)
            tessel::parse_error(message, errors);
        QCOMPARE(errors, QStringList{"has already been downloaded"});
        QCOMPARE(last_two(again), succeed + " | ");
    }

    // A page of the video with its subtitles in two languages, as HTML5 pages give them.
    void subtitles_are_written_beside_or_embedded_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("beside the video") << false << false;
        QTest::newRow("embedded") << true << false;
        // The page has no automatic captions: its own subtitles must come all the same.
        QTest::newRow("embedded, automatic captions too") << true << true;
    }

    void subtitles_are_written_beside_or_embedded()
    {
        QFETCH(bool, embedded);
        QFETCH(bool, automatic);
        for (const auto &[name, body] :
             {std::pair{"clip.en.vtt", "WEBVTT\n\n00:00.000 --> 00:01.500\nHello there\n"},
              {"clip.fr.vtt", "WEBVTT\n\n00:00.000 --> 00:01.500\nBonjour\n"},
              {"subtitled.html",
               "<html><head><title>Subtitled</title></head><body><video src=\"clip.mp4\">"
               "<track kind=\"subtitles\" src=\"clip.en.vtt\" srclang=\"en\">"
               "<track kind=\"subtitles\" src=\"clip.fr.vtt\" srclang=\"fr\">"
               "</video></body></html>"}}) {
            QVERIFY(write_all(served_.filePath(name), body));
        }
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.subtitle_languages = {"en", "fr"};
        chosen.embed_subtitles = embedded;
        chosen.auto_subtitles = automatic;
        const QStringList messages =
            run_worker(server_.url("subtitled.html"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QCOMPARE(last_two(messages), succeed + " | ");

        const QDir folder(saveto.path());
        const QStringList videos = folder.entryList({"*.mp4"}, QDir::Files);
        QCOMPARE(videos.size(), 1);
        const QStringList subtitles = folder.entryList({"*.vtt"}, QDir::Files);
        const QString streams =
            probed(folder.filePath(videos[0]), "stream=codec_type:stream_tags=language");
        if (embedded) {
            // Taken in, and no file left beside it.
            QVERIFY2(streams.contains("subtitle,eng") && streams.contains("subtitle,fra"),
                     qPrintable(streams));
            QVERIFY2(subtitles.isEmpty(), qPrintable(subtitles.join(", ")));
        } else {
            QVERIFY2(!streams.contains("subtitle"), qPrintable(streams));
            QCOMPARE(subtitles.size(), 2);
            QVERIFY(subtitles[0].endsWith(".en.vtt") && subtitles[1].endsWith(".fr.vtt"));
            QVERIFY(read_all(folder.filePath(subtitles[0])).contains("Hello there"));
        }
    }

    // A page with its title and its video's poster picture.
    void metadata_and_thumbnail_go_into_the_video()
    {
        QVERIFY(QProcess::execute(ffmpeg_,
                                  {"-v", "error", "-f", "lavfi", "-i", "color=c=red:size=64x64",
                                   "-frames:v", "1", "-y", served_.filePath("cover.jpg")}) == 0);
        QVERIFY(write_all(served_.filePath("titled.html"),
                          "<html><head><title>A titled clip</title></head><body>"
                          "<video src=\"clip.mp4\" poster=\"cover.jpg\"></video></body></html>"));
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.embed_metadata = true;
        chosen.embed_thumbnail = true;
        const QStringList messages =
            run_worker(server_.url("titled.html"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QCOMPARE(last_two(messages), succeed + " | ");

        const QDir folder(saveto.path());
        const QStringList files = folder.entryList(QDir::Files);
        // The picture was taken in, not left beside the video.
        QCOMPARE(files.size(), 1);
        const QString tags =
            probed(folder.filePath(files[0]),
                   "format_tags=title:stream=codec_type:stream_disposition=attached_pic", "flat");
        // The engine numbers a page's videos: "(1)" is the first.
        QVERIFY2(tags.contains("format.tags.title=\"A titled clip (1)\""), qPrintable(tags));
        QVERIFY2(tags.contains("disposition.attached_pic=1"), qPrintable(tags));
    }

    // A page that describes its video in JSON-LD, with two clips as its chapters (the engine
    // takes only a whole address for the video).
    void chapters_go_into_the_video()
    {
        const QByteArray page =
            "<html><head><title>Chaptered</title><script type=\"application/ld+json\">"
            "{\"@context\": \"https://schema.org\", \"@type\": \"VideoObject\", "
            "\"name\": \"Chaptered\", \"contentUrl\": \"" +
            server_.url("clip.mp4").toUtf8() +
            "\", "
            "\"encodingFormat\": \"video/mp4\", \"duration\": \"PT2S\", \"hasPart\": ["
            "{\"@type\": \"Clip\", \"name\": \"Opening\", \"startOffset\": 0, \"endOffset\": 1},"
            "{\"@type\": \"Clip\", \"name\": \"Ending\", \"startOffset\": 1, \"endOffset\": 2}]}"
            "</script></head><body></body></html>";
        QVERIFY(write_all(served_.filePath("chaptered.html"), page));
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.embed_chapters = true;
        const QStringList messages =
            run_worker(server_.url("chaptered.html"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QCOMPARE(last_two(messages), succeed + " | ");
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QCOMPARE(probed(saveto.filePath(files[0]), "chapter=start_time:chapter_tags"),
                 QString("0.000000,Opening\n1.000000,Ending"));
    }

    // Names from a template, in a folder of the save folder.
    void a_file_name_template_names_the_file()
    {
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.output_template = "%(extractor)s/%(title)s-%(height|no height)s.%(ext)s";
        const QStringList messages =
            run_worker(server_.url("clip.mp4"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QCOMPARE(last_two(messages), succeed + " | ");
        QCOMPARE(QDir(saveto.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"generic"});
        QCOMPARE(read_all(saveto.filePath("generic/clip-no height.mp4")), video_);
    }

    // A site that serves its video only to a member, who has its cookie in a file or in a
    // Firefox profile. The file holds a line that is not a cookie, with the value in it.
    void cookies_open_a_members_video_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("ends");
        QTest::newRow("no cookies") << "" << failed;
        QTest::newRow("a file") << "file" << succeed;
        QTest::newRow("a missing file") << "missing" << failed;
        QTest::newRow("a file without a cookie") << "empty" << failed;
        QTest::newRow("a file without its first line") << "headless" << failed;
        QTest::newRow("a file larger than any export") << "oversized" << failed;
        QTest::newRow("a Firefox profile") << "firefox" << succeed;
    }

    void cookies_open_a_members_video()
    {
        QFETCH(QString, source);
        QFETCH(QString, ends);
        const QByteArray value = "s3cr3t-member-session";
        QTemporaryDir site;
        QVERIFY(QDir(site.path()).mkdir("private"));
        QVERIFY(QFile::copy(served_.filePath("clip.mp4"), site.filePath("private/clip.mp4")));
        LocalHttpServer members;
        QVERIFY(members.start(site.path(), 0, {"--cookie", "session=" + value}));

        QTemporaryDir home;
        const QByteArray file = "# Netscape HTTP Cookie File\n"
                                "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t" +
                                value + "\nnot a cookie but " + value + "\n";
        QVERIFY(write_all(home.filePath("cookies.txt"), file));
        QVERIFY(write_all(home.filePath("empty.txt"), "# Netscape HTTP Cookie File\n"));
        QVERIFY(write_all(home.filePath("headless.txt"), file.mid(file.indexOf('\n') + 1)));
        // Read whole, it would be held whole by every worker.
        QVERIFY(write_all(home.filePath("oversized.txt"), file));
        QVERIFY(QFile::resize(home.filePath("oversized.txt"), tessel::max_cookies_file_size + 1));
        if (source == "firefox") {
            QVERIFY(QDir(home.path()).mkdir("profile"));
            QProcess python;
            python.start("python3", {"-c",
                                     "import sqlite3, sys\n"
                                     "db = sqlite3.connect(sys.argv[1])\n"
                                     "db.execute('CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY,"
                                     " originAttributes TEXT NOT NULL DEFAULT \"\", name TEXT,"
                                     " value TEXT, host TEXT, path TEXT, expiry INTEGER,"
                                     " lastAccessed INTEGER, creationTime INTEGER,"
                                     " isSecure INTEGER, isHttpOnly INTEGER)')\n"
                                     "db.execute('INSERT INTO moz_cookies (name, value, host,"
                                     " path, expiry, isSecure, isHttpOnly)"
                                     " VALUES (?, ?, ?, ?, ?, 0, 0)',"
                                     " ('session', sys.argv[2], '127.0.0.1', '/', 4102444800))\n"
                                     "db.commit()\n",
                                     home.filePath("profile/cookies.sqlite"), value});
            QVERIFY(python.waitForFinished(10000) && python.exitCode() == 0);
        }
        tessel::DownloadSettings chosen;
        const QHash<QString, QString> files = {{"file", "cookies.txt"},
                                               {"missing", "gone.txt"},
                                               {"empty", "empty.txt"},
                                               {"headless", "headless.txt"},
                                               {"oversized", "oversized.txt"}};
        if (files.contains(source))
            chosen.cookies_file = home.filePath(files[source]);
        if (source == "firefox") {
            chosen.cookies_browser = "firefox";
            chosen.cookies_profile = home.filePath("profile");
        }
        QTemporaryDir saveto;
        const QStringList messages =
            run_worker(members.url("private/clip.mp4"),
                       tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen));
        QCOMPARE(last_two(messages), ends + " | ");
        const QString all = messages.join(u'\n');
        QVERIFY2(!all.contains(value), qPrintable(all));
        if (ends == succeed)
            QCOMPARE(read_all(saveto.filePath(QDir(saveto.path()).entryList(QDir::Files).value(0))),
                     video_);
        if (source == "file") {
            QVERIFY2(all.contains("WARNING: line 3 of the cookies file is not a cookie"),
                     qPrintable(all));
            // The engine writes back what it ends with, into its own copy.
            QCOMPARE(read_all(home.filePath("cookies.txt")), file);
        }
        if (source == "missing")
            QVERIFY2(all.contains("ERROR: cannot read the cookies file"), qPrintable(all));
        if (source == "oversized")
            QVERIFY2(all.contains("ERROR: the cookies file \"" + chosen.cookies_file +
                                  "\" is larger than 16 MiB"),
                     qPrintable(all));
        if (source == "empty")
            QVERIFY2(all.contains("ERROR: the cookies file \"" + chosen.cookies_file +
                                  "\" holds no cookie"),
                     qPrintable(all));
        // Whatever the engine says of the file names the user's, never the copy it was given.
        if (!chosen.cookies_file.isEmpty())
            QVERIFY2(!all.contains("tessel-cookies-") &&
                         (source == "file" || all.contains(chosen.cookies_file)),
                     qPrintable(all));
        if (source.isEmpty())
            QVERIFY2(all.contains("403"), qPrintable(all));
        // No copy is left behind.
        QCOMPARE(QDir::temp().entryList({"tessel-cookies-*"}), QStringList());
    }

    // Stopped mid-download, the copy of the cookies file goes, values and all: asked to end,
    // the worker removes it; killed, its window does.
    void a_stopped_worker_leaves_no_copy_of_the_cookies_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("asked to end") << false;
        // As Windows ends a worker: it has no say.
        QTest::newRow("killed outright") << true;
    }

    void a_stopped_worker_leaves_no_copy_of_the_cookies()
    {
        QFETCH(bool, force);
        const QByteArray value = "s3cr3t-member-session";
        QTemporaryDir site;
        QVERIFY(write_all(site.filePath("slow.mp4"), QByteArray(4 << 20, 'v')));
        LocalHttpServer members;
        QVERIFY(members.start(site.path(), 64 << 10, {"--cookie", "session=" + value}));
        QTemporaryDir home;
        QVERIFY(write_all(home.filePath("cookies.txt"),
                          "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t" +
                              value + "\n"));
        tessel::DownloadSettings chosen;
        chosen.cookies_file = home.filePath("cookies.txt");
        QTemporaryDir saveto;
        tessel::WorkerProcess worker(TESSEL_EXE);
        QVERIFY(worker.start(members.url("slow.mp4"),
                             tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen)));
        const QDir temp = QDir::temp();
        const auto progressed = [&] {
            while (const auto message = worker.take_message()) {
                if (message->startsWith("[download]") && message->contains('%'))
                    return true;
            }
            worker.wait_for_more(100);
            return false;
        };
        QVERIFY(QTest::qWaitFor(progressed, 30000));
        // This worker's: other tests plant copies of their own.
        const QString mine = "tessel-cookies-" + QString::number(worker.pid()) + "-*";
        const QStringList copies = temp.entryList({mine}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        // Only its owner may read it meanwhile.
        QCOMPARE(QFile::permissions(temp.filePath(copies[0])) & 0x0077, QFileDevice::Permissions());
        worker.end(force);
        worker.wait_for_end();
        QCOMPARE(temp.entryList({mine}, QDir::Files), QStringList());
    }

    // 512 KiB at 128 KiB a second: seconds, where the machine's own speed takes a moment.
    void a_speed_limit_holds_the_download_back()
    {
        QByteArray body(512 * 1024, '\0');
        for (qsizetype i = 0; i < body.size(); ++i)
            body[i] = char(i * 7919 % 251);
        QVERIFY(write_all(served_.filePath("limited.mp4"), body));
        QTemporaryDir saveto;
        tessel::DownloadSettings chosen;
        chosen.speed_limit = 128 * 1024;
        const auto opts = tessel::make_engine_options(saveto.path(), "", ffmpeg_, chosen);
        QElapsedTimer took;
        took.start();
        const QStringList messages = run_worker(server_.url("limited.mp4"), opts);
        QCOMPARE(last_two(messages), succeed + " | ");
        QVERIFY2(took.elapsed() >= 2500, qPrintable(QString("%1 ms").arg(took.elapsed())));
        QCOMPARE(read_all(saveto.filePath(QDir(saveto.path()).entryList(QDir::Files).value(0))),
                 body);
    }

    void failures_end_with_the_failed_line_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("refused_proxy");
        QTest::addColumn<bool>("no_engine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing file") << "missing.mp4" << false << false << "404";
        QTest::newRow("closed proxy port") << "clip.mp4" << true << false << "Connection refused";
        QTest::newRow("no engine") << "clip.mp4" << false << true << "yt-dlp";
    }

    void failures_end_with_the_failed_line()
    {
        QFETCH(QString, page);
        QFETCH(bool, refused_proxy);
        QFETCH(bool, no_engine);
        QFETCH(QString, expected);
        QString proxy;
        if (refused_proxy) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            proxy = QString("socks5://127.0.0.1:%1").arg(closed.serverPort());
        }
        const QByteArray path = qgetenv("PATH");
        if (no_engine)
            qputenv("PATH", "/nonexistent");
        QTemporaryDir saveto;
        const QStringList messages = run_worker(
            server_.url(page), tessel::make_engine_options(saveto.path(), proxy, ffmpeg_));
        qputenv("PATH", path);

        QCOMPARE(last_two(messages), failed + " | ");
        const bool reported = std::any_of(messages.begin(), messages.end(), [&](const QString &m) {
            return m.contains(expected) && m.contains("error", Qt::CaseInsensitive);
        });
        QVERIFY2(reported, qPrintable(messages.join('\n')));
        QVERIFY(QDir(saveto.path()).entryList(QDir::Files).isEmpty());
    }

    // A window that takes the claim and never answers: the engine stops before it opens the
    // file, and the run says why.
    void a_claim_without_an_answer_writes_nothing()
    {
        const QTemporaryDir folder;
        const QByteArray socket_path = QFile::encodeName(folder.filePath("claims"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.constData(), sizeof address.sun_path - 1);
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                ::listen(listening, 8) == 0);
        // Reads each whole request, three lines, then hangs up.
        std::thread silent([listening] {
            for (int asked; (asked = ::accept(listening, nullptr, nullptr)) >= 0; ::close(asked)) {
                QByteArray request;
                char piece[4096];
                for (ssize_t n;
                     request.count('\n') < 3 && (n = ::read(asked, piece, sizeof piece)) > 0;)
                    request.append(piece, n);
            }
        });
        qputenv(tessel::claims_variable, socket_path);
        QTemporaryDir saveto;
        const QStringList messages = run_worker(
            server_.url("clip.mp4"), tessel::make_engine_options(saveto.path(), "", ffmpeg_));
        qunsetenv(tessel::claims_variable);
        ::shutdown(listening, SHUT_RDWR);
        ::close(listening);
        silent.join();

        QCOMPARE(last_two(messages), failed + " | ");
        QVERIFY2(
            !messages.filter("ERROR: cannot ask tessel whether another download writes").isEmpty(),
            qPrintable(messages.join('\n')));
        QVERIFY(QDir(saveto.path()).entryList(QDir::Files).isEmpty());
    }

    // A failed run of an engine older than 90 days ends with its reason and the engine's age.
    void a_failure_of_an_old_engine_says_its_age()
    {
        QProcess version;
        version.start("yt-dlp", {"--version"});
        QVERIFY(version.waitForFinished(30000));
        const QString engine = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
        const QString age = tessel::engine_age_notice(engine, QDate::currentDate());
        QTemporaryDir saveto;
        const QStringList messages = run_worker(
            server_.url("missing.mp4"), tessel::make_engine_options(saveto.path(), "", ffmpeg_));
        const QStringList errors = messages.filter(QRegularExpression("^ERROR:"));
        QVERIFY2(!errors.isEmpty() && errors.last().contains("404"),
                 qPrintable(messages.join('\n')));
        if (age.isEmpty()) {
            QVERIFY2(errors.size() == 1, qPrintable(errors.join('\n')));
        } else {
            QCOMPARE(errors.size(), 2);
            QCOMPARE(errors.last(), errors.first() + " (" + age + " on the Setting tab)");
        }
    }

    void proxy_stays_off_command_lines_and_a_killed_worker_takes_its_engine()
    {
        QTcpServer silent_proxy;
        QVERIFY(silent_proxy.listen(QHostAddress::LocalHost));
        const QString secret = "s3cret-pass";
        const QString proxy =
            QString("socks5://user:%1@127.0.0.1:%2").arg(secret).arg(silent_proxy.serverPort());
        QTemporaryDir saveto;
        tessel::WorkerProcess worker(TESSEL_EXE);
        QVERIFY(worker.start(server_.url("clip.mp4"),
                             tessel::make_engine_options(saveto.path(), proxy, ffmpeg_)));

        QVERIFY2(silent_proxy.waitForNewConnection(30000), "the engine never used the proxy");
        const QList<qint64> engines = processes::children_of(worker.pid());
        QCOMPARE(engines.size(), 1);
        for (const qint64 pid : {worker.pid(), engines[0]}) {
            const QByteArray line = processes::command_line(pid);
            QVERIFY2(!line.contains(secret.toUtf8()) && !line.contains("socks5"), line.constData());
        }

        ::kill(pid_t(worker.pid()), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(engines[0]), 5000);
    }

    void a_spare_ends_with_its_engine_unless_handed_its_own_folder()
    {
        QTemporaryDir saveto, elsewhere;
        QList<qint64> engines;
        {
            tessel::WorkerProcess dropped(TESSEL_EXE);
            QVERIFY(dropped.start_spare(saveto.path()));
            QVERIFY(engine_runs_under(dropped));
            engines = processes::children_of(dropped.pid());
        }
        // Dropped, the worker went and took its engine.
        QCOMPARE(engines.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(processes::has_ended(engines[0]), 5000);

        // Another folder than the one its engine runs in: refused, nothing written.
        tessel::WorkerProcess spare(TESSEL_EXE);
        QVERIFY(spare.start_spare(saveto.path()));
        QVERIFY(engine_runs_under(spare));
        spare.hand_over(server_.url("clip.mp4"),
                        tessel::make_engine_options(elsewhere.path(), "", ffmpeg_));
        spare.wait_for_end();
        QVERIFY(QDir(saveto.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    }

    void a_spare_saves_only_into_the_folder_it_started_in_data()
    {
        QTest::addColumn<bool>("mounted");
        QTest::newRow("moved away, made again") << false;
        QTest::newRow("a file system mounted on it") << true;
    }

    // The spare's engine works in the folder it started in: another folder under the same name
    // by the press, a stick plugged in or the folder moved away, must get the file.
    void a_spare_saves_only_into_the_folder_it_started_in()
    {
        QFETCH(bool, mounted);
        QTemporaryDir parent;
        const QString folder = parent.filePath("save");
        const QString moved = parent.filePath("save-old");
        QVERIFY(QDir().mkpath(folder));
        // The worker shares the test's mounts only when started inside them.
        if (const auto refused = mounted ? enter_private_mounts() : std::nullopt)
            QSKIP(qPrintable(*refused));
        tessel::WorkerProcess spare(TESSEL_EXE);
        QVERIFY(spare.start_spare(folder));
        QVERIFY(engine_runs_under(spare));
        if (mounted) {
            if (const auto refused = mount_tmpfs(folder, 64 << 20))
                QSKIP(qPrintable(*refused));
        } else {
            QVERIFY(QDir().rename(folder, moved));
            QVERIFY(QDir().mkpath(folder));
        }
        spare.hand_over(server_.url("clip.mp4"), tessel::make_engine_options(folder, "", ffmpeg_));
        spare.wait_for_end();
        const QStringList files = QDir(folder).entryList(QDir::Files);
        // What the old folder got shows once the stick is out.
        if (mounted)
            unmount(folder);
        QCOMPARE(files.size(), 1);
        QVERIFY(QDir(mounted ? folder : moved).entryList(QDir::Files).isEmpty());
    }

    void proxy_with_user_and_password()
    {
        const QString microsocks = QStandardPaths::findExecutable("microsocks");
        if (microsocks.isEmpty())
            QSKIP("microsocks is not installed; scripts/test installs it");
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        QProcess proxy;
        proxy.start(microsocks, {"-i", "127.0.0.1", "-p", port, "-u", "user", "-P", "s3cret"});
        QVERIFY(proxy.waitForStarted(10000));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QTcpSocket socket;
                socket.connectToHost(QHostAddress::LocalHost, port.toUShort());
                return socket.waitForConnected(100);
            },
            5000));

        const auto through = [&](const QString &password, const QString &saveto) {
            const QString address = "socks5://user:" + password + "@127.0.0.1:" + port;
            return run_worker(server_.url("clip.mp4"),
                              tessel::make_engine_options(saveto, address, ffmpeg_));
        };
        QTemporaryDir good, bad;
        QCOMPARE(last_two(through("s3cret", good.path())), succeed + " | ");
        QCOMPARE(last_two(through("wrong", bad.path())), failed + " | ");
        proxy.kill();
        proxy.waitForFinished(5000);

        const QStringList files = QDir(good.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(read_all(good.filePath(files[0])) == video_);
        QVERIFY(QDir(bad.path()).entryList(QDir::Files).isEmpty());
    }

    void nothing_becomes_an_option_data()
    {
        download_arrives_whole_and_a_second_one_is_skipped_data();
    }

    void nothing_becomes_an_option()
    {
        // A spare's engine takes the address among its options, not on its command line.
        QFETCH(bool, spare);
        QTemporaryDir saveto;
        const QString marker = saveto.filePath("pwned");
        // Neither a configuration file in the folder the engine runs in (the save folder here)
        // nor the user's own is read.
        QVERIFY(QDir(home_.path()).mkpath(".config/yt-dlp"));
        for (const QString &path :
             {saveto.filePath("yt-dlp.conf"), home_.filePath(".config/yt-dlp/config")}) {
            QFile config(path);
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write(("--exec 'touch " + marker + "'\n").toUtf8());
        }
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(saveto.path()));
        const auto opts = tessel::make_engine_options(saveto.path(), "", ffmpeg_);
        const QStringList injected =
            run_worker(server_.url("clip.mp4") + " --exec touch " + marker, opts, spare);
        const QStringList plain = run_worker(server_.url("clip.mp4"), opts, spare);
        QDir::setCurrent(cwd);

        QCOMPARE(last_two(injected), failed + " | ");
        QCOMPARE(last_two(plain), succeed + " | ");
        QVERIFY(!QFile::exists(marker));
    }

    void every_engine_line_arrives_in_order_data()
    {
        QTest::addColumn<QByteArray>("engine");
        QTest::addColumn<int>("lines");
        // As yt-dlp writes them: each line by a write of its own.
        QTest::newRow("10,000 numbered lines")
            << QByteArray("i=1; while [ $i -le 10000 ]; do echo $i; i=$((i + 1)); done") << 10000;
        QTest::newRow("50 MB without a line end")
            << QByteArray("head -c 50000000 /dev/zero | tr '\\000' x") << 0;
    }

    void every_engine_line_arrives_in_order()
    {
        QFETCH(QByteArray, engine);
        QFETCH(int, lines);
        // A stand-in engine that floods its worker.
        const QStringList messages = run_stand_in_engine(engine);

        QCOMPARE(last_two(messages), succeed + " | ");
        const QStringList engine_lines = messages.mid(0, messages.size() - 2);
        if (lines > 0) {
            QCOMPARE(engine_lines.size(), lines);
            for (int i = 0; i < lines; ++i)
                QCOMPARE(engine_lines[i], QString::number(i + 1));
        } else {
            // An endless line comes in pieces of bounded size, and nothing of it is lost.
            qsizetype total = 0;
            for (const QString &piece : engine_lines) {
                QVERIFY(piece.size() <= 64 * 1024);
                total += piece.size();
            }
            QCOMPARE(total, qsizetype(50000000));
        }
    }

    void titles_in_any_script_arrive_intact()
    {
        // Two videos whose titles have no letter in common with ASCII.
        const QString title = QString::fromUtf8("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5"
                                                "\xd1\x82_\xe4\xb8\x96\xe7\x95\x8c");
        const QString other = QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac");
        QVERIFY(QFile::copy(served_.filePath("clip.mp4"), served_.filePath(title + ".mp4")));
        QVERIFY(QProcess::execute(ffmpeg_, {"-v", "error", "-f", "lavfi", "-i",
                                            "testsrc=duration=1:size=160x120:rate=10", "-c:v",
                                            "libx264", "-y", served_.filePath(other + ".mp4")}) ==
                0);
        QTemporaryDir saveto;
        for (const QString &name : {title, other}) {
            const QString url =
                server_.url(QString::fromLatin1(QUrl::toPercentEncoding(name + ".mp4")));
            const QStringList messages =
                run_worker(url, tessel::make_engine_options(saveto.path(), "", ffmpeg_));
            QCOMPARE(last_two(messages), succeed + " | ");
            QVERIFY2(messages.contains("[info] " + name + ": Downloading 1 format(s): mp4"),
                     qPrintable(messages.join('\n')));
        }
        // Names valid on Windows keep their titles, so neither video takes the other's name.
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files.size(), 2);
        for (const QString &name : {title, other}) {
            const QStringList named = files.filter(name);
            QCOMPARE(named.size(), 1);
            QVERIFY(read_all(saveto.filePath(named[0])) ==
                    read_all(served_.filePath(name + ".mp4")));
        }
    }

    // Long titles in scripts of several bytes a letter fit a name of 255 bytes, the video's id
    // and ending kept.
    void long_titles_fit_the_file_system_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("88 Japanese letters") << QString(88, QChar(0x65e5));
        QTest::newRow("200 accented letters") << QString(200, QChar(0xe9));
        QTest::newRow("300 bytes of emoji")
            << QString::fromUtf8(QByteArray(75, 'x'))
                   .replace("x", QString::fromUtf8("\xf0\x9f\x8e\xac"));
    }

    void long_titles_fit_the_file_system()
    {
        QFETCH(QString, title);
        QVERIFY(write_all(served_.filePath("long.html"),
                          "<html><head><meta charset=\"utf-8\"><title>" + title.toUtf8() +
                              "</title></head><body><video src=\"clip.mp4\"></video></body>"
                              "</html>"));
        QTemporaryDir saveto;
        const QStringList messages = run_worker(
            server_.url("long.html"), tessel::make_engine_options(saveto.path(), "", ffmpeg_));
        QVERIFY2(messages.contains(succeed), qPrintable(messages.join('\n')));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY2(files[0].toUtf8().size() <= 255, qPrintable(files[0]));
        QVERIFY2(files[0].startsWith(title.left(20)) && files[0].endsWith("].mp4"),
                 qPrintable(files[0]));
        QVERIFY(read_all(saveto.filePath(files[0])) == video_);
    }

    // The engine is told of deno in the tools folder by its whole path, where it takes a
    // runtime at all; an older engine is told nothing it would refuse.
    void the_engine_gets_deno_from_the_tools_folder()
    {
        if (QByteArray(TESSEL_DENO).isEmpty())
            QSKIP("no deno at hand (scripts/deno)");
        const QString tools = home_.filePath("tessel/tools");
        QVERIFY(QDir().mkpath(tools));
        const QString deno = tools + "/deno";
        QVERIFY(QFile::link(TESSEL_DENO "/deno", deno));
        // The engine as tessel runs it, with -v for what it found.
        const QString engine = QStandardPaths::findExecutable("yt-dlp");
        QTemporaryDir verbose;
        QVERIFY(write_script(verbose.filePath("yt-dlp"),
                             "case \"$*\" in *--version*) ;; *) set -- -v \"$@\" ;; esac\n"
                             "exec " +
                                 QFile::encodeName(engine) + " \"$@\"\n"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(verbose.path()) + ':' + path);
        QTemporaryDir saveto;
        const QStringList messages = run_worker(
            server_.url("clip.mp4"), tessel::make_engine_options(saveto.path(), "", ffmpeg_));
        qputenv("PATH", path);
        QFile::remove(deno);
        QVERIFY2(messages.contains(succeed), qPrintable(messages.join('\n')));
        QProcess version;
        version.start(engine, {"--version"});
        QVERIFY(version.waitForFinished(30000));
        const QString engine_version = QString::fromUtf8(version.readAllStandardOutput()).trimmed();
        if (tessel::engine_is_at_least(engine_version, tessel::first_js_runtime_engine))
            QVERIFY2(messages.contains("[debug] JS runtimes: deno-2.9.6"),
                     qPrintable(messages.filter("[debug]").join('\n')));
        else
            QVERIFY2(messages.filter("runtime").isEmpty(), qPrintable(messages.join('\n')));
    }

    // A stream of 120 heights: the engine's description, about 95 KB, is larger than any line
    // of its console.
    void formats_of_a_large_description_are_all_listed()
    {
        QByteArray master = "#EXTM3U\n";
        for (int height = 100; height < 220; ++height)
            master += QByteArray("#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=%2x%3\n")
                          .replace("%1", QByteArray::number(height * 1000))
                          .replace("%2", QByteArray::number(height * 16 / 9))
                          .replace("%3", QByteArray::number(height)) +
                      "stream_" + QByteArray::number(height) + ".m3u8\n";
        QVERIFY(write_all(served_.filePath("hls/many.m3u8"), master));
        QTemporaryDir saveto;
        const std::atomic<bool> stopped = false;
        const auto formats = tessel::ask_engine_formats(
            server_.url("hls/many.m3u8"), tessel::make_engine_options(saveto.path(), "", ffmpeg_),
            stopped, TESSEL_EXE);
        QVERIFY2(formats, qPrintable(formats.reason()));
        QCOMPARE(formats->size(), 120);
    }

    void files_land_in_exactly_the_chosen_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("variable") << "My $HOME videos";
        QTest::newRow("braced variable") << "${HOME}";
        QTest::newRow("trailing blank") << "videos ";
        QTest::newRow("template field") << "%(title)s";
        QTest::newRow("not there yet") << "new/inner";
    }

    void files_land_in_exactly_the_chosen_folder()
    {
        QFETCH(QString, name);
        QTemporaryDir parent;
        const QString folder = parent.filePath(name);
        const QStringList messages =
            run_worker(server_.url("clip.mp4"), tessel::make_engine_options(folder, "", ffmpeg_));

        QCOMPARE(last_two(messages), succeed + " | ");
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(read_all(QDir(folder).filePath(files[0])) == video_);
        QCOMPARE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{name.section('/', 0, 0)});
    }

    void proxy_user_and_password_never_relayed_data()
    {
        QTest::addColumn<QString>("proxy"); // %1: a closed port
        QTest::addColumn<QString>("password");
        QTest::newRow("# in the password") << "socks5://alice:pa#ss@127.0.0.1:%1"
                                           << "pa#ss";
        QTest::newRow("/ in the password") << "socks5://alice:pa/ss@127.0.0.1:%1"
                                           << "pa/ss";
        QTest::newRow("host:port:user:password") << "127.0.0.1:%1:carol:hunter2"
                                                 << "hunter2";
    }

    void proxy_user_and_password_never_relayed()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, password);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        QTemporaryDir saveto;
        const QStringList messages =
            run_worker(server_.url("clip.mp4"),
                       tessel::make_engine_options(saveto.path(), proxy.arg(closed), ffmpeg_));

        QCOMPARE(last_two(messages), failed + " | ");
        const QString all = messages.join('\n');
        QVERIFY2(!all.contains(password), qPrintable(all));
    }

    void engine_text_that_is_not_utf8_loses_nothing_after_it()
    {
        // A stand-in engine writing in Latin-1, as an engine in another code page would.
        const QStringList messages =
            run_stand_in_engine("printf '[download] Destination: J\\351r\\364me.mp4\\n'\n"
                                "printf '[download]  50.0%% of 1.00MiB at 1.00MiB/s ETA 00:01\\n'");

        QCOMPARE(messages.mid(0, 2),
                 QStringList({QString::fromUtf8("[download] Destination: J\xef\xbf\xbdr"
                                                "\xef\xbf\xbdme.mp4"),
                              "[download]  50.0% of 1.00MiB at 1.00MiB/s ETA 00:01"}));
        QCOMPARE(tessel::parse_line(messages[1]).percent, QString("50.0%"));
        QCOMPARE(last_two(messages), succeed + " | ");
    }

    void worker_with_unreadable_arguments_fails_quietly()
    {
        QProcess worker;
        worker.start(TESSEL_EXE, {tessel::download_worker_switch});
        QVERIFY(worker.waitForStarted(10000));
        worker.write("not json");
        worker.closeWriteChannel();
        QVERIFY(worker.waitForFinished(30000));
        QCOMPARE(worker.exitCode(), 1);
        QVERIFY(worker.readAllStandardOutput().isEmpty());
        QVERIFY(worker.readAllStandardError().contains("ERROR: the download worker failed"));
    }
};

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
