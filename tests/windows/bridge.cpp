// A Windows stand-in for a Linux tool, for the suite under Wine: built as yt-dlp.exe,
// ffmpeg.exe and ffprobe.exe, it runs /usr/bin/<its own name> through /bin/sh. A Linux
// program started from Windows gets no Windows pipes, so its input and output travel through
// files, and the output file is relayed to standard output as it grows.
// With TESSEL_STANDIN=hang it is an engine that prints one progress line and never ends.
#include "command_line.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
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

// The engine's options as the Linux engine can take them: it finds its own ffmpeg, and a
// command to run (the file claim) would be a Windows program.
QByteArray linux_config(const QByteArray &config)
{
    QByteArray kept;
    for (const QByteArray &line : config.split('\n')) {
        if (!line.startsWith("--ffmpeg-location") && !line.startsWith("--exec"))
            kept += line + '\n';
    }
    return kept;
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

} // namespace

int main(int argc, char *argv[])
{
    const QString tool = QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName();
    // Only the engine takes input (its options); ffmpeg's would wait for a pipe never closed.
    const bool engine = tool == u"yt-dlp";
    const QByteArray input = engine ? read_standard_input() : QByteArray();
    if (qgetenv("TESSEL_STANDIN") == "hang") {
        write_out("[download]   0.5% of 10.00MiB at 10.00KiB/s ETA 17:03\n");
        ::Sleep(INFINITE);
    }

    // A folder that both sides name: Z: is the Linux root.
    const QString folder = QStringLiteral("Z:/tmp/tessel-bridge-%1").arg(::GetCurrentProcessId());
    QDir().mkpath(folder);
    const QString in = folder + "/in", out = folder + "/out", status = folder + "/status";
    QFile input_file(in);
    if (!input_file.open(QIODevice::WriteOnly) ||
        input_file.write(engine ? linux_config(input) : input) < 0)
        return 127;
    input_file.close();
    QFile(out).open(QIODevice::WriteOnly);

    QString command =
        QStringLiteral("cd %1 && /usr/bin/%2").arg(sh_quoted(unix_path(QDir::currentPath())), tool);
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        command += u' ' + sh_quoted(is_windows_path(argument) ? unix_path(argument) : argument);
    }
    const QString dir = sh_quoted(unix_path(folder));
    command += QStringLiteral(" <%1/in >%1/out 2>&1; echo $? >%1/status.part && mv %1/status.part "
                              "%1/status")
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
    for (;;) {
        const bool ended = QFile::exists(status);
        const QByteArray bytes = output.readAll();
        if (!bytes.isEmpty())
            write_out(bytes);
        else if (ended)
            break;
        else
            ::Sleep(10);
    }
    QFile status_file(status);
    status_file.open(QIODevice::ReadOnly);
    const int code = status_file.readAll().trimmed().toInt();
    status_file.close();
    output.close();
    QDir(folder).removeRecursively();
    return code;
}
