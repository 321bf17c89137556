// A Windows stand-in for the engine, for the suite under Wine: built as yt-dlp.exe, it runs
// the Linux /usr/bin/yt-dlp through /bin/sh. A Linux program started from Windows gets no
// Windows pipes, so its input and output travel through files, and the output file is
// relayed to standard output as it grows.
//
// It keeps what the Windows engine does with the options tessel gives it:
// - Each write of the engine reaches standard output as one write, which a message pipe keeps
//   whole: the Linux engine writes into a packet pipe, whose writes travel as frames (relay.py).
// - `--exec before_dl:COMMAND` runs as the engine runs it on Windows: {} (appended when
//   missing) becomes the file's path quoted for cmd.exe as the engine's shell_quote(shell=True)
//   quotes it, and the command runs as `%ComSpec% /Q /S /D /V:OFF /E:ON /C "COMMAND"` in the
//   engine's working folder with the engine's standard streams, before the file is opened.
//   The Linux engine waits for it, and a failed command is, as for the engine, an error it
//   reports and goes on from. When the command kills the bridge (a refused file claim ends
//   the engine), the Linux engine is killed too before it opens the file. A bridge killed at
//   any other time, as the worker's job kills a Windows engine, takes its Linux engine with
//   it within seconds: that one never writes the cookies file back.
//   Left out: the "=" variable the engine sets for titles holding line breaks.
// - `--plugin-dirs` (from 2024.10.22 on; older engines refuse it as an unknown option) names
//   a Windows folder whose packages the engine loads plugins from. The Linux engine, older
//   than the option, finds the same packages on PYTHONPATH. A plugin in the Windows engine
//   reaches the window's claims pipe, which a Linux one cannot open: the Linux engine's
//   TESSEL_CLAIMS names a Unix socket instead, whose requests relay.py hands to the bridge,
//   which asks the pipe with the file and folder as Windows names them, and relays the answer.
// - `--version` alone prints TESSEL_BRIDGE_VERSION, by default 2025.04.30, an engine that takes
//   a plugin folder. Its before_dl quoting is that of every engine from 2024.04.09 on.
// - `--ffmpeg-location` names a Windows program; the Linux engine finds its own ffmpeg.
// - `--cookies` and the profile of `--cookies-from-browser` name Windows paths, which the
//   engine reads (and, for the file, writes back as it ends): the Linux engine gets the same
//   profile, and a copy of the file, written back once it has ended, unless the bridge was
//   killed meanwhile.
// - An address among the options (a spare worker's download) is downloaded like one on the
//   command line. Unlike the engine, the bridge reads its whole input before the Linux engine
//   starts, so under Wine a spare loads nothing ahead of its download.
// - From 2025.11.12 on (TESSEL_BRIDGE_VERSION), the JavaScript runtime: as the engine's
//   yt_dlp/utils/_jsruntime.py (2026.12.12) finds deno on Windows unless `--no-js-runtimes` came
//   first: beside the engine, in its working folder, then in PATH's folders, each with every
//   PATHEXT ending (.COM, .EXE, .BAT, .CMD without it), the first file that is there; or at the
//   path `--js-runtimes=deno:PATH` gives. It runs the one found with --version, as the engine
//   does to know it (at -v, or for a site that needs JavaScript: at every run here, since the
//   local pages need none), and appends its path as a line to the file TESSEL_BRIDGE_REPORT
//   names. The Linux engine gets neither option.
// With TESSEL_STANDIN=hang it is an engine that prints one progress line and never ends.
#include "command_line.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

QString unix_path(const QString &windows_path)
{
    using Convert = char *(CDECL *)(const wchar_t *);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void *>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!convert)
        return windows_path;
    char *path = convert(reinterpret_cast<const wchar_t *>(windows_path.utf16()));
    const QString result = path ? QString::fromUtf8(path) : windows_path;
    ::HeapFree(::GetProcessHeap(), 0, path);
    return result;
}

QString windows_path(const QString &unix_path)
{
    using Convert = wchar_t *(CDECL *)(const char *);
    static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void *>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
    wchar_t *path = convert ? convert(unix_path.toUtf8().constData()) : nullptr;
    const QString result =
        path ? QString::fromWCharArray(path) : QDir::toNativeSeparators(unix_path);
    ::HeapFree(::GetProcessHeap(), 0, path);
    return result;
}

bool is_windows_path(const QString &text)
{
    return text.size() >= 3 && text.at(0).isLetter() && text.at(1) == u':' &&
           (text.at(2) == u'\\' || text.at(2) == u'/');
}

QString sh_quoted(const QString &text)
{
    QString inner = text;
    return u'\'' + inner.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

// One word of a POSIX shell-like line, as the engine's shlex splits its configuration.
QString shell_word(const QString &line)
{
    QString word;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quote.isNull() && c == u' ')
            break;
        if (c == u'\'' && quote != u'"')
            quote = quote.isNull() ? c : QChar();
        else if (c == u'"' && quote != u'\'')
            quote = quote.isNull() ? c : QChar();
        else if (c == u'\\' && quote != u'\'' && i + 1 < line.size())
            word += line[++i];
        else
            word += c;
    }
    return word;
}

// The engine's shell_quote(path, shell=True) on Windows.
QString engine_cmd_quote(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_#$*\-+./:?@\\]+$)"));
    if (plain.match(path).hasMatch())
        return path;
    static const QRegularExpression before_quote_or_end(QStringLiteral(R"((\\+)("|$))"));
    QString quoted = path;
    quoted.replace(before_quote_or_end, QStringLiteral(R"(\1\1\2)"));
    quoted.replace(u'"', QStringLiteral("\"\""));
    quoted.replace(u'%', QStringLiteral("%%cd:~,%"));
    return u'"' + quoted + u'"';
}

// Hands the engine's before_dl command to the bridge and waits for its status. A bridge killed
// meanwhile takes the Linux engine's process group, this script's too, with it (see main).
constexpr char exec_script[] = R"(dir=$(dirname "$0")
printf '%s' "$1" >"$dir/exec-request.part" && mv "$dir/exec-request.part" "$dir/exec-request"
while [ ! -f "$dir/exec-status" ]; do
    sleep 0.05
done
status=$(cat "$dir/exec-status")
rm -f "$dir/exec-status"
exit "$status"
)";

// Runs the engine with its output in a packet pipe, where each of its writes stays whole as
// on a Windows engine's message pipe, and appends each write to the output file as a frame:
// its length in digits, a line break, its bytes. A write longer than a page comes in full pages.
//
// It also serves the engine's claims socket: each request goes to the file claim-request for
// the bridge, whose answer comes back in claim-answer.
constexpr char relay_script[] = R"(import os, select, socket, subprocess, sys, threading, time
folder = os.path.dirname(sys.argv[1])

def serve_claims(server):
    while True:
        connection, _ = server.accept()
        request = b''
        while request.count(b'\n') < 3:
            piece = connection.recv(4096)
            if not piece:
                break
            request += piece
        with open(folder + '/claim-request.part', 'wb') as part:
            part.write(request)
        os.rename(folder + '/claim-request.part', folder + '/claim-request')
        while not os.path.exists(folder + '/claim-answer'):
            time.sleep(0.005)
        with open(folder + '/claim-answer', 'rb') as answer:
            connection.sendall(answer.read())
        os.remove(folder + '/claim-answer')
        connection.close()

# Wine cannot remove a socket: one that a bridge of the same process id left goes here.
if os.path.lexists(folder + '/claims.sock'):
    os.remove(folder + '/claims.sock')
claims = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
claims.bind(folder + '/claims.sock')
claims.listen(8)
threading.Thread(target=serve_claims, args=(claims,), daemon=True).start()
read, write = os.pipe2(os.O_DIRECT)
# Resolved: a path on drive C: runs through dosdevices/c:, whose colon would split the path.
packages = [os.path.realpath(package) for package in os.environ.pop('PLUGIN_PACKAGES').split('\n')
            if package]
engine = subprocess.Popen(sys.argv[2:], stdout=write, stderr=write,
                          env=dict(os.environ, TESSEL_CLAIMS=folder + '/claims.sock',
                                   PYTHONPATH=':'.join(packages)))
os.close(write)
with open(sys.argv[1], 'ab', buffering=0) as out:
    message = b''
    while packet := os.read(read, select.PIPE_BUF):
        message += packet
        if len(packet) < select.PIPE_BUF:
            out.write(b'%d\n' % len(message) + message)
            message = b''
    if message:
        out.write(b'%d\n' % len(message) + message)
code = engine.wait()
os.remove(folder + '/claims.sock')
sys.exit(code if code >= 0 else 128 - code)
)";

struct Options
{
    QByteArray linux_config;
    // tessel gives one before_dl command, or none.
    QString before_download;
    // The Windows path of `--cookies`; the Linux engine works on a copy in the bridge's folder.
    QString cookies_file;
    // The packages of the `--plugin-dirs` folder, as the Linux engine finds them.
    QStringList plugin_packages;
    bool plugin_folder_refused = false;
    // The engine's own runtime lookup was turned off, and the runtime it was given instead.
    bool no_runtimes = false;
    QString deno;
};

// The engine's options as the Linux engine takes them, and the before_dl command that the
// bridge runs for it through `exec.sh` in `folder`.
Options split_config(const QByteArray &config, const QString &folder, const QByteArray &version)
{
    Options options;
    for (const QByteArray &line : config.split('\n')) {
        if (line.startsWith("--ffmpeg-location"))
            continue;
        if (line.startsWith("--cookies=")) {
            options.cookies_file = shell_word(QString::fromUtf8(line).mid(10));
            options.linux_config +=
                "--cookies=" + sh_quoted(folder + "/cookies.txt").toUtf8() + '\n';
            continue;
        }
        if (line.startsWith("--cookies-from-browser=")) {
            const QString source = shell_word(QString::fromUtf8(line).mid(23));
            const qsizetype colon = source.indexOf(u':');
            const QString profile = colon < 0 ? QString() : source.mid(colon + 1);
            const QString linux_source =
                is_windows_path(profile) ? source.left(colon + 1) + unix_path(profile) : source;
            options.linux_config +=
                "--cookies-from-browser=" + sh_quoted(linux_source).toUtf8() + '\n';
            continue;
        }
        if (line.startsWith("--plugin-dirs=")) {
            // Dates compare as text in this form.
            options.plugin_folder_refused = version < "2024.10.22";
            const QDir plugins(shell_word(QString::fromUtf8(line).mid(14)));
            for (const QString &package : plugins.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                options.plugin_packages << unix_path(plugins.filePath(package));
            continue;
        }
        if (line == "--no-js-runtimes") {
            options.no_runtimes = true;
            continue;
        }
        if (line.startsWith("--js-runtimes=")) {
            const QString runtime = shell_word(QString::fromUtf8(line).mid(14));
            if (runtime.startsWith(u"deno:"))
                options.deno = runtime.mid(5);
            continue;
        }
        if (line.startsWith("--exec")) {
            const QString value = shell_word(QString::fromUtf8(line).mid(7));
            if (value.startsWith(u"before_dl:")) {
                options.before_download = value.mid(10);
                options.linux_config +=
                    "--exec='before_dl:/bin/sh " + (folder + "/exec.sh").toUtf8() + " {}'\n";
            }
            continue;
        }
        options.linux_config += line + '\n';
    }
    return options;
}

QByteArray read_standard_input()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (::GetFileType(input) != FILE_TYPE_PIPE)
        return {};
    QByteArray all;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(input, buffer, sizeof buffer, &n, nullptr) && n > 0)
        all.append(buffer, n);
    return all;
}

void write_out(const QByteArray &bytes)
{
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.constData(), DWORD(bytes.size()), &written,
                nullptr);
}

// Asks the window's claims pipe the Linux plugin's `request`, its file and folder named as on
// Windows, and returns the answer; none when the pipe cannot be asked, as for a plugin that
// cannot open it.
QByteArray ask_claims(const QByteArray &request)
{
    QList<QByteArray> lines = request.split('\n');
    for (const int place : {1, 2}) {
        if (place < lines.size())
            lines[place] =
                QUrl::toPercentEncoding(windows_path(QUrl::fromPercentEncoding(lines[place])));
    }
    QLocalSocket pipe;
    pipe.connectToServer(qEnvironmentVariable("TESSEL_CLAIMS"));
    QByteArray answer;
    if (pipe.waitForConnected(10000)) {
        pipe.write(lines.join('\n'));
        while (!answer.endsWith('\n') && pipe.waitForReadyRead(10000))
            answer += pipe.readAll();
    }
    return answer;
}

// Runs the before_dl command for the file `path` as the engine does on Windows.
HANDLE start_before_download(QString command, const QString &path)
{
    if (!command.contains(u"{}"))
        command += u" {}";
    command.replace(QStringLiteral("{}"), engine_cmd_quote(path));
    const QString shell = qEnvironmentVariable("ComSpec", "C:\\windows\\system32\\cmd.exe");
    std::wstring line =
        (shell + QStringLiteral(" /Q /S /D /V:OFF /E:ON /C \"") + command + u'"').toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    PROCESS_INFORMATION started = {};
    const std::wstring program = shell.toStdWString();
    if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &started))
        return nullptr;
    ::CloseHandle(started.hThread);
    return started.hProcess;
}

// _find_exe('deno') of the engine on Windows.
QString find_deno()
{
    QStringList folders{QCoreApplication::applicationDirPath(), QDir::currentPath()};
    for (const QString &entry : qEnvironmentVariable("PATH").split(u';', Qt::SkipEmptyParts))
        folders << entry;
    QStringList endings = qEnvironmentVariable("PATHEXT").split(u';', Qt::SkipEmptyParts);
    if (!qEnvironmentVariableIsSet("PATHEXT"))
        endings = {".COM", ".EXE", ".BAT", ".CMD"};
    for (const QString &folder : folders) {
        for (const QString &ending : endings) {
            const QFileInfo candidate(QDir(folder).filePath("deno" + ending));
            if (candidate.exists() && !candidate.isDir())
                return QDir::toNativeSeparators(candidate.filePath());
        }
    }
    return {};
}

// The engine asks a runtime its version before it uses it; the path goes to the report.
void run_runtime(const QString &path)
{
    if (path.isEmpty())
        return;
    std::wstring line = (u'"' + path + QStringLiteral("\" --version")).toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                         &startup, &started)) {
        ::WaitForSingleObject(started.hProcess, 30000);
        ::CloseHandle(started.hThread);
        ::CloseHandle(started.hProcess);
    }
    QFile report(qEnvironmentVariable("TESSEL_BRIDGE_REPORT"));
    if (!report.fileName().isEmpty() && report.open(QIODevice::Append))
        report.write(path.toUtf8() + '\n');
}

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile part(path + ".part");
    if (!part.open(QIODevice::WriteOnly) || part.write(bytes) < 0)
        return false;
    part.close();
    QFile::remove(path);
    return part.rename(path);
}

} // namespace

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    const QByteArray version = qgetenv("TESSEL_BRIDGE_VERSION").isEmpty()
                                   ? QByteArray("2025.04.30")
                                   : qgetenv("TESSEL_BRIDGE_VERSION");
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        write_out(version + '\n');
        return 0;
    }
    const QByteArray input = read_standard_input();
    if (qgetenv("TESSEL_STANDIN") == "hang") {
        write_out("[download]   0.5% of 10.00MiB at 10.00KiB/s ETA 17:03\n");
        ::Sleep(INFINITE);
    }

    // A folder that both sides name: Z: is the Linux root.
    const QString folder = QStringLiteral("Z:/tmp/tessel-bridge-%1").arg(::GetCurrentProcessId());
    // Wine gives process ids again soon, and a killed bridge leaves its folder: start afresh.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QString in = folder + "/in", out = folder + "/out", status = folder + "/status";
    const QString alive = folder + "/alive", request = folder + "/exec-request";
    const QString claim_request = folder + "/claim-request";
    const Options options = split_config(input, unix_path(folder), version);
    if (options.plugin_folder_refused) {
        write_out("yt-dlp: error: no such option: --plugin-dirs\n");
        return 2;
    }
    // Dates compare as text in this form.
    if (version >= "2025.11.12")
        run_runtime(options.no_runtimes ? options.deno : find_deno());
    if (!write_file(in, options.linux_config) || !write_file(folder + "/exec.sh", exec_script) ||
        !write_file(folder + "/relay.py", relay_script) || !write_file(alive, "1"))
        return 127;
    QFile(out).open(QIODevice::WriteOnly);
    if (!options.cookies_file.isEmpty())
        QFile::copy(options.cookies_file, folder + "/cookies.txt");

    // Its own process group, which a refused claim ends (see exec.sh), and which is killed
    // once the bridge stops beating: a Windows engine ends with its worker's job.
    const QString dir = sh_quoted(unix_path(folder));
    QString command =
        QStringLiteral("cd %1 || exit 127; PLUGIN_PACKAGES=%3 setsid -w python3 %2/relay.py %2/out "
                       "/usr/bin/yt-dlp")
            .arg(sh_quoted(unix_path(QDir::currentPath())), dir,
                 sh_quoted(options.plugin_packages.join(u'\n')));
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        command += u' ' + sh_quoted(is_windows_path(argument) ? unix_path(argument) : argument);
    }
    command +=
        QStringLiteral(" <%1/in >/dev/null 2>&1 & engine=$!; "
                       "while kill -0 $engine 2>/dev/null; do "
                       "if [ $(( $(date +%s) - $(stat -c %Y %1/alive) )) -gt 3 ]; then "
                       "kill -9 -$engine; fi; sleep 0.2; done & "
                       "wait $engine; echo $? >%1/status.part && mv %1/status.part %1/status")
            .arg(dir);
    std::wstring line =
        tessel::windows_command_line({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command})
            .toStdWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started))
        return 127;

    QFile output(out);
    output.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray pending;
    HANDLE before_download = nullptr;
    qint64 last_beat = 0;
    for (;;) {
        if (const qint64 now = QDateTime::currentMSecsSinceEpoch(); now - last_beat > 250) {
            // Written in place: its time is the beat.
            QFile beat(alive);
            if (beat.open(QIODevice::WriteOnly | QIODevice::Truncate))
                beat.write("1");
            last_beat = now;
        }
        if (!before_download && QFile::exists(request)) {
            QFile asked(request);
            asked.open(QIODevice::ReadOnly);
            const QString path = QString::fromUtf8(asked.readAll());
            asked.close();
            asked.remove();
            before_download = start_before_download(options.before_download, path);
            if (!before_download)
                write_file(folder + "/exec-status", "127");
        }
        if (before_download && ::WaitForSingleObject(before_download, 0) == WAIT_OBJECT_0) {
            DWORD code = 1;
            ::GetExitCodeProcess(before_download, &code);
            ::CloseHandle(before_download);
            before_download = nullptr;
            write_file(folder + "/exec-status", QByteArray::number(quint32(code)));
        }
        if (QFile::exists(claim_request)) {
            QFile asked(claim_request);
            asked.open(QIODevice::ReadOnly);
            const QByteArray answer = ask_claims(asked.readAll());
            asked.close();
            asked.remove();
            write_file(folder + "/claim-answer", answer);
        }
        const bool ended = QFile::exists(status);
        const QByteArray bytes = output.readAll();
        pending += bytes;
        // Each frame is one write of the engine, and is written on as one.
        for (qsizetype line_end; (line_end = pending.indexOf('\n')) >= 0;) {
            const qsizetype length = pending.left(line_end).toLongLong();
            if (pending.size() - line_end - 1 < length)
                break;
            write_out(pending.mid(line_end + 1, length));
            pending.remove(0, line_end + 1 + length);
        }
        if (!bytes.isEmpty())
            continue;
        if (ended)
            break;
        ::Sleep(10);
    }
    QFile status_file(status);
    status_file.open(QIODevice::ReadOnly);
    const int code = status_file.readAll().trimmed().toInt();
    status_file.close();
    output.close();
    // As the engine ends, it writes the cookies back into the file in place; a killed one never.
    if (QFile ended(folder + "/cookies.txt"), file(options.cookies_file);
        !options.cookies_file.isEmpty() && ended.open(QIODevice::ReadOnly) &&
        file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ended.readAll());
    QDir(folder).removeRecursively();
    return code;
}
