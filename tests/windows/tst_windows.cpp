#include "command_line.h"
#include "converter_panel.h"
#include "dialogs.h"
#include "download_panel.h"
#include "engine_formats.h"
#include "file_claims.h"
#include "files.h"
#include "home.h"
#include "main.h"
#include "paths.h"
#include "programs.h"
#include "quoted.h"
#include "runtime.h"
#include "settings.h"
#include "settings_panel.h"
#include "single_instance.h"
#include "tool_status.h"
#include "tool_update.h"
#include "tools_panel.h"
#include "windows_processes.h"
#include "worker.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <future>
#include <memory>
#include <windows.h>

namespace {

// Hands each connection over as a descriptor, for a thread of its own.
class DescriptorServer final : public QTcpServer
{
public:
    // Filled while the server's thread sits in waitForNewConnection() and emptied by that same
    // thread, so it needs no lock.
    QList<qintptr> arrived;

protected:
    // A QTcpSocket belongs to the thread that makes it. Keeping the bare descriptor lets the
    // answering thread make its own socket; the base class would make one here, on the server's
    // thread.
    void incomingConnection(qintptr descriptor) override { arrived << descriptor; }
};

// Serves one file under any name but those given their own body (`serve`) over HTTP on
// 127.0.0.1, ranges included, each connection on a thread of its own (the tests wait on
// workers without an event loop), at most `per_tick` bytes every 50 ms when that is given.
class FileServer final
{
public:
    explicit FileServer(QByteArray body, qsizetype per_tick = 0)
        : body_(std::move(body)), per_tick_(per_tick)
    {
        // Carries the port out of the server's thread. The constructor ends by waiting for it, so
        // url() names a listening server as soon as the object exists.
        std::promise<quint16> port;
        // QThreads: on Windows a bare thread that used Qt crashes as it ends.
        thread_.reset(QThread::create([this, &port] {
            // Made inside the thread, because the blocking waits below have to run in the thread
            // that owns the server. No port is given to listen(), so the system picks a free one.
            DescriptorServer server;
            server.listen(QHostAddress::LocalHost);
            port.set_value(server.serverPort());
            std::vector<std::unique_ptr<QThread>> answering;
            while (!done_) {
                // The 100 ms limit decides how soon the loop looks at done_ again; an endless wait
                // would keep the destructor waiting for one more connection.
                server.waitForNewConnection(100);
                for (const qintptr descriptor : std::exchange(server.arrived, {})) {
                    answering.emplace_back(QThread::create([this, descriptor] {
                        QTcpSocket socket;
                        socket.setSocketDescriptor(descriptor);
                        answer(socket);
                    }));
                    answering.back()->start();
                }
            }
            // The answering threads read this object's members, so the server's thread ends after
            // all of them have.
            for (const auto &thread : answering)
                thread->wait();
        }));
        thread_->start();
        port_ = port.get_future().get();
    }
    ~FileServer()
    {
        // Ends the accepting loop and also any slow answer, which looks at the flag before each
        // step. Waiting for the one thread is enough, as it waits for the answering threads
        // itself; the members may go only after that.
        done_ = true;
        thread_->wait();
    }
    QString url(const QString &name) const
    {
        // The name goes in last on purpose. It may be percent-encoded, and a "%20" in it would be
        // taken for a place marker by a later arg(). An empty name gives the base address with its
        // closing slash, which the tool updates use as a release address.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(name);
    }
    // Before the first request.
    void serve(const QByteArray &name, const QByteArray &body) { named_.insert(name, body); }
    // Before the first request: "name=value" that every request must send, else 403.
    void require_cookie(const QByteArray &cookie) { cookie_ = cookie; }

private:
    void answer(QTcpSocket &socket) const
    {
        QByteArray request;
        while (!request.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
            request += socket.readAll();
        if (!cookie_.isEmpty() && !request.contains("Cookie: " + cookie_)) {
            socket.write(
                "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket.waitForBytesWritten(10000);
            socket.disconnectFromHost();
            return;
        }
        const QByteArray name = request.split(' ').value(1).mid(1);
        const QByteArray &body_ = named_.contains(name) ? named_[name] : this->body_;
        const auto range = QRegularExpression(R"(Range: bytes=(\d+)-(\d*))",
                                              QRegularExpression::CaseInsensitiveOption)
                               .match(QString::fromLatin1(request));
        qsizetype first = 0, last = body_.size() - 1;
        if (range.hasMatch()) {
            first = range.captured(1).toLongLong();
            if (!range.captured(2).isEmpty())
                last = qMin(last, range.captured(2).toLongLong());
        }
        QByteArray head =
            range.hasMatch() ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        // A page is one, for the engine to read its videos from.
        head +=
            name.endsWith(".html") ? "Content-Type: text/html\r\n" : "Content-Type: video/mp4\r\n";
        head += "Accept-Ranges: bytes\r\nConnection: close\r\n";
        if (range.hasMatch())
            head += QStringLiteral("Content-Range: bytes %1-%2/%3\r\n")
                        .arg(first)
                        .arg(last)
                        .arg(body_.size())
                        .toLatin1();
        head += "Content-Length: " + QByteArray::number(last - first + 1) + "\r\n\r\n";
        socket.write(head);
        const QByteArray sent =
            request.startsWith("HEAD") ? QByteArray() : body_.mid(first, last - first + 1);
        const qsizetype step = per_tick_ > 0 ? per_tick_ : qMax<qsizetype>(sent.size(), 1);
        for (qsizetype at = 0;
             at < sent.size() && !done_ && socket.state() == QAbstractSocket::ConnectedState;
             at += step) {
            socket.write(sent.mid(at, step));
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(10000)) {
            }
            if (per_tick_ > 0)
                QThread::msleep(50);
        }
        socket.disconnectFromHost();
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.waitForDisconnected(1000);
    }

    QByteArray body_;
    // Bodies by request name, exactly as the name stands in the request line, without its leading
    // slash.
    QHash<QByteArray, QByteArray> named_;
    QByteArray cookie_;
    // Zero means unlimited. With 8 KiB a body moves at no more than about 160 KiB a second, 20
    // steps of 50 ms each.
    qsizetype per_tick_ = 0;
    quint16 port_ = 0;
    // Atomic because the test's thread sets it while the server's thread and the answering threads
    // read it.
    std::atomic<bool> done_ = false;
    std::unique_ptr<QThread> thread_;
};

// The line a worker reports on success. The cases look it up in the list of messages, where it has
// to equal a whole message, not just appear inside one.
const QString succeed = tessel::result_line(tessel::RunResult::succeeded);

// The processes this test started, by name: the workers are this program. Wine reuses
// process ids, so a parent id alone can name a process of Wine's own.
QList<windows_processes::Entry> running_tools()
{
    // The test's own file name stands for the workers. A worker started from the copy named
    // tessel.exe would not be counted under this list.
    const QStringList ours{QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                           "yt-dlp.exe", "ffmpeg.exe", "ffprobe.exe"};
    QList<windows_processes::Entry> tools;
    for (const auto &entry :
         windows_processes::descendants_of(QCoreApplication::applicationPid())) {
        if (ours.contains(entry.name, Qt::CaseInsensitive))
            tools << entry;
    }
    return tools;
}

// The bridges stand in for real programs that need no libraries beside them: copied elsewhere
// (an update tries the engine it fetched), they find Qt's beside this test while the result lives.
auto bridges_find_their_libraries()
{
    const QByteArray path = qgetenv("PATH");
    // This folder goes in front, so the libraries beside the test are found before others on the
    // search path.
    qputenv("PATH",
            QFile::encodeName(QDir::toNativeSeparators(QCoreApplication::applicationDirPath())) +
                ';' + path);
    // The caller has to keep the guard in a variable: a discarded one would put the old path back
    // before any program had started. The old value is captured by copy, since the local is gone
    // by then.
    return qScopeGuard([path] { qputenv("PATH", path); });
}

// A worker's run: what it sent, until it ended.
// Whether the engine of `worker` runs, within a minute.
bool engine_runs_under(const tessel::WorkerProcess &worker)
{
    return QTest::qWaitFor(
        [&] {
            const auto tools = running_tools();
            return std::any_of(tools.begin(), tools.end(), [&](const auto &tool) {
                return tool.parent == worker.pid() &&
                       tool.name.compare("yt-dlp.exe", Qt::CaseInsensitive) == 0;
            });
        },
        60000);
}

// A worker's run: what it sent, until it ended.
struct Run
{
    explicit Run(const QString &program) : worker(program) {}
    tessel::WorkerProcess worker;
    QStringList messages;
    // Set by follow() and kept, so a later follow() on the same run neither waits for it nor
    // releases its claims a second time.
    bool ended = false;
};

// Takes the runs' messages, answering file claims between, until `done` holds, every run
// ended, or a minute passed.
void follow(const std::vector<Run *> &runs, const std::function<bool()> &done = {})
{
    // The limit covers one call, not the life of the runs. A case that calls twice, first until
    // some progress shows and then to the end, gets a minute for each.
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && !(done && done())) {
        // Workers ask this process for their file claims. Without a turn of the event loop here
        // they would wait for an answer while this loop waits for them.
        QCoreApplication::processEvents();
        bool all_ended = true;
        for (Run *run : runs) {
            // A false answer is taken as the end of the worker. The short wait of 10 ms lets
            // several runs take turns, so a silent one does not hold up the others.
            if (!run->ended && !run->worker.wait_for_more(10)) {
                run->ended = true;
                // Claims are released by process id, so this has to come while the worker object
                // still knows it. From here on another download may have the files.
                tessel::FileClaims::release(run->worker.pid());
            }
            // After the wait: what it took in is read before the run counts as ended.
            while (const auto message = run->worker.take_message())
                run->messages << *message;
            // Starts out true each round and is turned false by one run that goes on, so the loop
            // ends early when the last of them has ended.
            all_ended = all_ended && run->ended;
        }
        if (all_ended)
            break;
    }
}

// The program copied into a folder whose name cmd.exe would take apart if it were not quoted;
// its libraries are found on the search path.
QString installed_in_an_awkward_folder(const QTemporaryDir &root)
{
    const QString folder = root.filePath("Program Files & Co (x86) 100% ^!x! Vidéos 目录");
    QDir().mkpath(folder);
    QFile::copy(QCoreApplication::applicationFilePath(), folder + "/tessel.exe");
    // With its claim plugin, as the installer puts it beside the program.
    const QString plugin = "claim-plugin/tessel/yt_dlp_plugins/postprocessor/tessel_claim.py";
    QDir(folder).mkpath(QFileInfo(plugin).path());
    QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(plugin),
                QDir(folder).filePath(plugin));
    return folder + "/tessel.exe";
}

// Starts a Linux command through /bin/sh and returns at once. A Linux program started from
// Windows gets no Windows pipes: what it says goes to files that both sides name.
bool start_linux(const QString &command)
{
    // CreateProcessW may write into the command line it is given, so it gets a buffer of its own
    // that can be changed, not a constant string.
    std::wstring line =
        tessel::windows_command_line({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command})
            .toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    // With no program name given, Windows takes the program from the first word of the command
    // line. Closing both handles afterwards does not end the process; it merely gives up this
    // side's hold on it.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started))
        return false;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    // True means that the shell was started, not that its command worked. The caller has to wait
    // for a file that the command writes.
    return true;
}

} // namespace

// What runs on Windows only: the home folder, the tools beside the program, the processes'
// job objects, and the real yt-dlp and ffmpeg behind the bridges beside this test.
class TestWindows : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    // Holds the one clip that the cases copy from; results go into folders of their own, so it
    // stays unchanged.
    QTemporaryDir served_;
    // The clip's bytes: what the servers send and what a finished download has to equal.
    QByteArray video_;
    // Message boxes are recorded, never shown: a modal one would wait for nobody.
    QStringList shown_;

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });
        // A generated picture of 2 seconds at 10 frames a second, 20 frames in all: small enough
        // to download at once, yet a real video to the engine and to ffmpeg.
        QVERIFY(QProcess::execute("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                             "testsrc=duration=2:size=160x120:rate=10", "-c:v",
                                             "libx264", "-y", served_.filePath("clip.mp4")}) == 0);
        video_ = read_all(served_.filePath("clip.mp4"));
        // An empty clip would make the later comparisons worthless, as an empty file would equal
        // it.
        QVERIFY(!video_.isEmpty());
    }

    void settings_live_in_the_user_profile()
    {
        tessel::settings::load();
        const QString expected = QDir::toNativeSeparators(home_.path()) + "\\tessel\\settings.json";
        QCOMPARE(tessel::settings::conf_file(), expected);
        // Text quoted for messages doubles each backslash: C:\a is shown as 'C:\\a'. Other cases
        // that look for a path inside an error message build it the same way.
        QCOMPARE(tessel::quoted(tessel::settings::conf_file()),
                 "'" + QString(expected).replace("\\", "\\\\") + "'");
        tessel::settings::set_proxy("socks5://127.0.0.1:1080");
        tessel::settings::set_saveto("C:\\Videos\\new");
        const auto saved = tessel::settings::save_conf();
        QVERIFY2(saved, qPrintable(saved.reason()));
        // The file on disk has Windows line ends, so read_all() has to give the raw bytes for this
        // to be seen.
        QVERIFY(read_all(expected).contains("\r\n"));
        // Loaded anew, so that the two checks below are about what was saved and not about what
        // the setters left in memory.
        tessel::settings::load();
        QCOMPARE(tessel::settings::proxy(), QString("socks5://127.0.0.1:1080"));
        QCOMPARE(tessel::settings::saveto(), QString("C:\\Videos\\new"));
    }

    void tools_are_found_beside_the_program()
    {
        // Qt names the program's own path with slashes; the user reads backslashes only.
        const tessel::Programs found =
            tessel::find_programs(QCoreApplication::applicationFilePath());
        const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
        QCOMPARE(found.engine, folder + "\\yt-dlp.exe");
        QCOMPARE(found.ffmpeg, folder + "\\ffmpeg.exe");
        QCOMPARE(found.ffprobe, folder + "\\ffprobe.exe");
    }

    void https_is_at_hand()
    {
        // "Update yt-dlp" fetches over https: the Schannel backend sits beside the program.
        QVERIFY2(QSslSocket::availableBackends().contains("schannel"),
                 qPrintable(QSslSocket::availableBackends().join(", ")));
        QVERIFY(QSslSocket::supportsSsl());
    }

    void the_program_carries_its_resources()
    {
        const std::wstring program =
            QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/tessel.exe")
                .toStdWString();
        // Opened as data: Windows maps the file to reach its resources but neither runs it nor
        // loads the libraries it needs.
        const HMODULE module = ::LoadLibraryExW(
            program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        QVERIFY(module);
        // A resource that is not found comes back as an empty array, so the checks below fail with
        // a message. The bytes are copied, which lets them be used after the module is freed.
        const auto resource = [module](LPCWSTR type, LPCWSTR name) {
            const HRSRC found = ::FindResourceW(module, name, type);
            return found ? QByteArray(static_cast<const char *>(
                                          ::LockResource(::LoadResource(module, found))),
                                      ::SizeofResource(module, found))
                         : QByteArray();
        };
        const QByteArray manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
        for (const char *setting :
             {"<longPathAware", ">true</longPathAware>", "PerMonitorV2", ">UTF-8</activeCodePage>",
              "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"})
            QVERIFY2(manifest.contains(setting), setting);
        QVERIFY(!resource(RT_GROUP_ICON, L"IDI_ICON1").isEmpty());
        const QByteArray version = resource(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
        // The version block holds its texts in UTF-16, two bytes a character, hence the halved
        // size. Reading the whole block as text also turns its binary fields into odd characters,
        // which does not disturb a search.
        const QString version_text = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(version.constData()), version.size() / 2);
        QVERIFY(version_text.contains("tessel.exe"));
        ::FreeLibrary(module);
        // Its product version is the text the Setting tab shows.
        QTabWidget nb;
        const tessel::SettingsFrame frame(&nb);
        QStringList shown;
        // "tessel " is 7 characters long, so a label "tessel 1.2" gives "1.2". Exactly one label
        // may begin that way, or the check of the count fails.
        for (const QLabel *label : nb.widget(0)->findChildren<QLabel *>()) {
            if (label->text().startsWith("tessel "))
                shown << label->text().mid(7);
        }
        QCOMPARE(shown.size(), 1);
        QVERIFY2(version_text.contains(shown[0]), qPrintable(shown[0]));
    }

    void chosen_folders_are_shown_and_kept_with_backslashes()
    {
        tessel::settings::load();
        // Stands in for the folder dialog, which would wait for a user. It answers with slashes,
        // as Qt does, so the backslashes expected below have to come from the frame.
        tessel::set_path_chooser(
            [this](const tessel::PathRequest &) { return QDir(home_.path()).absolutePath(); });
        // The chooser is shared by the whole process and holds this object, so it is taken out
        // again however the case ends.
        const auto restore = qScopeGuard([] { tessel::set_path_chooser({}); });
        QTabWidget nb;
        tessel::DownloadFrame frame(&nb);
        frame.select_folder();
        const QString folder = QDir::toNativeSeparators(home_.path());
        // Checks the expected value itself: if it still had slashes, the comparisons below would
        // pass without any conversion.
        QVERIFY(folder.contains('\\') && !folder.contains('/'));
        QCOMPARE(frame.path_entry->text(), folder);
        QCOMPARE(tessel::settings::saveto(), folder);
    }

    void private_servers_are_pipes_nobody_can_guess()
    {
        // Pipes share one namespace across accounts: a name known in advance could be taken.
        const QRegularExpression unguessable(R"(^\\\\\.\\pipe\\tessel-file-claims-[0-9a-f]{32}$)");
        tessel::FileClaims claims;
        QVERIFY(claims.problem().isEmpty());
        // Making the claims object puts the pipe's name into the environment, where workers
        // started later inherit it. The 32 hexadecimal digits are 128 bits, and the pattern allows
        // nothing before or after the name.
        QVERIFY2(unguessable.match(qEnvironmentVariable(tessel::claims_variable)).hasMatch(),
                 qPrintable(qEnvironmentVariable(tessel::claims_variable)));
    }

    void a_later_start_hands_over_to_the_first()
    {
        tessel::settings::load();
        // Declared outside the block, as the callback of the first instance writes to it and the
        // instance is gone at the block's end.
        QStringList handed;
        {
            tessel::SingleInstance first;
            QVERIFY(first.is_first());
            first.serve_later_starts(
                [&handed](const QStringList &arguments) { handed = arguments; });
            QProcess later;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The later start gets the same home folder, which is where the file naming the first
            // one's pipe is found.
            home::use(env, home_.path());
            later.setProcessEnvironment(env);
            later.start(QCoreApplication::applicationDirPath() + "/tessel.exe",
                        {"http://127.0.0.1:9/a.mp4"});
            QVERIFY(later.waitForStarted(20000));
            // This wait keeps the event loop turning, which the first instance needs to take the
            // arguments. A blocking waitForFinished() would leave both sides waiting for each
            // other.
            QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 60000);
            QCOMPARE(later.exitCode(), 0);
            QCOMPARE(handed, QStringList{"http://127.0.0.1:9/a.mp4"});
            const QByteArray name = read_all(home_.filePath("tessel/instance"));
            QVERIFY2(name.startsWith("\\\\.\\pipe\\tessel-later-starts-"), name);
        }
        // Once the first has gone, the next start is a first one.
        tessel::SingleInstance next;
        QVERIFY(next.is_first());
    }

    void paths_with_drive_letters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("backslashes") << "C:\\Program Files\\tessel\\tessel.exe"
                                     << "C:\\Program Files\\tessel";
        QTest::newRow("slashes") << "C:/Program Files/tessel/tessel.exe"
                                 << "C:/Program Files/tessel";
        // The root keeps its backslash, since C: alone means the current folder of that drive.
        QTest::newRow("root of a drive") << "C:\\tessel.exe"
                                         << "C:\\";
        // The reverse case: C:tessel.exe lies in the drive's current folder, and a backslash added
        // after the colon would turn that into the root.
        QTest::newRow("drive without a folder") << "C:tessel.exe"
                                                << "C:";
        // All separators before the name go, not just the last: D:\a\\tessel.exe gives D:\a.
        QTest::newRow("doubled separators") << "D:\\a\\\\tessel.exe"
                                            << "D:\\a";
    }

    void paths_with_drive_letters()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(tessel::folder_part(path), folder);
        // Back again: the folder and the name make the path.
        const QString name = path.mid(path.lastIndexOf(QRegularExpression(R"([\\/:])")) + 1);
        // The name starts after the last slash, backslash or colon, so C:tessel.exe gives
        // tessel.exe. Both sides are cleaned because the joined path may differ in the kind or
        // number of its separators, but not in the place it names.
        QCOMPARE(QDir::cleanPath(tessel::join_path(folder, name)), QDir::cleanPath(path));
    }

    void working_folder_is_not_searched_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("no search path entry") << QByteArray("C:\\nonexistent");
        QTest::newRow("empty search path entry") << QByteArray("C:\\nonexistent;;");
        // A dot names the working folder outright, so even a folder listed on the search path is
        // passed over when it is relative.
        QTest::newRow("relative search path entry") << QByteArray(".");
    }

    void working_folder_is_not_searched()
    {
        // Windows itself looks in the working folder first: a tool planted there must not run.
        QFETCH(QByteArray, path);
        const QByteArray saved_path = qgetenv("PATH");
        const QString saved_folder = QDir::currentPath();
        QTemporaryDir planted;
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/ffmpeg.exe",
                            planted.filePath("ffmpeg.exe")));
        QVERIFY(QDir::setCurrent(planted.path()));
        qputenv("PATH", path);
        const tessel::Programs found = tessel::find_programs("tessel.exe");
        // Put back before the check, because a failing QCOMPARE returns at once and later cases
        // would run with this path. Windows also cannot delete a folder that is a process's
        // working folder, so the planted one has to be left first.
        qputenv("PATH", saved_path);
        QDir::setCurrent(saved_folder);
        QCOMPARE(found.ffmpeg, QString());
    }

    void download_arrives_whole_data()
    {
        QTest::addColumn<bool>("spare");
        QTest::newRow("a worker of its own") << false;
        QTest::newRow("a spare, its engine loaded first") << true;
    }

    void download_arrives_whole()
    {
        QFETCH(bool, spare);
        FileServer server(video_);
        QTemporaryDir saveto;
        tessel::WorkerProcess worker;
        const auto opts = tessel::make_engine_options(saveto.path(), "", "");
        if (spare) {
            QVERIFY(worker.start_spare(saveto.path()));
            // The address follows once the spare's engine runs.
            QVERIFY(engine_runs_under(worker));
            worker.hand_over(server.url("clip.mp4"), opts);
        } else {
            QVERIFY(worker.start(server.url("clip.mp4"), opts));
        }
        QStringList messages;
        const QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            if (const auto message = worker.take_message())
                messages << *message;
            else if (!worker.wait_for_more(int(deadline.remainingTime())))
                break;
        }
        QVERIFY2(messages.contains(succeed), qPrintable(messages.join('\n')));
        const QStringList files = QDir(saveto.path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QVERIFY(read_all(saveto.filePath(files[0])) == video_);
    }

    // A spare's engine works in the folder it started in: a folder made in place of one moved
    // away gets the file.
    void a_spare_saves_only_into_the_folder_it_started_in()
    {
        FileServer server(video_);
        QTemporaryDir parent;
        const QString folder = parent.filePath("save"), moved = parent.filePath("save-old");
        QVERIFY(QDir().mkpath(folder));
        tessel::WorkerProcess worker;
        QVERIFY(worker.start_spare(folder));
        QVERIFY(engine_runs_under(worker));
        QVERIFY(QDir().rename(folder, moved));
        QVERIFY(QDir().mkpath(folder));
        worker.hand_over(server.url("clip.mp4"), tessel::make_engine_options(folder, "", ""));
        worker.wait_for_end();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"clip [clip].mp4"});
        QCOMPARE(QDir(moved).entryList(QDir::Files), QStringList());
    }

    void a_file_name_out_of_the_save_folder_is_refused_data()
    {
        QTest::addColumn<QString>("names");
        QTest::newRow("up by an empty field") << ".%(x|)s./OUT.%(ext)s";
        // The Linux engine writes a whole path, which reaches the claim on drive Z:.
        QTest::newRow("another drive") << "%(x|)s{outside}/ABS.%(ext)s";
    }

    void a_file_name_out_of_the_save_folder_is_refused()
    {
        QFETCH(QString, names);
        FileServer server(video_);
        QTemporaryDir parent;
        const QString saveto = parent.filePath("save");
        tessel::DownloadSettings chosen;
        chosen.output_template = names.replace("{outside}", "/tmp/tessel-outside");
        tessel::FileClaims claims;
        Run run{QString()};
        QVERIFY(run.worker.start(server.url("clip.mp4"),
                                 tessel::make_engine_options(saveto, "", "", chosen)));
        follow({&run});
        const QString all = run.messages.join('\n');
        QVERIFY2(all.contains("is outside the save folder"), qPrintable(all));
        QVERIFY2(!run.messages.contains(succeed), qPrintable(all));
        QCOMPARE(QDir(parent.path()).entryList(QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists("Z:/tmp/tessel-outside/ABS.mp4"));
    }

    void awkward_names_are_claimed_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<bool>("accepted");
        // Claimed by the program through cmd.exe, then by the plugin from its folder.
        QTest::newRow("the oldest engine accepted") << QByteArray("2024.04.09") << true;
        QTest::newRow("the last without a plugin folder") << QByteArray("2024.08.06") << true;
        QTest::newRow("an engine with a plugin folder") << QByteArray("2025.04.30") << true;
        QTest::newRow("an engine whose quoting expands variables")
            << QByteArray("2023.03.04") << false;
    }

    void awkward_names_are_claimed()
    {
        // Titles cmd.exe would expand or split, differing only in their last character.
        QFETCH(QByteArray, version);
        QFETCH(bool, accepted);
        qputenv("TESSEL_BRIDGE_VERSION", version);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(
                            QDir::toNativeSeparators(QCoreApplication::applicationDirPath())) +
                            ';' + path);
        QTemporaryDir root;
        const QString program = installed_in_an_awkward_folder(root);
        const QString saveto = root.filePath("Vidéos/目录");
        const QStringList titles = {"%PATH% & ^ !x! (a) 'b' ,;= 目录",
                                    "%PATH% & ^ !x! (a) 'b' ,;= 目彔"};
        FileServer server(video_);
        tessel::FileClaims claims;
        Run first(program), second(program);
        QVERIFY(first.worker.start(server.url(QUrl::toPercentEncoding(titles[0]) + ".mp4"),
                                   tessel::make_engine_options(saveto, "", "")));
        QVERIFY(second.worker.start(server.url(QUrl::toPercentEncoding(titles[1]) + ".mp4"),
                                    tessel::make_engine_options(saveto, "", "")));
        follow({&first, &second});
        qputenv("PATH", path);
        qunsetenv("TESSEL_BRIDGE_VERSION");

        for (const Run *run : {&first, &second}) {
            const QString all = run->messages.join('\n');
            QVERIFY2(run->ended, qPrintable(all));
            QVERIFY2(run->messages.contains(succeed) == accepted, qPrintable(all));
            QCOMPARE(all.contains("press \"Get yt-dlp and ffmpeg\" on the Setting tab"), !accepted);
        }
        if (!accepted) {
            QVERIFY(QDir(saveto).entryList(QDir::Files).isEmpty());
            return;
        }
        for (const QString &title : titles) {
            const QString file = QDir(saveto).filePath(title + " [" + title + "].mp4");
            QVERIFY2(read_all(file) == video_, qPrintable(file));
        }
        QCOMPARE(QDir(saveto).entryList(QDir::Files).size(), 2);
    }

    void one_file_is_written_by_one_engine_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::newRow("claimed by the plugin") << QByteArray("2025.04.30");
        QTest::newRow("claimed by the program through cmd.exe") << QByteArray("2024.04.09");
    }

    void one_file_is_written_by_one_engine()
    {
        QFETCH(QByteArray, version);
        qputenv("TESSEL_BRIDGE_VERSION", version);
        const auto default_version = qScopeGuard([] { qunsetenv("TESSEL_BRIDGE_VERSION"); });
        // About thirteen seconds of a slow server: the first still writes when the second asks,
        // however slowly Wine starts the second engine.
        const QByteArray body(2 << 20, 'm');
        FileServer server(body, 8 << 10);
        QTemporaryDir saveto;
        tessel::FileClaims claims;
        Run first{QString()}, second{QString()};
        QVERIFY(first.worker.start(server.url("mid.mp4"),
                                   tessel::make_engine_options(saveto.path(), "", "")));
        follow({&first}, [&first] {
            return first.messages.filter(QRegularExpression(R"(\[download\] +\d+\.\d+%)")).size() >
                   0;
        });
        QVERIFY(second.worker.start(server.url("mid.mp4?again=1"),
                                    tessel::make_engine_options(saveto.path(), "", "")));
        follow({&first, &second});

        const QString written = QDir::toNativeSeparators(saveto.filePath("mid [mid].mp4"));
        const QString refused = second.messages.join('\n');
        // Backslashes single, as Windows writes the path.
        QVERIFY2(
            refused.contains("ERROR: \"" + written + "\" is being written by another download"),
            qPrintable(refused));
        QVERIFY2(refused.contains("\n[Failed]"), qPrintable(refused));
        // The engine opens its file where it names the destination: the refused one never did.
        QVERIFY2(!refused.contains("Destination:"), qPrintable(refused));
        QVERIFY2(first.messages.contains(succeed), qPrintable(first.messages.join('\n')));
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList{"mid [mid].mp4"});
        QVERIFY(read_all(written) == body);
    }

    void a_playlist_claims_each_video_data()
    {
        QTest::addColumn<QList<int>>("asked"); // none: the whole playlist
        QTest::addColumn<QStringList>("files");
        QTest::newRow("whole") << QList<int>()
                               << QStringList(
                                      {"Two clips (1) [page-1].mp4", "Two clips (2) [page-2].mp4"});
        QTest::newRow("the second alone")
            << QList<int>{2} << QStringList{"Two clips (2) [page-2].mp4"};
    }

    // A playlist's videos come one after another, each claimed before it is written; asked for
    // by their places, only those come.
    void a_playlist_claims_each_video()
    {
        QFETCH(QList<int>, asked);
        QFETCH(QStringList, files);
        const QByteArray second = video_ + QByteArray(1000, 'z');
        FileServer server(video_);
        server.serve("page.html", "<html><head><title>Two clips</title></head><body>"
                                  "<video src=\"one.mp4\"></video><video src=\"two.mp4\"></video>"
                                  "</body></html>");
        server.serve("two.mp4", second);
        QTemporaryDir saveto;
        tessel::FileClaims claims;
        Run run{QString()};
        QVERIFY(run.worker.start(server.url("page.html"),
                                 tessel::with_playlist_items(
                                     tessel::make_engine_options(saveto.path(), "", ""), asked)));
        follow({&run});
        const QString all = run.messages.join('\n');
        QVERIFY2(run.messages.contains(succeed), qPrintable(all));
        QVERIFY2(run.messages.contains(
                     QString("[download] Downloading item %1 of %1").arg(files.size())),
                 qPrintable(all));
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), files);
        QVERIFY(read_all(saveto.filePath(files.last())) == second);
    }

    // The engine prints a playlist's title as the page gives it: each of its writes stays one
    // message, whatever line breaks the title holds.
    void a_page_title_cannot_write_the_engine_steps()
    {
        FileServer server(video_);
        server.serve("evil.html", "<html><head><title>Evil: Downloading 3 items of 3&#13;"
                                  "[download] Downloading item 9 of 9&#13;tail</title></head>"
                                  "<body><video src=\"one.mp4\"></video>"
                                  "<video src=\"two.mp4\"></video></body></html>");
        QTemporaryDir saveto;
        tessel::FileClaims claims;
        Run run{QString()};
        QVERIFY(run.worker.start(server.url("evil.html"),
                                 tessel::make_engine_options(saveto.path(), "", "")));
        follow({&run});
        const QString all = run.messages.join('\n');
        QVERIFY2(run.messages.contains(succeed), qPrintable(all));
        QVERIFY2(!run.messages.contains("[download] Downloading item 9 of 9"), qPrintable(all));
        QVERIFY2(run.messages.contains("[download] Downloading item 2 of 2"), qPrintable(all));
        QVERIFY2(all.contains("Evil: Downloading 3 items of 3 [download] Downloading item 9 of 9 "
                              "tail"),
                 qPrintable(all));
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files).size(), 2);
    }

    void an_engine_that_runs_is_updated()
    {
        // The engine a download runs: the stand-in, hanging, in the tools folder.
        const QString tools = tessel::tools_folder();
        const QString engine = QDir(tools).filePath("yt-dlp.exe");
        QVERIFY(QDir().mkpath(tools));
        QFile::remove(engine);
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/yt-dlp.exe", engine));
        QProcess running;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TESSEL_STANDIN", "hang");
        // Its libraries stay beside the test.
        environment.insert("PATH",
                           QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + ';' +
                               environment.value("PATH"));
        running.setProcessEnvironment(environment);
        running.start(engine, {});
        running.closeWriteChannel();
        const auto cleanup = qScopeGuard([&] {
            running.kill();
            running.waitForFinished(10000);
            for (const QString &file :
                 {engine, tessel::replaced_name(engine), tessel::previous_name(engine)})
                QFile::remove(file);
        });
        QVERIFY(running.waitForReadyRead(30000));

        const auto libraries = bridges_find_their_libraries();
        // The newest engines: copies of the stand-in, which answers --version as the real one,
        // each a release of its own by the bytes after it (Windows runs a program with bytes
        // appended); the same release again would change nothing.
        const QByteArray stand_in =
            read_all(QCoreApplication::applicationDirPath() + "/yt-dlp.exe");
        FileServer server("");
        const auto update = [&](const QByteArray &release) {
            const QByteArray fresh = stand_in + release;
            server.serve("yt-dlp.exe", fresh);
            server.serve("SHA2-256SUMS",
                         QCryptographicHash::hash(fresh, QCryptographicHash::Sha256).toHex() +
                             "  yt-dlp.exe\n");
            tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, server.url(""), tools);
            QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
            QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
            update.start();
            QTRY_VERIFY_WITH_TIMEOUT(!installed.isEmpty() || !failed.isEmpty(), 30000);
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
            QCOMPARE(installed[0][0].toString(), QDir::toNativeSeparators(engine));
            QVERIFY(read_all(engine) == fresh);
        };
        // The running engine steps aside as the previous one, and runs on.
        update("release 1");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::exists(tessel::previous_name(engine)));
        QCOMPARE(running.state(), QProcess::Running);
        // Updated again while it runs: it cannot go, so it steps aside until nothing runs it.
        update("release 2");
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QFile::exists(tessel::replaced_name(engine)));
        tessel::remove_replaced_programs(tools);
        QVERIFY(QFile::exists(tessel::replaced_name(engine)));
        running.kill();
        running.waitForFinished(10000);
        tessel::remove_replaced_programs(tools);
        QVERIFY(!QFile::exists(tessel::replaced_name(engine)));
    }

    void the_setting_tab_gets_the_tools()
    {
        const auto libraries = bridges_find_their_libraries();
        // A local release of both: the engine stand-in, and the real ffmpeg build's zip.
        const QDir tests(QCoreApplication::applicationDirPath());
        const QByteArray engine = read_all(tests.filePath("yt-dlp.exe"));
        const QByteArray zip =
            read_all(tests.filePath("ffmpeg-release/ffmpeg-master-latest-win64-gpl.zip"));
        QVERIFY(!engine.isEmpty() && !zip.isEmpty());
        const auto sum = [](const QByteArray &body, const QByteArray &name) {
            return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "  " +
                   name + "\n";
        };
        FileServer server("");
        server.serve("yt-dlp.exe", engine);
        server.serve("SHA2-256SUMS", sum(engine, "yt-dlp.exe"));
        server.serve("ffmpeg-master-latest-win64-gpl.zip", zip);
        server.serve("checksums.sha256", sum(zip, "ffmpeg-master-latest-win64-gpl.zip"));
        // deno's, its sum in the block PowerShell writes, as deno's Windows release has it.
        const QByteArray deno_zip =
            read_all(tests.filePath("deno-release/deno-x86_64-pc-windows-msvc.zip"));
        QVERIFY(!deno_zip.isEmpty());
        server.serve("deno-x86_64-pc-windows-msvc.zip", deno_zip);
        server.serve(
            "deno-x86_64-pc-windows-msvc.zip.sha256sum",
            "\r\nAlgorithm : SHA256\r\nHash      : " +
                QCryptographicHash::hash(deno_zip, QCryptographicHash::Sha256).toHex().toUpper() +
                "\r\nPath      : D:\\a\\deno\\deno\\target\\release\\"
                "deno-x86_64-pc-windows-msvc.zip\r\n\r\n");
        const QDir tools(tessel::tools_folder());
        const auto cleanup = qScopeGuard([&] { QDir(tools).removeRecursively(); });
        tessel::settings::load();
        tessel::settings::conf()["engine_release"] = server.url("").toStdString();
        tessel::settings::conf()["ffmpeg_release"] = server.url("").toStdString();
        tessel::settings::conf()["deno_release"] = server.url("").toStdString();
        shown_.clear();

        QTabWidget nb;
        tessel::SettingsFrame frame(&nb);
        QCOMPARE(frame.update_tools_btn->text(), QString("Get yt-dlp and ffmpeg"));
        frame.update_tools_btn->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown_.size(), 1, 60000);
        const QString ffmpeg = QDir::toNativeSeparators(tools.filePath("ffmpeg.exe"));
        // The first of each into the tools folder.
        QCOMPARE(shown_[0],
                 "yt-dlp is installed: " + QDir::toNativeSeparators(tools.filePath("yt-dlp.exe")) +
                     "\nffmpeg is installed: " + ffmpeg + "\ndeno is installed: " +
                     QDir::toNativeSeparators(tools.filePath("deno.exe")));
        QCOMPARE(tessel::settings::deno(), QDir::toNativeSeparators(tools.filePath("deno.exe")));
        QCOMPARE(tessel::settings::ffmpeg(), ffmpeg);
        QCOMPARE(tessel::settings::ffprobe(),
                 QDir::toNativeSeparators(tools.filePath("ffprobe.exe")));
        // Working programs: each tells its version.
        for (const QString &program : {tessel::settings::ffmpeg(), tessel::settings::ffprobe()}) {
            QProcess run;
            run.start(program, {"-version"});
            QVERIFY(run.waitForFinished(30000));
            QVERIFY2(run.readAllStandardOutput().contains("version"), qPrintable(program));
        }
    }

    // An engine that takes a runtime looks for one in its working folder too, the save folder
    // where a browser saves anybody's files: it is told of the tools folder's deno alone, or
    // of none, and a planted deno.cmd never runs.
    void the_engine_never_takes_a_runtime_from_the_save_folder_data()
    {
        QTest::addColumn<bool>("installed"); // a deno in the tools folder
        QTest::newRow("deno in the tools folder") << true;
        QTest::newRow("no deno") << false;
    }

    void the_engine_never_takes_a_runtime_from_the_save_folder()
    {
        QFETCH(bool, installed);
        const QDir tools(tessel::tools_folder());
        const auto cleanup = qScopeGuard([&] { QDir(tools).removeRecursively(); });
        const QString deno = QDir::toNativeSeparators(tools.filePath("deno.exe"));
        if (installed) {
            QVERIFY(tools.mkpath("."));
            QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/deno-release/deno.exe",
                                deno));
        }
        QTemporaryDir saveto, reports;
        const QString planted_mark = QDir::toNativeSeparators(reports.filePath("planted-ran"));
        QVERIFY(write_all(saveto.filePath("deno.cmd"),
                          ("@echo ran > \"" + planted_mark + "\"\r\n").toUtf8()));
        const QString report = QDir::toNativeSeparators(reports.filePath("runtimes"));
        qputenv("TESSEL_BRIDGE_VERSION", "2026.12.12");
        qputenv("TESSEL_BRIDGE_REPORT", QFile::encodeName(report));
        const auto unset = qScopeGuard([] {
            qunsetenv("TESSEL_BRIDGE_VERSION");
            qunsetenv("TESSEL_BRIDGE_REPORT");
        });

        // The stand-in looks as the engine does: told nothing, it runs the planted file.
        {
            QProcess untold;
            untold.setWorkingDirectory(saveto.path());
            untold.start(
                QCoreApplication::applicationDirPath() + "/yt-dlp.exe",
                {"--ignore-config", "--config-locations", "-", "--", "http://127.0.0.1:9/"});
            untold.closeWriteChannel();
            QVERIFY(untold.waitForFinished(60000));
            QVERIFY(QFile::exists(planted_mark));
            QVERIFY(QFile::remove(planted_mark) && QFile::remove(report));
        }

        FileServer server(video_);
        Run run(QString{});
        QVERIFY(run.worker.start(server.url("clip.mp4"),
                                 tessel::make_engine_options(saveto.path(), "", "")));
        follow({&run});
        QVERIFY2(run.messages.contains(succeed), qPrintable(run.messages.join('\n')));
        QVERIFY(!QFile::exists(planted_mark));
        QCOMPARE(QString::fromUtf8(read_all(report)).trimmed(), installed ? deno : QString());
    }

    void a_missing_tool_is_got_from_the_setting_tab()
    {
        const QString text = tessel::tool_status("ffmpeg", "", "");
        QCOMPARE(text, "ffmpeg: not found. Press \"Get yt-dlp and ffmpeg\", or put "
                       "ffmpeg.exe into the tools folder " +
                           QDir::toNativeSeparators(tessel::tools_folder()) + ".");
    }

    // The engine's JSON crosses the worker's pipe whole, a title in any script included.
    void formats_are_asked_through_a_worker()
    {
        FileServer server(video_);
        const std::atomic<bool> stopped = false;
        QTemporaryDir saveto;
        // The encoded bytes are the UTF-8 form of 日本. The server knows no body under that name and
        // sends the common clip.
        const auto formats =
            tessel::ask_engine_formats(server.url(QString::fromUtf8("clip-%E6%97%A5%E6%9C%AC.mp4")),
                                       tessel::make_engine_options(saveto.path(), "", ""), stopped);
        QVERIFY2(formats, qPrintable(formats.reason()));
        QCOMPARE(formats->size(), 1);
        QCOMPARE(tessel::format_kind(formats->first()), QString("video and audio"));
        // Asking for the formats must leave nothing in the save folder.
        QCOMPARE(QDir(saveto.path()).entryList(QDir::Files), QStringList());
    }

    // The worker hands the engine a copy of the file: the user's stays as it was.
    void a_cookies_file_opens_a_members_video()
    {
        const QByteArray value = "s3cr3t-member-session";
        FileServer server(video_);
        // The server answers 403 without the cookie, so a finished download proves that the cookie
        // was sent.
        server.require_cookie("session=" + value);
        QTemporaryDir home;
        const QString cookies = QDir::toNativeSeparators(home.filePath("cookies.txt"));
        // The Netscape layout has seven fields parted by tabs: domain, whether subdomains count,
        // path, whether https is required, expiry, name and value. An expiry of 0 marks a session
        // cookie.
        const QByteArray file = "# Netscape HTTP Cookie File\r\n"
                                "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t" +
                                value + "\r\n";
        QVERIFY(write_all(cookies, file));
        tessel::DownloadSettings chosen;
        chosen.cookies_file = cookies;
        QTemporaryDir saveto;
        Run run{QString()};
        QVERIFY(run.worker.start(server.url("clip.mp4"),
                                 tessel::make_engine_options(saveto.path(), "", "", chosen)));
        follow({&run});
        const QString all = run.messages.join('\n');
        QVERIFY2(run.messages.contains(succeed), qPrintable(all));
        // The cookie's value must not turn up in anything the worker reports, as those messages
        // are meant to be shown.
        QVERIFY(!all.contains(value));
        QVERIFY(read_all(saveto.filePath("clip [clip].mp4")) == video_);
        // Compared byte for byte, line ends included: yt-dlp writes its cookies back to the file
        // it was given, which would show here.
        QCOMPARE(read_all(cookies), file);
    }

    // Windows ends a worker outright: its copy of the cookies goes all the same.
    void a_stopped_worker_leaves_no_copy_of_the_cookies()
    {
        FileServer server(QByteArray(4 << 20, 'v'), 64 << 10);
        QTemporaryDir home;
        const QString cookies = QDir::toNativeSeparators(home.filePath("cookies.txt"));
        QVERIFY(write_all(cookies, "# Netscape HTTP Cookie File\r\n127.0.0.1\tFALSE\t/\tFALSE\t0\t"
                                   "session\ts3cr3t-member-session\r\n"));
        tessel::DownloadSettings chosen;
        chosen.cookies_file = cookies;
        QTemporaryDir saveto;
        Run run{QString()};
        QVERIFY(run.worker.start(server.url("slow.mp4"),
                                 tessel::make_engine_options(saveto.path(), "", "", chosen)));
        const QDir temp = QDir::temp();
        const QString copies = "tessel-cookies-" + QString::number(run.worker.pid()) + "-*";
        follow({&run}, [&] {
            return run.messages.filter(QRegularExpression(R"(\[download\] +\d+\.\d+%)")).size() > 0;
        });
        QCOMPARE(temp.entryList({copies}, QDir::Files).size(), 1);
        run.worker.end(true);
        run.worker.wait_for_end();
        QCOMPARE(temp.entryList({copies}, QDir::Files), QStringList());
    }

    void a_download_writes_into_its_folder_or_fails_data()
    {
        QTest::addColumn<int>("length");
        // 228 has to succeed, and 259 is the first length past the 258 named in the message. The
        // two longer ones lie beyond the old path limit of 260 as well.
        for (const int length : {228, 259, 280, 400})
            QTest::newRow(qPrintable(QStringLiteral("%1 characters").arg(length))) << length;
    }

    void a_download_writes_into_its_folder_or_fails()
    {
        // Windows starts no program in a working folder longer than its old path limit.
        QFETCH(int, length);
        QTemporaryDir root;
        QString folder = QDir::toNativeSeparators(root.path());
        for (qsizetype left = length - folder.size(); left > 0;) {
            const qsizetype part = left > 102 ? 100 : left - 1;
            folder += '\\' + QString(part, 'd');
            left -= part + 1;
        }
        QCOMPARE(folder.size(), length);
        const QStringList before = QDir("C:/windows").entryList(QDir::Files);
        FileServer server(video_);
        tessel::FileClaims claims;
        auto run = std::make_unique<Run>(QString());
        // Wine now and then loses a process it is starting (CreateProcess's "Internal error":
        // the child ended before its start was through); a second start tells that from a
        // refusal.
        for (int start = 1;; ++start) {
            QVERIFY(run->worker.start(server.url("clip.mp4"),
                                      tessel::make_engine_options(folder, "", "")));
            follow({run.get()});
            if (start == 2 || !run->messages.join('\n').contains(
                                  QLatin1String("Process failed to start: Internal error")))
                break;
            run = std::make_unique<Run>(QString());
        }

        const QString all = run->messages.join('\n');
        QCOMPARE(QDir("C:/windows").entryList(QDir::Files), before);
        if (run->messages.contains(succeed)) {
            QVERIFY(read_all(folder + "\\clip [clip].mp4") == video_);
        } else {
            QVERIFY2(length >= 259, qPrintable(all));
            QVERIFY2(all.contains(QStringLiteral("is %1 characters long; Windows starts programs "
                                                 "only in folders of at most 258: choose a "
                                                 "shorter one")
                                      .arg(length)),
                     qPrintable(all));
        }
    }

    // The release locks this system to an older engine: the fetch takes that tag's release,
    // or says why it cannot.
    void a_locked_system_gets_the_newest_engine_it_runs_data()
    {
        QTest::addColumn<QString>("release"); // under the server
        QTest::addColumn<bool>("tagged");
        QTest::newRow("a release address with a tag form") << "releases/latest/download" << true;
        QTest::newRow("an address of another form") << "mirror" << false;
    }

    void a_locked_system_gets_the_newest_engine_it_runs()
    {
        QFETCH(QString, release);
        QFETCH(bool, tagged);
        const auto libraries = bridges_find_their_libraries();
        const QByteArray engine = read_all(QCoreApplication::applicationDirPath() + "/yt-dlp.exe");
        // Files the server does not name come back as this: no engine, no sums.
        FileServer server("");
        server.serve((release + "/_update_spec").toUtf8(),
                     "# This file is used for regulating self-update\n"
                     "lock 2022.08.18.36 .+ Python 3\\.6\n"
                     "lock 2026.10.22 win_exe .+ Windows-\n");
        server.serve("releases/download/2026.10.22/yt-dlp.exe", engine);
        server.serve("releases/download/2026.10.22/SHA2-256SUMS",
                     QCryptographicHash::hash(engine, QCryptographicHash::Sha256).toHex() +
                         "  yt-dlp.exe\n");
        QTemporaryDir tools;
        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine, server.url(release),
                                  tools.path());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(!installed.isEmpty() || !failed.isEmpty(), 30000);
        if (tagged) {
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
            QVERIFY(read_all(tools.filePath("yt-dlp.exe")) == engine);
        } else {
            QCOMPARE(failed.value(0).value(0).toString(),
                     "the release says yt-dlp 2026.10.22 is the newest that runs on this system, "
                     "and " +
                         server.url(release) + " names no release by its tag");
            QVERIFY(QDir(tools.path()).isEmpty());
        }
    }

    void the_engine_is_fetched_over_https()
    {
        const auto libraries = bridges_find_their_libraries();
        // A release served over https, by the Linux side in a folder both sides name, with a
        // certificate this process trusts as it would a system's own authorities.
        const QTemporaryDir served("Z:/tmp/tessel-https-XXXXXX");
        // Wine shows the Linux root as drive Z:, so without the two characters "Z:" the rest is
        // the path on the Linux side.
        const QString linux_folder = served.path().mid(2);
        const QByteArray engine = read_all(QCoreApplication::applicationDirPath() + "/yt-dlp.exe");
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/yt-dlp.exe",
                            served.filePath("yt-dlp.exe")));
        QFile sums(served.filePath("SHA2-256SUMS"));
        QVERIFY(sums.open(QIODevice::WriteOnly));
        sums.write(QCryptographicHash::hash(engine, QCryptographicHash::Sha256).toHex() +
                   "  yt-dlp.exe\n");
        // Closed before the server starts, so that the checksums are on disk and not in this
        // process's buffer.
        sums.close();
        // The fixtures' folder is named as the Linux side names it.
        const QString server = TESSEL_FIXTURES "/http_server.py";
        // A certificate of the test's own, for the server's address.
        QVERIFY(start_linux(
            QStringLiteral("cd '%1' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
                           "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                           "-addext extendedKeyUsage=serverAuth -keyout key.pem -out cert.pem "
                           ">/dev/null 2>&1 && "
                           "{ python3 '%2' . --tls cert.pem key.pem --seconds 60 >port.part "
                           "2>/dev/null & } && for i in $(seq 300); do [ -s port.part ] && break; "
                           "sleep 0.1; done; mv port.part port")
                .arg(linux_folder, server)));
        // The command waits up to 30 seconds for a port in port.part and then renames the file. A
        // rename shows the file with its content already in it, so seeing "port" is enough to read
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(served.filePath("port")), 30000);
        const QByteArray port = read_all(served.filePath("port")).trimmed();
        const QList<QSslCertificate> certificate =
            QSslCertificate::fromPath(served.filePath("cert.pem"));
        QCOMPARE(certificate.size(), 1);
        // The update makes its own connections, so the extra certificate reaches it through the
        // default configuration of the whole process. The guard below restores that for the later
        // cases.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(certificate[0]);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto untrust =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(saved); });

        QTemporaryDir tools;
        // This address has no closing slash, while the other update cases pass one with it; both
        // forms have to lead to the same files.
        tessel::ToolUpdate update(tessel::ToolUpdate::Tool::engine,
                                  "https://127.0.0.1:" + QString::fromLatin1(port), tools.path());
        QSignalSpy installed(&update, &tessel::ToolUpdate::installed);
        QSignalSpy failed(&update, &tessel::ToolUpdate::failed);
        update.start();
        QTRY_VERIFY_WITH_TIMEOUT(!installed.isEmpty() || !failed.isEmpty(), 30000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QVERIFY(read_all(tools.filePath("yt-dlp.exe")) == engine);
    }

    void a_killed_worker_takes_its_engine()
    {
        // The stand-in engine prints a progress line, then downloads forever.
        qputenv("TESSEL_STANDIN", "hang");
        QTemporaryDir saveto;
        tessel::WorkerProcess worker;
        QVERIFY(worker.start("http://127.0.0.1:9/never",
                             tessel::make_engine_options(saveto.path(), "", "")));
        std::optional<QString> progress;
        const QDeadlineTimer deadline(30000);
        // Ends on the progress line, on the time limit or when the worker ends. Each round empties
        // the queue before waiting again, and the line proves that the engine is at work when the
        // worker is killed.
        while (!progress && !deadline.hasExpired() &&
               worker.wait_for_more(int(deadline.remainingTime()))) {
            while (const auto message = worker.take_message()) {
                if (message->contains("0.5%"))
                    progress = message;
            }
        }
        qunsetenv("TESSEL_STANDIN");
        QVERIFY(progress);
        QList<windows_processes::Entry> engines;
        // Collected before the kill: once the worker is gone, its engine can no longer be found by
        // descent from it.
        for (const auto &process : windows_processes::descendants_of(worker.pid())) {
            if (process.name == "yt-dlp.exe")
                engines << process;
        }
        // Without an engine in the list the loop below would have nothing to check and pass.
        QVERIFY(!engines.isEmpty());

        // Just the worker is killed by hand; the engine's process has to end because of that,
        // within 5 seconds.
        windows_processes::kill(worker.pid());
        for (const auto &engine : engines)
            QTRY_VERIFY2_WITH_TIMEOUT(windows_processes::has_ended(engine.pid),
                                      qPrintable(engine.name), 5000);
        worker.wait_for_end();
    }

    void conversion_runs_to_the_end()
    {
        QTemporaryDir folder;
        const QString source = QDir::toNativeSeparators(folder.filePath("clip.mp4"));
        // The result is written beside its source, so the clip is copied into a folder of this
        // case's own: clip.mp4 becomes clip-tessel.mkv there.
        QVERIFY(QFile::copy(served_.filePath("clip.mp4"), source));
        tessel::settings::load();
        tessel::settings::find_ffmpeg(QCoreApplication::applicationFilePath());
        QWidget page;
        tessel::FrameConverter converter(&page);
        converter.file_entry->setText(source);
        converter.format_menu->setCurrentText(".mkv");
        // Only a choice from the list sets the rates that go with the format.
        emit converter.format_menu->activated(converter.format_menu->currentIndex());
        converter.convert_click();
        // Waits for the closing words at the very end of the output, so text that follows them
        // would keep the wait going until it fails.
        QTRY_VERIFY_WITH_TIMEOUT(converter.output->toPlainText().endsWith("done!\n\n"), 60000);
        QCOMPARE(converter.progress->format(), QString("100%"));
        // A Matroska file opens with the EBML magic.
        QVERIFY(read_all(folder.filePath("clip-tessel.mkv")).startsWith("\x1a\x45\xdf\xa3"));
    }

    void closing_the_window_leaves_no_process()
    {
        qputenv("TESSEL_STANDIN", "hang");
        QTemporaryDir saveto;
        QVERIFY(QFile::copy(served_.filePath("clip.mp4"), saveto.filePath("clip.mp4")));
        // ffmpeg reads this list of the clip as one long input: the conversion lasts minutes,
        // however slowly the downloads' processes start.
        QFile long_clip(saveto.filePath("long.mp4"));
        QVERIFY(long_clip.open(QIODevice::WriteOnly));
        // 5000 entries of a 2-second clip make 10000 seconds of input, nearly 3 hours of video.
        // The entry is a relative name, which ffmpeg resolves from the list's own folder, hence
        // the clip's copy beside it.
        long_clip.write("ffconcat version 1.0\n" + QByteArray("file clip.mp4\n").repeated(5000));
        long_clip.close();
        // The downloads' engines, not the Setting tab's version checks.
        const auto engines_under_workers = [] {
            // A download's engine has a worker as its parent. One whose parent is this process was
            // started directly and is left out of the count.
            const auto tools = running_tools();
            return std::count_if(tools.begin(), tools.end(), [](const auto &tool) {
                return tool.name.compare("yt-dlp.exe", Qt::CaseInsensitive) == 0 &&
                       tool.parent != QCoreApplication::applicationPid();
            });
        };
        // Outlives the window on purpose: filled while everything runs and checked after the
        // window is gone.
        QList<windows_processes::Entry> started;
        {
            tessel::settings::load();
            tessel::settings::find_ffmpeg(QCoreApplication::applicationFilePath());
            tessel::MainWindow window;
            // Two addresses, one per line, give two downloads and with them two workers.
            window.frame1->url_entry->setPlainText("http://127.0.0.1:9/a\nhttp://127.0.0.1:9/b");
            window.frame1->path_entry->setText(saveto.path());
            window.frame1->download_video();
            // A snapshot of the processes can miss one that starts: each wait takes the first
            // look that sees them all, since QTRY would look again.
            QVERIFY(QTest::qWaitFor([&] { return engines_under_workers() == 2; }, 120000));
            tessel::FrameConverter &converter = window.frame3->converter();
            converter.file_entry->setText(long_clip.fileName());
            converter.format_menu->setCurrentText(".mkv");
            converter.convert_click();
            // ffmpeg prints this line once it has opened its input, so the conversion is under way
            // before the processes are counted.
            QTRY_VERIFY_WITH_TIMEOUT(converter.output->toPlainText().contains("Input #0"), 60000);
            // Two workers with an engine each, and the converter's ffmpeg.
            QVERIFY(
                QTest::qWaitFor([&] { return (started = running_tools()).size() >= 5; }, 60000));
        }
        // Comes after the closing brace above, which destroys the window and is the closing that
        // this case tests.
        qunsetenv("TESSEL_STANDIN");
        // Judged by process id from the earlier snapshot, as a fresh search for descendants could
        // lose those whose parent has already ended.
        for (const auto &process : started)
            QTRY_VERIFY2_WITH_TIMEOUT(windows_processes::has_ended(process.pid),
                                      qPrintable(process.name), 5000);
    }
};

int main(int argc, char *argv[])
{
    // Runs before the two parts separate, so a worker gets the same preparation as the tests.
    tessel::prepare_runtime();
    // Downloads start this program as their worker, as they start tessel in use.
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    // A worker has returned by now, so it makes neither a QApplication nor a test object. The
    // application has to exist before the cases build their widgets.
    QApplication app(argc, argv);
    TestWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windows.moc"
