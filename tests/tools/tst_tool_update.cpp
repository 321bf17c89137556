/*
 * Runs whole updates of yt-dlp, ffmpeg and deno against a small HTTP server in the test process,
 * and checks what ends up in the tools folder. Releases are scripts or zip archives made on the
 * spot, some with altered bytes or sizes, each served beside a sums file. Most tests start a
 * ToolUpdate, wait for one of its closing signals and compare the folder with what was planted;
 * the last ones click the buttons of the Setting tab and read the messages shown. The tools folder
 * and the recorded messages are shared and are cleared before each row. Release addresses go into
 * the settings after these are loaded.
 */
#include "dialogs.h"
#include "files.h"
#include "home.h"
#include "mounts.h"
#include "paths.h"
#include "programs.h"
#include "release_locks.h"
#include "release_zip.h"
#include "settings.h"
#include "settings_panel.h"
#include "tool_update.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

namespace {

// A release address on 127.0.0.1, served from the test's own event loop. A file may be
// declared longer than what is sent (cut short), or sent slowly enough to be cancelled.
class ReleaseServer final : public QObject
{
public:
    // Filled by position in the tests, so the order of the fields matters: {large, -1, false,
    // true} is a body with its own size, not stalled, sent without a length.
    struct File
    {
        QByteArray body;
        qint64 declared = -1;     // Content-Length; the body's size when -1
        bool stall = false;       // sends the headers and half the body, then nothing more
        bool unsized = false;     // no Content-Length: the body ends when the connection does
        QByteArray moved_to = {}; // answered with a redirect there, when not empty
    };

    ReleaseServer()
    {
        // No port is given, so the system picks a free one and two servers can run side by side;
        // address() tells which it became.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Several clients may be waiting by the time the signal is handled, so all of them are
            // taken.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // The socket is deleted from the event loop, not inside its own signal.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString address() const
    {
        return QStringLiteral("http://127.0.0.1:%1/latest").arg(server_.serverPort());
    }

    QHash<QString, File> files; // by name under the release address
    int asked = 0;              // requests answered
    int stalls_dropped = 0;     // stalled answers whose client hung up

private:
    // Collects a request until its blank line has come, then answers by the last part of the path
    // alone. For "GET /latest/yt-dlp HTTP/1.1" that is "yt-dlp", looked up in files. The body of a
    // request is not looked at.
    void answer(QTcpSocket *socket)
    {
        // A request may arrive in several pieces, each with a signal of its own, so the bytes are
        // kept per socket between calls.
        QByteArray &request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // Taken before the entry is removed below, since request refers into the table.
        const QString name = QString::fromLatin1(request.split(' ').value(1)).section(u'/', -1);
        // A later socket may be given this one's address.
        requests_.remove(socket);
        // Counts 404 answers and redirects too, so zero means that no whole request came.
        ++asked;
        const auto file = files.constFind(name);
        // Tests leave a file out of the table to have it missing from the release.
        if (file == files.cend()) {
            socket->write(
                "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // The body is ignored for a file that moved: the client has to ask again at the other
        // address.
        if (!file->moved_to.isEmpty()) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + file->moved_to +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // A declared length above the body's size makes the download end too early: with 26
        // declared and 10 sent, the client still expects 16 bytes when the connection closes.
        const qint64 length = file->declared < 0 ? file->body.size() : file->declared;
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                      "Connection: close\r\n" +
                      (file->unsized ? QByteArray()
                                     : "Content-Length: " + QByteArray::number(length) + "\r\n") +
                      "\r\n");
        // The connection is left open, so the client goes on waiting until it gives up. That
        // hang-up is counted, which lets a test see from this side that a download was dropped.
        if (file->stall) {
            socket->write(file->body.left(file->body.size() / 2));
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++stalls_dropped; });
            return;
        }
        socket->write(file->body);
        // Qt closes the connection after the bytes still waiting have been written, so the body is
        // not cut off here.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> requests_;
};

// Prints its version whatever it is asked. The year lies far ahead, so the status line adds no
// remark about an old engine.
const QByteArray fresh_engine = "#!/bin/sh\necho 2099.12.31\n";

// One line as sha256sum writes it: 64 hex digits, two spaces, the name. The name is given apart
// from the body so that a row can write the right sum under the wrong name.
QByteArray sums_for(const QByteArray &body, const QString &name)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "  " +
           name.toUtf8() + "\n";
}

// A real zip archive made by Python's zipfile, deflated, with `entries` in their order.
QByteArray make_zip(const QList<std::pair<QString, QByteArray>> &entries)
{
    // The archive is built in memory and written to standard output, so no file is left to clean
    // up.
    QString script = "import io, sys, zipfile\n"
                     "out = io.BytesIO()\n"
                     "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n";
    // The name is quoted as JSON: the array gives ["name"], and cutting one character off each end
    // leaves a quoted text that Python reads as well. A backslash in a name is escaped on the way
    // and arrives unchanged. The body goes over as hex digits, so it may hold any byte.
    for (const auto &[name, body] : entries)
        script += QStringLiteral("    z.writestr(%1, bytes.fromhex('%2'))\n")
                      .arg(QString::fromUtf8(
                               QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact))
                               .mid(1)
                               .chopped(1),
                           QString::fromLatin1(body.toHex()));
    script += "sys.stdout.buffer.write(out.getvalue())\n";
    // On standard input: an argument has a length limit.
    QProcess python;
    python.start("python3", {"-"});
    python.write(script.toUtf8());
    // Python reads its program up to the end of the input, so it would not begin before this.
    python.closeWriteChannel();
    python.waitForFinished(30000);
    // Empty when python3 could not be run.
    return python.readAllStandardOutput();
}

// `zip` with the 32-bit field at `offset` of the central directory record of `name` set.
QByteArray with_central_field(QByteArray zip, const QString &name, int offset, quint32 value)
{
    // PK\x01\x02 opens each record of the central directory. The offsets tests pass count from
    // there: 16 is the checksum, 20 the packed size, 24 the unpacked size.
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0;
         at = zip.indexOf("PK\x01\x02", at + 4)) {
        // In such a record the length of the name stands at byte 28 and the name itself begins at
        // byte 46.
        const quint16 name_size = qFromLittleEndian<quint16>(zip.constData() + at + 28);
        if (zip.mid(at + 46, name_size) == name.toUtf8())
            qToLittleEndian<quint32>(value, zip.data() + at + offset);
    }
    // The archive came by value, so the caller's copy keeps its fields. The headers in front of
    // the data are left alone as well: only the central directory tells the changed value.
    return zip;
}

// A zip of the file at `path` as `name`, stored as it is: what deno's release holds.
QByteArray zip_of_file(const QString &path, const QString &name)
{
    QProcess python;
    // Python opens the file itself and gets path and name as arguments, so the file's bytes never
    // pass through the command line.
    python.start("python3", {"-c",
                             "import io, sys, zipfile\n"
                             "out = io.BytesIO()\n"
                             "with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z:\n"
                             "    z.write(sys.argv[1], sys.argv[2])\n"
                             "sys.stdout.buffer.write(out.getvalue())\n",
                             path, name});
    python.waitForFinished(60000);
    return python.readAllStandardOutput();
}

const QString deno_zip = "deno-x86_64-unknown-linux-gnu.zip";
// Answers with a first line of the form the real deno prints, from which 2.9.6 is read as the
// version.
const QByteArray fake_deno =
    "#!/bin/sh\necho 'deno 2.9.6 (stable, release, x86_64-unknown-linux-gnu)'\n";

// Plain text, not programs: the rows that install them expect success without a version having
// been told.
const QByteArray fresh_ffmpeg = "MZ ffmpeg 2099", fresh_ffprobe = "MZ ffprobe 2099";
const QString build_folder = "ffmpeg-master-latest-win64-gpl/";
const QString ffmpeg_zip = "ffmpeg-master-latest-win64-gpl.zip";

// Both programs lie two folders down, behind a file nobody asks for, so they have to be found by
// name. Repeated 5000 times, the 14 bytes for ffmpeg become 70000, which pack into far less.
QByteArray ffmpeg_release_zip()
{
    return make_zip({{build_folder + "LICENSE.txt", "GPL"},
                     {build_folder + "bin/ffmpeg.exe", fresh_ffmpeg.repeated(5000)},
                     {build_folder + "bin/ffprobe.exe", fresh_ffprobe.repeated(5000)}});
}

} // namespace

// Holds the state the rows share: the home folder that stands in for the user's own, the texts of
// the message boxes, and what was seen while a box was open. Each row starts with an empty tools
// folder, so a test that needs an older tool plants it first.
class TestToolUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    // In the order the boxes came up, one text for each box.
    QStringList shown_;
    // How long a box stays open before it is answered, and whether anything covered it.
    int box_open_ms_ = 0;
    // Stays true once it has been set, until the next row starts.
    bool covered_ = false;

    QString engine_path() const { return QDir(tessel::tools_folder()).filePath("yt-dlp"); }
    QString deno_path() const { return QDir(tessel::tools_folder()).filePath("deno"); }

    // A deno release beside the engine's on `server`, which the Setting tab fetches last.
    void serve_deno(ReleaseServer &server)
    {
        // One script named deno at the top of the archive, without a folder around it. The sums
        // file carries the name of the zip with .sha256sum added, unlike the engine's, which has
        // one name for all its files.
        const QByteArray zip = make_zip({{"deno", fake_deno}});
        server.files.insert(deno_zip, {zip});
        server.files.insert(deno_zip + ".sha256sum", {sums_for(zip, deno_zip)});
        tessel::settings::conf()["deno_release"] = server.address().toStdString();
    }

    // An engine installed by an earlier update; its bytes.
    QByteArray plant_old_engine()
    {
        // Nothing is returned when planting fails, which the callers check before going on. The
        // bytes are read back from the file, so later comparisons are with what really lay there.
        if (!QDir().mkpath(tessel::tools_folder()) ||
            !write_script(engine_path(), "echo 2000.01.01\n"))
            return {};
        return read_all(engine_path());
    }

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        // Stands in for the real message boxes during the whole run, so that no test waits for
        // somebody to click.
        tessel::set_message_handler([this](tessel::MessageKind, const QString &text) {
            shown_ << text;
            // A real box waits in an event loop of its own until it is answered: a progress
            // dialog coming up meanwhile would stand above it and take its clicks.
            QEventLoop box;
            QTimer answered;
            // With box_open_ms_ at 0 the box is answered in the first round of its loop, before
            // the look every 50 ms has had its turn; covered_ tells something only when a test
            // keeps the box open.
            answered.callOnTimeout(&box, &QEventLoop::quit);
            answered.start(box_open_ms_);
            QTimer looking;
            looking.callOnTimeout([this] {
                for (const QWidget *window : QApplication::topLevelWidgets())
                    covered_ = covered_ || (qobject_cast<const QProgressDialog *>(window) &&
                                            window->isVisible());
            });
            looking.start(50);
            // The test waits further down the same stack, so it goes on only after the box is
            // closed, and covered_ is settled by then.
            box.exec();
        });
    }

    // Runs before every row. The length of time a box stays open is put back too, or one slow test
    // would slow down all later ones.
    void init()
    {
        QDir(tessel::tools_folder()).removeRecursively();
        shown_.clear();
        covered_ = false;
        box_open_ms_ = 0;
    }

    void sums_give_the_checksum_of_one_file_data()
    {
        // 64 hex digits are the 32 bytes of a SHA-256, here each of them 0xaa.
        const QByteArray hex(64, 'a');
        QTest::addColumn<QByteArray>("sums");
        QTest::addColumn<bool>("found");
        // The line before holds a name that begins with ours, so the whole name has to match.
        QTest::newRow("among others") << "0000  yt-dlp.exe\n" + hex + "  yt-dlp\n" << true;
        // The star is how sha256sum marks a file read as binary; it is no part of the name.
        QTest::newRow("binary mark") << hex + " *yt-dlp\n" << true;
        QTest::newRow("upper case") << hex.toUpper() + "  yt-dlp\n" << true;
        QTest::newRow("only a longer name") << hex + "  yt-dlp_linux\n" << false;
        // 63 digits do not make 32 bytes, so the line counts as giving no sum.
        QTest::newRow("short sum") << hex.left(63) + "  yt-dlp\n" << false;
        QTest::newRow("not hex") << QByteArray(64, 'g') + "  yt-dlp\n" << false;
        QTest::newRow("empty") << QByteArray() << false;
        // What Get-FileHash | Format-List writes, as deno's Windows release has it.
        QTest::newRow("PowerShell's block")
            << "\r\nAlgorithm : SHA256\r\nHash      : " + hex.toUpper() +
                   "\r\nPath      : D:\\a\\deno\\target\\release\\yt-dlp\r\n\r\n"
            << true;
        QTest::newRow("PowerShell's block of another file")
            << "Algorithm : SHA256\nHash      : " + hex + "\nPath      : D:\\a\\yt-dlp.exe\n"
            << false;
    }

    void sums_give_the_checksum_of_one_file()
    {
        QFETCH(QByteArray, sums);
        QFETCH(bool, found);
        const std::optional<QByteArray> sum = tessel::sha256_in_sums(sums, "yt-dlp");
        QCOMPARE(sum.has_value(), found);
        // Upper and lower case digits give the same bytes.
        if (found)
            QCOMPARE(*sum, QByteArray(32, char(0xaa)));
    }

    // The engine's release locks systems its newest builds no longer run on to older ones.
    void update_spec_locks_old_systems_data()
    {
        QTest::addColumn<QByteArray>("spec");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("tag"); // empty for none
        // Each lock names the last release for the systems its pattern matches. The pattern is
        // held against an identifier that tells the kind of build, the Python and the system.
        const QByteArray spec = "# This file is used for regulating self-update\n"
                                "lock 2022.08.18.36 .+ Python 3\\.6\n"
                                "lock 2023.11.16 (?!win_x86_exe).+ Python 3\\.7\n"
                                "lock 2024.10.22 py2exe .+\n"
                                "lock 2026.10.22 win(?:_x86)?_exe .+ Windows-(?:7-|8|2008|2012)\n";
        const QString windows = "win_exe Python 3 (CPython AMD64 64bit) - Windows-%1-SP0";
        // "Windows-10" is not caught by the pattern for older systems, which wants 7-, 8, 2008 or
        // 2012 after the hyphen, so the newest release may be used.
        QTest::newRow("Windows 10") << spec << windows.arg("10-10.0.19045") << "";
        QTest::newRow("Windows 11") << spec << windows.arg("11-10.0.22631") << "";
        QTest::newRow("Windows 8.1") << spec << windows.arg("8.1-6.3.9600") << "2026.10.22";
        // 3.7.3 passes by the lock for Python 3.6 and meets the one for 3.7. The last lock does
        // not come into it although the text ends in Windows-8.1, as it wants win_exe at the
        // start.
        QTest::newRow("the first lock that matches")
            << spec << "zip Python 3.7.3 (CPython x86_64 64bit) - Windows-8.1"
            << "2023.11.16";
        // The text does hold Windows-8, but further on, and a lock has to match from the first
        // character.
        QTest::newRow("matched from the start only")
            << QByteArray("lock 2026.10.22 Windows-8\n") << windows.arg("8.1-6.3.9600") << "";
        QTest::newRow("no spec") << QByteArray() << windows.arg("8.1-6.3.9600") << "";
        // The first two patterns match any system. They show that a lock is left aside for its
        // form or its repository, not for failing to match.
        const QByteArray second = "lock 2020.01.01 .+\n"
                                  "lockV2 yt-dlp/yt-dlp-nightly-builds 2026.01.01 .+\n"
                                  "lockV2 yt-dlp/yt-dlp 2026.10.22 win_exe .+ Windows-8\n";
        QTest::newRow("lockV2, our repository only")
            << second << windows.arg("8.1-6.3.9600") << "2026.10.22";
        // Our own lockV2 line does not match Windows 10. The answer is then no lock at all, not
        // the older form's 2020.01.01.
        QTest::newRow("lockV2 leaves the first form aside")
            << second << windows.arg("10-10.0.19045") << "";
    }

    void update_spec_locks_old_systems()
    {
        QFETCH(QByteArray, spec);
        QFETCH(QString, identifier);
        QFETCH(QString, tag);
        // No lock is compared as the empty text the rows use for it.
        QCOMPARE(tessel::locked_engine_tag(spec, identifier).value_or(QString()), tag);
    }

    void a_locked_tag_has_a_release_of_its_own()
    {
        // The address of the newest release ends in latest/download; for a tag that end becomes
        // download and the tag.
        const QString latest = "https://github.com/yt-dlp/yt-dlp/releases/latest/download";
        QCOMPARE(tessel::release_of_tag(latest, "2026.10.22"),
                 QString("https://github.com/yt-dlp/yt-dlp/releases/download/2026.10.22"));
        QCOMPARE(tessel::release_of_tag(latest + "/", "2026.10.22"),
                 QString("https://github.com/yt-dlp/yt-dlp/releases/download/2026.10.22"));
        // An address without that ending gives no hint where older releases lie, so there is no
        // answer instead of a guess.
        QCOMPARE(tessel::release_of_tag("https://mirror.example/yt-dlp", "2026.10.22"),
                 std::nullopt);
        // A tag becomes part of an address, so one with slashes and dots that would lead elsewhere
        // gives none.
        QCOMPARE(tessel::release_of_tag(latest, "../../evil"), std::nullopt);
    }

    void release_files_for_this_platform()
    {
        const tessel::ReleaseFile release = tessel::engine_release_files("http://h/x/");
        QCOMPARE(release.name, QString("yt-dlp"));
        // The slash at the end of the address is not doubled, and the last check shows that a
        // missing one is added.
        QCOMPARE(release.url.toString(), QString("http://h/x/yt-dlp"));
        QCOMPARE(release.sums.toString(), QString("http://h/x/SHA2-256SUMS"));
        QCOMPARE(tessel::engine_release_files("http://h/x").sums, QUrl("http://h/x/SHA2-256SUMS"));
    }

    void only_a_whole_checked_file_replaces_the_engine_data()
    {
        QTest::addColumn<QByteArray>("served"); // the engine file's body
        QTest::addColumn<qint64>("declared");   // its Content-Length, -1 for its size
        QTest::addColumn<QByteArray>("sums");   // empty: no sums file
        QTest::addColumn<QString>("failure");   // part of the reason; empty: installed
        // The sums of the good engine, also used for rows that send something else, so that their
        // bytes do not fit.
        const QByteArray good_sums = sums_for(fresh_engine, "yt-dlp");
        QTest::newRow("good") << fresh_engine << qint64(-1) << good_sums << QString();
        // The year is replaced by four other digits: the length stays right and the checksum alone
        // can tell.
        QTest::newRow("tampered") << QByteArray(fresh_engine).replace("2099", "6666") << qint64(-1)
                                  << good_sums << "SHA-256";
        // Only the first line, 10 of the 26 bytes promised.
        QTest::newRow("cut short")
            << fresh_engine.left(10) << qint64(fresh_engine.size()) << good_sums << "yt-dlp";
        // Without sums there is nothing to check against, so a good file is refused as well.
        QTest::newRow("no sums file")
            << fresh_engine << qint64(-1) << QByteArray() << "checksums could not be fetched";
        QTest::newRow("sums for other files")
            << fresh_engine << qint64(-1) << sums_for(fresh_engine, "yt-dlp.exe")
            << "give none for yt-dlp";
        QTest::newRow("no engine file")
            << QByteArray() << qint64(-1) << good_sums << "could not be fetched whole";
        // The sums match, but what came is no program, or one that says nothing.
        const QByteArray text = "not a program\n", silent = "#!/bin/sh\nexit 0\n";
        QTest::newRow("no program")
            << text << qint64(-1) << sums_for(text, "yt-dlp") << "fetched yt-dlp does not run";
        QTest::newRow("no version")
            << silent << qint64(-1) << sums_for(silent, "yt-dlp") << "does not answer --version";
        // The right line does come, but behind 2 MiB of filler. The update has to fail over the
        // sums all the same and not read on for as long as the server sends.
        QTest::newRow("endless sums")
            << fresh_engine << qint64(-1) << QByteArray(2 << 20, '#') + good_sums
            << "checksums at http://127.0.0.1";
    }

    void only_a_whole_checked_file_replaces_the_engine()
    {
        QFETCH(QByteArray, served);
        QFETCH(qint64, declared);
        QFETCH(QByteArray, sums);
        QFETCH(QString, failure);
        const QByteArray old_engine = plant_old_engine();
        QVERIFY(!old_engine.isEmpty());
        ReleaseServer server;
        // An empty value leaves the file off the server, which then answers 404.
        if (!served.isEmpty())
            server.files.insert("yt-dlp", {served, declared});
        if (!sums.isEmpty())
            server.files.insert("SHA2-256SUMS", {sums});

        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, server.address(),
                                  tessel::tools_folder());
        // The spies have to be in place before start(), which may report a refusal before it
        // returns.
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        // Either outcome ends the wait, so a wrong one shows at once with its reason and not as a
        // timeout.
        QTRY_VERIFY_WITH_TIMEOUT(installed.size() + failed.size() == 1, 20000);

        // No piece of a refused file stays; the engine replaced is kept for one step back.
        QCOMPARE(QDir(tessel::tools_folder()).entryList(QDir::Files),
                 failure.isEmpty() ? QStringList({"yt-dlp", "yt-dlp.previous"})
                                   : QStringList{"yt-dlp"});
        if (failure.isEmpty()) {
            QCOMPARE(installed.first().first().toString(), engine_path());
            QCOMPARE(read_all(engine_path()), fresh_engine);
            QCOMPARE(read_all(tessel::previous_name(engine_path())), old_engine);
            // The new file has to run as it lies there, which takes the right to execute as well
            // as the right bytes.
            QProcess engine;
            engine.start(engine_path(), {"--version"});
            QVERIFY(engine.waitForFinished(10000));
            QCOMPARE(engine.readAllStandardOutput(), QByteArray("2099.12.31\n"));
        } else {
            const QString reason = failed.first().first().toString();
            QVERIFY2(reason.contains(failure), qPrintable(reason));
            // Whatever the reason, the engine that was there is unchanged to the byte.
            QCOMPARE(read_all(engine_path()), old_engine);
        }
    }

    void zip_entries_come_out_whole_or_not_at_all_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<qint64>("max_size");
        QTest::addColumn<QString>("failure"); // part of the reason; empty: unpacked
        const QByteArray good = ffmpeg_release_zip();
        const QString ffmpeg = build_folder + "bin/ffmpeg.exe";
        // 14 bytes 5000 times, 70000 in all.
        const qint64 size = fresh_ffmpeg.size() * 5000;
        // The limit itself is still allowed; the next row sets it one byte lower, to 69999, and is
        // refused.
        QTest::newRow("whole") << good << size << QString();
        QTest::newRow("over the limit") << good << size - 1 << "more than the";
        // The central directory says less than the data gives: a bomb stops at what it says.
        QTest::newRow("larger than it says")
            << with_central_field(good, ffmpeg, 24, quint32(size / 2)) << size << "larger than";
        // Byte 16 is the checksum of the unpacked data; sizes and data stay right, so this shows
        // up only once all of it is out.
        QTest::newRow("checksum off") << with_central_field(good, ffmpeg, 16, 0x12345678) << size
                                      << "does not match its checksum";
        // Byte 20 is the packed size: after 10 bytes the data ends in the middle of the packed
        // stream.
        QTest::newRow("packed data cut short")
            << with_central_field(good, ffmpeg, 20, 10) << size << "cut short";
    }

    void zip_entries_come_out_whole_or_not_at_all()
    {
        QFETCH(QByteArray, zip);
        QFETCH(qint64, max_size);
        QFETCH(QString, failure);
        // The buffer reads from zip itself without a copy, so zip has to live as long as it does.
        QBuffer archive(&zip);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        const auto entries = tessel::zip_entries(archive);
        QVERIFY2(entries, qPrintable(entries.reason()));
        // Found by its bare name, though the archive has it under bin in the build's folder.
        const auto entry = tessel::zip_entry_named(*entries, "ffmpeg.exe");
        QVERIFY(entry);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const auto unpacked = tessel::unpack_zip_entry(archive, *entry, out, max_size);
        if (failure.isEmpty()) {
            QVERIFY2(unpacked, qPrintable(unpacked.reason()));
            QVERIFY(out.data() == fresh_ffmpeg.repeated(5000));
        } else {
            QVERIFY2(!unpacked && unpacked.reason().contains(failure),
                     qPrintable(unpacked.reason()));
            // A failure may leave a part behind in the output, but never more than the limit.
            QVERIFY(out.data().size() <= max_size);
        }
    }

    void archives_that_cannot_be_read_are_refused_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("failure");
        // One step down and two up ends above the folder the archive is unpacked into.
        QTest::newRow("a path upwards") << make_zip({{"bin/../../ffmpeg.exe", "x"}})
                                        << "outside its folder: bin/../../ffmpeg.exe";
        QTest::newRow("an absolute path")
            << make_zip({{"/tmp/ffmpeg.exe", "x"}}) << "outside its folder";
        QTest::newRow("a drive") << make_zip({{"C:/ffmpeg.exe", "x"}}) << "outside its folder";
        // Backslashes count as separators too; otherwise this would pass as one odd file name.
        QTest::newRow("backslashes upwards")
            << make_zip({{"bin\\..\\..\\ffmpeg.exe", "x"}}) << "outside its folder";
        QTest::newRow("not a zip") << QByteArray("MZ just a program") << "not a zip archive";
        // The table of contents takes 271 bytes here and the end record 22. The last 200 bytes
        // keep the end record, which points to a table whose beginning is gone.
        QTest::newRow("table of contents cut off")
            << ffmpeg_release_zip().right(200) << "table of contents";
        QTest::newRow("empty") << QByteArray() << "not a zip archive";
    }

    void archives_that_cannot_be_read_are_refused()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, failure);
        QBuffer archive(&zip);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        // Refused while listing, before a single entry is unpacked; one bad name is enough for the
        // whole archive.
        const auto entries = tessel::zip_entries(archive);
        QVERIFY(!entries);
        QVERIFY2(entries.reason().contains(failure), qPrintable(entries.reason()));
    }

    void only_a_whole_checked_zip_replaces_ffmpeg_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<QByteArray>("sums");
        QTest::addColumn<QString>("failure");
        const QByteArray zip = ffmpeg_release_zip();
        const QByteArray sums = sums_for(zip, ffmpeg_zip);
        QTest::newRow("good") << zip << qint64(-1) << sums << QString();
        QByteArray tampered = zip;
        // One bit in the middle is turned, so the length stays the same.
        tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
        QTest::newRow("tampered") << tampered << qint64(-1) << sums << "SHA-256";
        QTest::newRow("cut short") << zip.left(zip.size() / 2) << qint64(zip.size()) << sums
                                   << "could not be fetched whole";
        // The sums are made from this very archive, here and in the rows below. The checksum
        // therefore fits, and the refusal has to come from looking inside.
        const QByteArray escaping = make_zip(
            {{build_folder + "bin/ffmpeg.exe", fresh_ffmpeg}, {"../ffprobe.exe", fresh_ffprobe}});
        QTest::newRow("a path outside its folder")
            << escaping << qint64(-1) << sums_for(escaping, ffmpeg_zip) << "outside its folder";
        const QByteArray half = make_zip({{build_folder + "bin/ffmpeg.exe", fresh_ffmpeg}});
        QTest::newRow("no ffprobe")
            << half << qint64(-1) << sums_for(half, ffmpeg_zip) << "holds no ffprobe.exe";
        // The record claims 600 MiB for ffprobe, though the data gives 75000 bytes; the claim
        // alone is enough to refuse it.
        const QByteArray oversized =
            with_central_field(zip, build_folder + "bin/ffprobe.exe", 24, 600u << 20);
        QTest::newRow("oversized")
            << oversized << qint64(-1) << sums_for(oversized, ffmpeg_zip) << "more than the";
    }

    void only_a_whole_checked_zip_replaces_ffmpeg()
    {
        QFETCH(QByteArray, served);
        QFETCH(qint64, declared);
        QFETCH(QByteArray, sums);
        QFETCH(QString, failure);
        const QDir tools(tessel::tools_folder());
        QVERIFY(tools.mkpath("."));
        // The names end in .exe on every system, as the release served here is the one for
        // Windows.
        QVERIFY(write_script(tools.filePath("ffmpeg.exe"), "old ffmpeg"));
        QVERIFY(write_script(tools.filePath("ffprobe.exe"), "old ffprobe"));
        const QByteArray old_ffmpeg = read_all(tools.filePath("ffmpeg.exe"));
        const QByteArray old_ffprobe = read_all(tools.filePath("ffprobe.exe"));
        ReleaseServer server;
        server.files.insert(ffmpeg_zip, {served, declared});
        server.files.insert("checksums.sha256", {sums});

        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::ffmpeg, server.address(), tools.path());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(installed.size() + failed.size() == 1, 20000);

        // Nothing but the two programs: neither the zip nor a piece of a refused file stays.
        QCOMPARE(tools.entryList(QDir::Files), QStringList({"ffmpeg.exe", "ffprobe.exe"}));
        if (failure.isEmpty()) {
            // One signal stands for both programs and names ffmpeg.
            QCOMPARE(installed[0][0].toString(), tools.filePath("ffmpeg.exe"));
            QVERIFY(read_all(tools.filePath("ffmpeg.exe")) == fresh_ffmpeg.repeated(5000));
            QVERIFY(read_all(tools.filePath("ffprobe.exe")) == fresh_ffprobe.repeated(5000));
        } else {
            const QString reason = failed[0][0].toString();
            QVERIFY2(reason.contains(failure), qPrintable(reason));
            // Both old programs stay even where only ffprobe is missing or bad: the two are
            // replaced together or not at all.
            QVERIFY(read_all(tools.filePath("ffmpeg.exe")) == old_ffmpeg);
            QVERIFY(read_all(tools.filePath("ffprobe.exe")) == old_ffprobe);
        }
    }

    // deno comes out of its zip, tells its version, and only then takes its place.
    void only_a_whole_checked_zip_replaces_deno_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<QByteArray>("sums");
        QTest::addColumn<QString>("failure");
        // TESSEL_DENO is a folder set by the build; when it is empty, the row with the real
        // program is left out.
        if (!QByteArray(TESSEL_DENO).isEmpty()) {
            const QByteArray real = zip_of_file(TESSEL_DENO "/deno", "deno");
            QTest::newRow("the real deno")
                << real << qint64(-1) << sums_for(real, deno_zip) << QString();
        }
        const QByteArray zip = make_zip({{"deno", fake_deno}});
        const QByteArray sums = sums_for(zip, deno_zip);
        QTest::newRow("a good one") << zip << qint64(-1) << sums << QString();
        QByteArray tampered = zip;
        // The zip's first header takes 30 bytes and the name deno 4 more, so the packed data
        // begins at byte 34 and this turns a bit inside it.
        tampered[40] = char(tampered[40] ^ 1);
        QTest::newRow("tampered") << tampered << qint64(-1) << sums << "SHA-256";
        QTest::newRow("cut short") << zip.left(zip.size() / 2) << qint64(zip.size()) << sums
                                   << "could not be fetched whole";
        const QByteArray escaping = make_zip({{"../deno", fake_deno}});
        QTest::newRow("a path outside its folder")
            << escaping << qint64(-1) << sums_for(escaping, deno_zip) << "outside its folder";
        // Claims one byte less than 2 GiB for a script of one short line and its shebang.
        const QByteArray oversized = with_central_field(zip, "deno", 24, 0x7fffffffu);
        QTest::newRow("oversized")
            << oversized << qint64(-1) << sums_for(oversized, deno_zip) << "more than the";
        // A script that runs and ends well but prints nothing, so there is no version to read.
        const QByteArray mute = make_zip({{"deno", "#!/bin/sh\n"}});
        QTest::newRow("no version")
            << mute << qint64(-1) << sums_for(mute, deno_zip) << "does not answer --version";
        // The file is served here, only empty, so the reason is a missing sum and not a failed
        // fetch as in the engine's test.
        QTest::newRow("no sums") << zip << qint64(-1) << QByteArray() << "give none for";
    }

    void only_a_whole_checked_zip_replaces_deno()
    {
        QFETCH(QByteArray, served);
        QFETCH(qint64, declared);
        QFETCH(QByteArray, sums);
        QFETCH(QString, failure);
        const QDir tools(tessel::tools_folder());
        QVERIFY(tools.mkpath("."));
        QVERIFY(write_script(deno_path(), "echo 'deno 2.3.0'\n"));
        const QByteArray old_deno = read_all(deno_path());
        ReleaseServer server;
        server.files.insert(deno_zip, {served, declared});
        server.files.insert(deno_zip + ".sha256sum", {sums});

        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::deno, server.address(), tools.path());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(installed.size() + failed.size() == 1, 60000);

        if (failure.isEmpty()) {
            // Shows the reason should the update have failed after all; value() gives an empty
            // text when there is none.
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
            QCOMPARE(installed[0][0].toString(), deno_path());
            // Compared with the old one and not with a known body, since the row may have
            // installed the real deno.
            QVERIFY(read_all(deno_path()) != old_deno);
            // The deno it replaced is kept, one step back; neither the zip nor a piece stays.
            QCOMPARE(read_all(tessel::previous_name(deno_path())), old_deno);
            QCOMPARE(tools.entryList(QDir::Files), QStringList({"deno", "deno.previous"}));
            QProcess deno;
            deno.start(deno_path(), {"--version"});
            QVERIFY(deno.waitForFinished(30000));
            QVERIFY(deno.readAllStandardOutput().startsWith("deno 2."));
        } else {
            const QString reason = failed[0][0].toString();
            QVERIFY2(reason.contains(failure), qPrintable(reason));
            QCOMPARE(read_all(deno_path()), old_deno);
            // No earlier copy is made for a refused update: deno.previous appears only when
            // something was replaced.
            QCOMPARE(tools.entryList(QDir::Files), QStringList({"deno"}));
        }
    }

    void only_this_computer_may_serve_over_plain_http_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refused");
        QTest::newRow("http elsewhere") << "http://192.0.2.1/latest" << true;
        QTest::newRow("http by name") << "http://releases.invalid/latest" << true;
        // Being on this computer excuses plain http, not other schemes.
        QTest::newRow("ftp") << "ftp://127.0.0.1/latest" << true;
        QTest::newRow("http on loopback") << "http://127.0.0.1:9/latest" << false;
        QTest::newRow("http on localhost") << "http://localhost:9/latest" << false;
        QTest::newRow("https elsewhere") << "https://192.0.2.1:9/latest" << false;
    }

    void only_this_computer_may_serve_over_plain_http()
    {
        QFETCH(QString, address);
        QFETCH(bool, refused);
        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, address,
                                  tessel::tools_folder());
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        // Nothing is waited for here: a refusal has to be there when start() returns.
        if (refused) {
            // At once, before anything is asked of the network.
            QCOMPARE(failed.size(), 1);
            QVERIFY2(failed[0][0].toString().contains("is not an https address"),
                     qPrintable(failed[0][0].toString()));
        } else {
            QCOMPARE(failed.size(), 0);
            // The address was accepted, which is all these rows ask, so the download just begun is
            // ended.
            update.cancel();
        }
    }

    void redirects_are_checked_before_they_are_followed_data()
    {
        QTest::addColumn<QString>("moved"); // the file that moved
        QTest::addColumn<QString>("host");  // where to
        QTest::addColumn<bool>("refused");
        // 0.0.0.0 reaches this computer on Linux, yet is no loopback address: it shows whether
        // the redirect was followed.
        for (const char *moved : {"SHA2-256SUMS", "yt-dlp"}) {
            // Each of the two files is moved in turn, as the sums are fetched by a request of
            // their own.
            QTest::addRow("%s elsewhere", moved) << moved << "0.0.0.0" << true;
            QTest::addRow("%s on this computer", moved) << moved << "127.0.0.1" << false;
        }
    }

    void redirects_are_checked_before_they_are_followed()
    {
        QFETCH(QString, moved);
        QFETCH(QString, host);
        QFETCH(bool, refused);
        QVERIFY(!plant_old_engine().isEmpty());
        ReleaseServer release, elsewhere;
        // Both servers hold a whole good release, so a redirect that is followed leads to success
        // and cannot be mistaken for a refused one.
        for (ReleaseServer *server : {&release, &elsewhere}) {
            server->files.insert("yt-dlp", {fresh_engine});
            server->files.insert("SHA2-256SUMS", {sums_for(fresh_engine, "yt-dlp")});
        }
        QString target = elsewhere.address() + "/" + moved;
        // replace() changes target itself, so from here on it holds the address with the new host,
        // which the message below has to name.
        release.files[moved].moved_to = target.replace("127.0.0.1", host).toUtf8();

        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, release.address(),
                                  tessel::tools_folder());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(installed.size() + failed.size() == 1, 20000);
        QCOMPARE(failed.size(), int(refused));
        // The other server counts what reached it: nothing when the redirect was refused, and just
        // the one moved file when it was followed.
        QCOMPARE(elsewhere.asked, refused ? 0 : 1);
        if (refused)
            QVERIFY2(failed[0][0].toString().contains(target + " is not an https address"),
                     qPrintable(failed[0][0].toString()));
    }

    void a_full_disk_says_so_and_keeps_the_engine()
    {
        QVERIFY(QDir().mkpath(tessel::tools_folder()));
        // A file system of 256 KiB in place of the tools folder, which has to exist to be mounted
        // on. Where mounting is not allowed, the test is skipped with the reason.
        if (const auto refused = mount_tmpfs(tessel::tools_folder(), 256 << 10))
            QSKIP(qPrintable(*refused));
        // Unmounts on every way out, also when a check below fails. Declared before the server and
        // the update, it runs after both are gone.
        const auto unmounted = qScopeGuard([] { unmount(tessel::tools_folder()); });
        // Planted after mounting, as the mount would hide whatever lay in the folder before.
        const QByteArray old_engine = plant_old_engine();
        QVERIFY(!old_engine.isEmpty());
        // A larger engine whose sum matches, sent without its length.
        const QByteArray large = fresh_engine + QByteArray(1 << 20, '#');
        ReleaseServer server;
        // The body is a little over 1 MiB, four times what the disk holds, and without a length
        // the client cannot know that beforehand.
        server.files.insert("yt-dlp", {large, -1, false, true});
        server.files.insert("SHA2-256SUMS", {sums_for(large, "yt-dlp")});
        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, server.address(),
                                  tessel::tools_folder());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(installed.size() + failed.size() == 1, 20000);
        QCOMPARE(installed.size(), 0);
        QVERIFY2(failed[0][0].toString().endsWith("could not be written: the disk is full"),
                 qPrintable(failed[0][0].toString()));
        QCOMPARE(read_all(engine_path()), old_engine);
        // The piece already written is gone again, so the small disk has its room back.
        QCOMPARE(QDir(tessel::tools_folder()).entryList(QDir::Files), QStringList{"yt-dlp"});
    }

    void the_previous_engine_comes_back()
    {
        const QByteArray old_engine = plant_old_engine();
        QVERIFY(!old_engine.isEmpty());
        ReleaseServer server;
        server.files.insert("yt-dlp", {fresh_engine});
        server.files.insert("SHA2-256SUMS", {sums_for(fresh_engine, "yt-dlp")});
        // The addresses are set after loading, and before the frame is made.
        tessel::settings::load();
        tessel::settings::conf()["engine_release"] = server.address().toStdString();
        serve_deno(server);
        // Declared before the frame, its child, so the frame is destroyed first and is not deleted
        // a second time by its parent.
        QTabWidget nb;
        tessel::SettingsFrame frame(&nb);
        nb.show();
        // With no earlier engine there is nothing to go back to, so the button is not offered.
        QVERIFY(frame.restore_engine_btn->isHidden());
        QTest::mouseClick(frame.update_tools_btn, Qt::LeftButton);
        // Engine and deno are fetched one after the other and reported in one box.
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 20000);
        QCOMPARE(read_all(engine_path()), fresh_engine);
        QVERIFY(!frame.restore_engine_btn->isHidden());

        // The same release again changes nothing: the engine before it stays the previous one.
        QTest::mouseClick(frame.update_tools_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 2, 20000);
        QCOMPARE(shown_[1],
                 "yt-dlp is up to date: " + engine_path() + "\ndeno is up to date: " + deno_path());
        // Removed so that the listing at the end shows the engine's files alone.
        QVERIFY(QFile::remove(deno_path()));
        QCOMPARE(read_all(engine_path()), fresh_engine);
        QCOMPARE(read_all(tessel::previous_name(engine_path())), old_engine);
        // Drops the second message, so the next one is again at index 1.
        shown_.removeLast();

        QTest::mouseClick(frame.restore_engine_btn, Qt::LeftButton);
        // Not waited for: going back needs no network, and its box has come and gone when the
        // click returns.
        QCOMPARE(shown_.value(1), "The previous yt-dlp is back: " + engine_path());
        QCOMPARE(read_all(engine_path()), old_engine);
        // The earlier engine has moved back into place. The newer one is not kept, so there is no
        // second step back and the button goes away.
        QCOMPARE(QDir(tessel::tools_folder()).entryList(QDir::Files), QStringList{"yt-dlp"});
        QVERIFY(frame.restore_engine_btn->isHidden());
    }

    void a_cancelled_update_leaves_the_engine()
    {
        const QByteArray old_engine = plant_old_engine();
        QVERIFY(!old_engine.isEmpty());
        ReleaseServer server;
        // The third value stalls the answer: 13000 of 26000 bytes come and then nothing, so the
        // update cannot finish before it is cancelled.
        server.files.insert("yt-dlp", {fresh_engine.repeated(1000), -1, true});
        server.files.insert("SHA2-256SUMS", {sums_for(fresh_engine.repeated(1000), "yt-dlp")});
        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, server.address(),
                                  tessel::tools_folder());
        QSignalSpy progress(&update, &tessel::ToolUpdate::progress);
        QSignalSpy cancelled(&update, &tessel::ToolUpdate::cancelled);
        update.start();
        // Cancelling before the first bytes came would not show what happens to a file half
        // written.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty(), 20000);
        update.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(cancelled.size(), 1, 10000);
        QCOMPARE(QDir(tessel::tools_folder()).entryList(QDir::Files), QStringList{"yt-dlp"});
        QCOMPARE(read_all(engine_path()), old_engine);
    }

    void closing_the_tab_during_an_update_ends_it_quietly()
    {
        ReleaseServer server;
        server.files.insert("yt-dlp", {fresh_engine.repeated(1000), -1, true});
        server.files.insert("SHA2-256SUMS", {sums_for(fresh_engine.repeated(1000), "yt-dlp")});
        tessel::settings::load();
        tessel::settings::conf()["engine_release"] = server.address().toStdString();
        {
            QTabWidget nb;
            tessel::SettingsFrame frame(&nb);
            QTest::mouseClick(frame.update_tools_btn, Qt::LeftButton);
            // Half of the file has arrived.
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    // Looked up anew on each try, as the dialog need not exist yet when the
                    // waiting starts.
                    const auto dialogs = nb.findChildren<QProgressDialog *>();
                    return !dialogs.isEmpty() && dialogs[0]->value() > 0;
                }(),
                20000);
        }
        // The frame and its tabs are gone by now. The server sees the client hang up, so the
        // download did not live on without them.
        QTRY_COMPARE_WITH_TIMEOUT(server.stalls_dropped, 1, 10000);
        // Nobody is left to read a message, so none may come.
        QCOMPARE(shown_, QStringList());
        QVERIFY(QDir(tessel::tools_folder()).entryList(QDir::Files).isEmpty());
    }

    void the_installed_engine_is_found_first()
    {
        QTemporaryDir beside;
        QVERIFY(write_script(beside.filePath("yt-dlp"), "echo beside\n"));
        // With the tools folder still empty, the copy beside the program is used; once one is
        // planted there, the same call gives that one.
        QCOMPARE(tessel::find_programs(beside.filePath("tessel")).engine,
                 beside.filePath("yt-dlp"));
        QVERIFY(!plant_old_engine().isEmpty());
        QCOMPARE(tessel::find_programs(beside.filePath("tessel")).engine, engine_path());
    }

    void a_fast_failure_shows_its_box_uncovered()
    {
        // Refused at once: the progress dialog's own timer would show it four seconds on.
        tessel::settings::load();
        // Plain http is allowed on this computer, so the address passes the check and the
        // connection itself is what fails.
        tessel::settings::conf()["engine_release"] = "http://127.0.0.1:9/releases";
        QTabWidget nb;
        tessel::SettingsFrame frame(&nb);
        nb.show();
        // Longer than the four seconds after which QProgressDialog shows itself by default, so a
        // dialog left behind would come up while the box is still open.
        box_open_ms_ = 4500;
        QTest::mouseClick(frame.update_tools_btn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 20000);
        // The reason is put into a sentence of its own, and its full stop must not end up there
        // twice.
        QVERIFY2(shown_[0].startsWith("yt-dlp was not installed: ") && !shown_[0].contains(".."),
                 qPrintable(shown_[0]));
        QVERIFY(!covered_);
    }

    // Into an empty tools folder the engine is installed, over one there updated; a failure
    // says whether one stays.
    void the_setting_tab_updates_and_shows_the_new_version_data()
    {
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<bool>("planted"); // an engine of an earlier update in the tools folder
        QTest::newRow("fresh engine, the first") << false << false;
        QTest::newRow("fresh engine over an older one") << false << true;
        QTest::newRow("tampered engine, the first") << true << false;
        QTest::newRow("tampered engine over an older one") << true << true;
    }

    void the_setting_tab_updates_and_shows_the_new_version()
    {
        QFETCH(bool, tampered);
        QFETCH(bool, planted);
        if (planted)
            QVERIFY(!plant_old_engine().isEmpty());
        ReleaseServer server;
        // One character more than the sums were made for, so the checksum refuses it.
        server.files.insert("yt-dlp", {tampered ? fresh_engine + "#" : fresh_engine});
        server.files.insert("SHA2-256SUMS", {sums_for(fresh_engine, "yt-dlp")});
        tessel::settings::load();
        tessel::settings::conf()["engine_release"] = server.address().toStdString();
        serve_deno(server);

        QTabWidget nb;
        tessel::SettingsFrame frame(&nb);
        nb.show();
        QTest::mouseClick(frame.update_tools_btn, Qt::LeftButton);
        // Checked before the event loop runs again: a second click must not start another update
        // beside the first.
        QVERIFY(!frame.update_tools_btn->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 20000);
        QTRY_VERIFY(frame.update_tools_btn->isEnabled());
        QTRY_VERIFY(nb.findChildren<QProgressDialog *>().isEmpty());
        if (tampered) {
            // With an engine there, the message speaks of updating and says that it stays; without
            // one, it speaks of installing and promises nothing.
            QVERIFY2(planted ? shown_[0].startsWith("yt-dlp was not updated: ") &&
                                   shown_[0].endsWith(".\nyt-dlp stays as it was.")
                             : shown_[0].startsWith("yt-dlp was not installed: ") &&
                                   shown_[0].endsWith(".") && !shown_[0].contains("stays"),
                     qPrintable(shown_[0]));
            QCOMPARE(QFile::exists(engine_path()), planted);
            return;
        }
        QCOMPARE(shown_[0], (planted ? "yt-dlp is updated: " : "yt-dlp is installed: ") +
                                engine_path() + "\ndeno is installed: " + deno_path());
        // The program itself now uses the new files, without a restart and without a path being
        // chosen by hand.
        QCOMPARE(tessel::settings::engine(), engine_path());
        QCOMPARE(tessel::settings::deno(), deno_path());
        // Looks through all labels for the exact text, so it does not matter where on the tab the
        // line stands.
        const auto shows = [&](const QString &text) {
            for (const QLabel *label : nb.findChildren<QLabel *>()) {
                if (label->text() == text)
                    return true;
            }
            return false;
        };
        // The new engine is asked for its version in the background, so its line comes some time
        // after the box.
        QTRY_VERIFY_WITH_TIMEOUT(shows("yt-dlp 2099.12.31 (" + engine_path() + ")"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shows("deno 2.9.6 (" + deno_path() + ")"), 10000);
    }
};

QTEST_MAIN(TestToolUpdate)
#include "tst_tool_update.moc"
