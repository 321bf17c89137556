#include "files.h"
#include "home.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// Starts the real program with its own home folder and reads its first lines.
class TestStartup : public QObject
{
    Q_OBJECT

    // `argv0` and `cwd`: what the program is started as, and where; `program`: which copy.
    static QStringList start_lines(const QString &home, const QByteArray &path_env,
                                   const QString &argv0 = {}, const QString &cwd = {},
                                   const QString &program = TESSEL_EXE)
    {
        // A failed start gives an empty list and a timeout gives the lines read so far. Callers
        // therefore use `value()`, which returns an empty string for a missing line, or check the
        // size before indexing.
        QProcess tessel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        home::use(env, home);
        env.insert("PATH", path_env);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tessel.setProcessEnvironment(env);
        if (argv0.isEmpty()) {
            tessel.start(program, {});
        } else {
            tessel.setWorkingDirectory(cwd);
            // With `-c`, bash takes the next argument as `$0` and the one after as `$1`, so `exec
            // -a` runs `program` under the name `argv0`. As `exec` replaces the shell, the process
            // killed below is the program itself.
            tessel.start("/bin/bash", {"-c", "exec -a \"$0\" \"$1\"", argv0, program});
        }
        if (!tessel.waitForStarted(10000))
            return {};
        QByteArray out;
        // One limit for the whole loop: each wait gets what remains of the 20 seconds, so a slow
        // trickle of output cannot stretch it.
        QDeadlineTimer deadline(20000);
        // The newline is needed as well, since a read may end in the middle of the `ffmpeg` line.
        while (!out.contains("ffmpeg = ") || !out.endsWith('\n')) {
            if (deadline.hasExpired() || !tessel.waitForReadyRead(int(deadline.remainingTime())))
                break;
            out += tessel.readAllStandardOutput();
        }
        // The program would otherwise keep its window open; how it ends is of no interest here.
        tessel.kill();
        tessel.waitForFinished(10000);
        return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    }

    // Starts the program on the offscreen platform with `home` as its home folder, its two
    // streams merged.
    [[nodiscard]] static bool start_in(QProcess &tessel, const QString &home,
                                       const QStringList &arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        home::use(env, home);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tessel.setProcessEnvironment(env);
        tessel.setProcessChannelMode(QProcess::MergedChannels);
        tessel.start(TESSEL_EXE, arguments);
        return tessel.waitForStarted(10000);
    }

    // Looks at the output with `peek`, which leaves it in the buffer, so a test can still get the
    // whole text with `readAll` afterwards. The text must lie within the first 1 << 20 = 1048576
    // unread bytes.
    [[nodiscard]] static bool wait_for_output(QProcess &tessel, const QByteArray &text)
    {
        return QTest::qWaitFor(
            [&] {
                tessel.waitForReadyRead(50);
                return tessel.peek(1 << 20).contains(text);
            },
            20000);
    }

    // Starts the window, with `home` as its home folder, and waits until it runs: it has told
    // where ffmpeg is, which comes before the window is made, and written where later starts
    // reach it.
    [[nodiscard]] static bool start_window(QProcess &first, const QString &home)
    {
        const QString instance = QDir(home).filePath("tessel/instance");
        return start_in(first, home) && wait_for_output(first, "ffmpeg = ") &&
               QTest::qWaitFor([&] { return QFile::exists(instance); }, 20000);
    }

    // What a later start with `arguments` says once it has ended, within 30 s.
    static QByteArray later_start_says(const QString &home, const QStringList &arguments)
    {
        QProcess later;
        if (!start_in(later, home, arguments) || !later.waitForFinished(30000))
            return {};
        return later.readAll();
    }

private slots:
    // Copies of cookies files that workers killed with the last window could not remove go at
    // the next start; other files of the temporary folder stay.
    void a_start_removes_cookie_copies_left_behind()
    {
        QTemporaryDir home, temp;
        for (const char *name :
             {"tessel-cookies-a1B2c3.txt", "tessel-cookies-zzzzzz.txt", "other.txt"})
            QVERIFY(write_all(temp.filePath(name), "127.0.0.1\tFALSE\t/\tFALSE\t0\ts\tv\n"));
        QProcess tessel;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        home::use(env, home.path());
        env.insert("TMPDIR", temp.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        tessel.setProcessEnvironment(env);
        tessel.setProcessChannelMode(QProcess::MergedChannels);
        tessel.start(TESSEL_EXE);
        QVERIFY(tessel.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(temp.path()).entryList(QDir::Files),
                                  QStringList{"other.txt"}, 20000);
        tessel.terminate();
        QVERIFY(tessel.waitForFinished(10000));
    }

    void conf_file_line_comes_before_ffmpeg_line()
    {
        QTemporaryDir home;
        const QStringList lines = start_lines(home.path(), qgetenv("PATH"));
        const QString conf_file = home.filePath("tessel/settings.json");
        QCOMPARE(lines.value(0), "conf_file = '" + conf_file + "'");
        QVERIFY2(lines.value(1).startsWith("ffmpeg = '"), qPrintable(lines.join('\n')));
        QVERIFY(QFileInfo(home.filePath("tessel")).isDir());
        // Starting makes the folder but not the settings file.
        QVERIFY(!QFile::exists(conf_file));
    }

    void started_by_bare_name_in_a_folder_with_planted_tools()
    {
        // As from the search path, in a folder holding an ffmpeg and a folder named ffprobe.
        QTemporaryDir home, cwd;
        QFile planted(cwd.filePath("ffmpeg"));
        QVERIFY(planted.open(QIODevice::WriteOnly));
        planted.write("#!/bin/sh\n");
        planted.close();
        QVERIFY(planted.setPermissions(planted.permissions() | QFileDevice::ExeOwner));
        QVERIFY(QDir(cwd.path()).mkdir("ffprobe"));

        // A bare name holds no folder, so resolving it against the working folder would find the
        // planted tools. PATH leads nowhere, so both results must be empty.
        const QStringList lines = start_lines(home.path(), "/nonexistent", "tessel", cwd.path());
        QCOMPARE(lines.value(1), QString("ffmpeg = '', ffprobe = ''"));
    }

    void a_portable_copy_keeps_its_files_beside_itself_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::newRow("a file named portable") << "portable";
        QTest::newRow("a folder named data") << "data/";
    }

    void a_portable_copy_keeps_its_files_beside_itself()
    {
        QFETCH(QString, mark);
        QTemporaryDir home, copy;
        const QString program = copy.filePath("tessel");
        QVERIFY(QFile::copy(TESSEL_EXE, program));
        // The slash marks a folder: `data/` becomes `mkdir("data")`. For the other row an empty
        // file is enough.
        if (mark.endsWith('/')) {
            QVERIFY(QDir(copy.path()).mkdir(mark.chopped(1)));
        } else {
            QFile file(copy.filePath(mark));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Started by a relative name, from another folder: the copy's own folder counts.
        const QStringList lines =
            start_lines(home.path(), qgetenv("PATH"), "./tessel", copy.path(), program);
        // Both marks lead to `data` beside the copy; with the file named `portable`, the program
        // has to make that folder itself.
        QCOMPARE(lines.value(0), "conf_file = '" + copy.filePath("data/settings.json") + "'");
        QVERIFY(QFileInfo(copy.filePath("data")).isDir());
        QVERIFY(!QFileInfo::exists(home.filePath("tessel")));
    }

    void without_a_display_it_says_so_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("starts");
        QTest::newRow("no display") << "" << QStringList{} << false;
        QTest::newRow("X chosen, none named") << "xcb" << QStringList{} << false;
        QTest::newRow("offscreen as an argument")
            << "" << QStringList{"-platform", "offscreen"} << true;
    }

    void without_a_display_it_says_so()
    {
        QFETCH(QString, platform);
        QFETCH(QStringList, arguments);
        QFETCH(bool, starts);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        home::use(env, home.path());
        // The variables of the session running the test would otherwise reach the child and give
        // it a display.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        if (!platform.isEmpty())
            env.insert("QT_QPA_PLATFORM", platform);
        // The two streams stay separate, because the message must be on standard error while
        // standard output stays empty.
        QProcess tessel;
        tessel.setProcessEnvironment(env);
        tessel.start(TESSEL_EXE, arguments);
        // The `-platform` row shows that a platform given as an argument counts like the variable,
        // so the check for a display must take both into account.
        QVERIFY(tessel.waitForStarted(10000));
        if (starts) {
            tessel.setReadChannel(QProcess::StandardOutput);
            QVERIFY(wait_for_output(tessel, "ffmpeg = "));
            tessel.kill();
            QVERIFY(tessel.waitForFinished(10000));
            return;
        }
        QVERIFY(tessel.waitForFinished(10000));
        QCOMPARE(tessel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessel.exitCode(), 1);
        QCOMPARE(tessel.readAllStandardOutput(), QByteArray());
        QCOMPARE(
            tessel.readAllStandardError(),
            QByteArray("tessel needs a graphical session: no DISPLAY or WAYLAND_DISPLAY is "
                       "set (to try it without one, start it with QT_QPA_PLATFORM=offscreen)\n"));
        // Nothing made before it said so.
        QVERIFY(!QFileInfo::exists(home.filePath("tessel")));
    }

    void termination_signals_close_the_window_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void termination_signals_close_the_window()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        QProcess tessel;
        QVERIFY(start_in(tessel, home.path()));
        // The signals are taken from the first line printed on.
        QVERIFY(wait_for_output(tessel, "ffmpeg = "));
        ::kill(pid_t(tessel.processId()), signal);
        // Closed as by its close button: a normal end, not death by the signal.
        QVERIFY(tessel.waitForFinished(5000));
        QCOMPARE(tessel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessel.exitCode(), 0);
    }

    void a_signal_during_a_start_up_box_ends_the_program_data()
    {
        // The same three signals apply; the rows are added by calling the other data function.
        termination_signals_close_the_window_data();
    }

    void a_signal_during_a_start_up_box_ends_the_program()
    {
        QFETCH(int, signal);
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("tessel"));
        QFile history(home.filePath("tessel/history.json"));
        QVERIFY(history.open(QIODevice::WriteOnly));
        history.write("not json");
        history.close();
        QProcess tessel;
        QVERIFY(start_in(tessel, home.path()));
        // The damaged file is set aside just before its box opens, once the window shows; a
        // later start answered after that is answered by the box's own event loop.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return QFileInfo::exists(home.filePath("tessel/history.json.damaged")) &&
                       QFileInfo::exists(home.filePath("tessel/instance"));
            },
            10000));
        QVERIFY(later_start_says(home.path(), {}).contains("its window comes to the front"));
        ::kill(pid_t(tessel.processId()), signal);
        QVERIFY(tessel.waitForFinished(5000));
        QCOMPARE(tessel.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tessel.exitCode(), 0);
    }

    void one_window_per_user_and_later_starts_hand_over()
    {
        QTemporaryDir home;
        QProcess first;
        QVERIFY(start_in(first, home.path()));
        QVERIFY(wait_for_output(first, "ffmpeg = "));

        QProcess later;
        // Sharing the home folder is what lets this start find the first one. It must end by
        // itself with status 0, having passed its address on.
        QVERIFY(start_in(later, home.path(), {"http://127.0.0.1:9/a.mp4"}));
        QVERIFY(later.waitForFinished(30000));
        const QByteArray said = later.readAll();
        QCOMPARE(later.exitCode(), 0);
        QVERIFY2(said.contains("tessel runs already: its window comes to the front"), said);
        QCOMPARE(first.state(), QProcess::Running);

        // A first start that crashed leaves its lock behind; the next start takes it over.
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QProcess next;
        QVERIFY(start_in(next, home.path()));
        QVERIFY(wait_for_output(next, "ffmpeg = "));
        // Still running after a second means it became the window itself. A start that hands over
        // would have ended.
        QVERIFY(!next.waitForFinished(1000));
        ::kill(pid_t(next.processId()), SIGTERM);
        QVERIFY(next.waitForFinished(10000));
        // Earlier waits only peeked, so this covers what was printed from the start on.
        QVERIFY(!next.readAll().contains("runs already"));
    }

    // Connections that send nothing hold the window's descriptors: they are dropped, and a
    // later start still hands over.
    void idle_connections_are_dropped_and_later_starts_still_hand_over()
    {
        QTemporaryDir home;
        QProcess first;
        QVERIFY(start_window(first, home.path()));
        QFile name(QDir(home.path()).filePath("tessel/instance"));
        QVERIFY(name.open(QIODevice::ReadOnly));
        const QString server = QFile::decodeName(name.readLine().trimmed());
        std::vector<std::unique_ptr<QLocalSocket>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<QLocalSocket>());
            idle.back()->connectToServer(server);
        }

        const QByteArray said = later_start_says(home.path(), {"http://127.0.0.1:9/a.mp4"});
        QVERIFY2(said.contains("tessel runs already: its window comes to the front"), said);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(idle.begin(), idle.end(),
                                             [](const auto &socket) {
                                                 return socket->state() ==
                                                        QLocalSocket::UnconnectedState;
                                             }),
                                 20000);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }

    // Another program of this user that answers at the name the window wrote is not given the
    // addresses: it cannot show what only the window and its user can read.
    void addresses_go_to_the_window_alone()
    {
        QTemporaryDir home;
        QProcess first;
        QVERIFY(start_window(first, home.path()));
        QLocalServer impostor;
        QVERIFY(impostor.listen(QDir(home.path()).filePath("impostor")));
        QByteArray received;
        QObject::connect(&impostor, &QLocalServer::newConnection, &impostor, [&] {
            // It answers as a simple server would, at once.
            QLocalSocket *socket = impostor.nextPendingConnection();
            socket->write("ok\n");
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [&received, socket] {
                received += socket->readAll();
                if (received.endsWith("\n\n"))
                    socket->write("ok\n");
            });
        });
        // The name is the file's first line; whatever follows stays.
        QFile name(QDir(home.path()).filePath("tessel/instance"));
        QVERIFY(name.open(QIODevice::ReadWrite));
        QByteArray text = name.readAll();
        text.replace(0, text.indexOf('\n') < 0 ? text.size() : text.indexOf('\n'),
                     QFile::encodeName(impostor.fullServerName()));
        QVERIFY(name.resize(0) && name.write(text) == text.size());
        name.close();

        QProcess later;
        QVERIFY(start_in(later, home.path(), {"http://127.0.0.1:9/secret.mp4"}));
        QVERIFY(wait_for_output(later, "tessel runs already, but "));
        const QByteArray said = later.readAll();
        QVERIFY2(said.contains("is not tessel's window"), said);
        QVERIFY2(!received.contains("secret.mp4"), received);
        later.kill();
        later.waitForFinished(10000);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }

    // Far more addresses than a box could list, well within what the system passes a program.
    void sixty_thousand_addresses_hand_over()
    {
        QTemporaryDir home;
        QProcess first;
        QVERIFY(start_window(first, home.path()));
        QStringList addresses;
        for (int i = 0; i < 60000; ++i)
            addresses << QString("http://a/%1").arg(i);
        const QByteArray said = later_start_says(home.path(), addresses);
        QVERIFY2(said.contains("tessel runs already: its window comes to the front"), said);
        first.kill();
        QVERIFY(first.waitForFinished(10000));
    }

    void missing_tools_and_broken_file_are_reported()
    {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("tessel"));
        QFile file(home.filePath("tessel/settings.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Cut off after the key, so parsing fails. The error takes a line between the two usual
        // ones, and start-up still goes on to the `ffmpeg` line.
        file.write("{\"proxy\": ");
        file.close();

        const QStringList lines = start_lines(home.path(), "/nonexistent");
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith("conf_file = "));
        QVERIFY2(lines[1].contains("parse error"), qPrintable(lines[1]));
        QCOMPARE(lines[2], QString("ffmpeg = '', ffprobe = ''"));
    }
};

// The test needs no display of its own, as the windows belong to the child processes.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
