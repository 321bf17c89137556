#include "file_claim.h"

#include "child_process.h"
#include "console.h"
#include "engine_options.h"
#include "quoted.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

#include <cstring>

namespace tessel {
namespace {

constexpr int answer_wait_ms = 10000;

// Whether the engine's `path` lies inside `folder` as the system resolves it, links and ".."
// included, whatever the path's letters say. Its folders still to be made are taken as
// written, and may not go up.
bool lies_inside(const QString &path, const QString &folder)
{
    QFileInfo existing(path);
    QStringList missing;
    while (!existing.exists() && !existing.isSymLink() && !existing.isRoot()) {
        missing.prepend(existing.fileName());
        existing = QFileInfo(existing.path());
    }
    const QString resolved = existing.canonicalFilePath();
    const QString inside = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty() || inside.isEmpty() || missing.contains(QStringLiteral("..")))
        return false;
    return (resolved == inside && !missing.isEmpty()) ||
           resolved.startsWith(inside.endsWith(u'/') ? inside : inside + u'/');
}

} // namespace

QString file_claim_option(const QString &program, qint64 worker)
{
    if (qEnvironmentVariableIsEmpty(claims_variable))
        return {};
    // yt-dlp runs the command through the platform's shell, with {} as the path of the video
    // quoted for that shell.
    const QString command = QStringLiteral("%1 %2 %3 {}")
                                .arg(engine_shell_quoted(QDir::toNativeSeparators(program)),
                                     QLatin1String(file_claim_switch))
                                .arg(worker);
    return QStringLiteral("--exec=") + shell_quoted(QStringLiteral("before_dl:") + command);
}

bool is_file_claim(int argc, char *argv[])
{
    return argc == 4 && std::strcmp(argv[1], file_claim_switch) == 0;
}

int file_claim_main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    // The engine names the file relative to the folder it saves into, its working folder. Qt's
    // arguments come whole on Windows too, where argv holds the ANSI code page's guesses.
    const QString written = QDir::current().absoluteFilePath(QCoreApplication::arguments().at(3));
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(written));
    // A template can lead out of the folder with what a site's fields make of it.
    if (!lies_inside(written, QDir::currentPath())) {
        print_line(claim_outside_line(path, QDir::toNativeSeparators(QDir::currentPath())),
                   Stream::err);
        end_own_process_group(QByteArray(argv[2]).toLongLong());
    }
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable(claims_variable));
    QByteArray answer;
    if (socket.waitForConnected(answer_wait_ms)) {
        socket.write(encode_claim_request({QByteArray(argv[2]).toLongLong(), path}));
        while (!answer.endsWith('\n') && socket.waitForReadyRead(answer_wait_ms))
            answer += socket.readAll();
    }
    const std::optional<ClaimAnswer> decoded = decode_claim_answer(answer);
    if (decoded == ClaimAnswer::granted)
        return 0;
    print_line(decoded ? claim_refused_line(path, *decoded)
                       : QStringLiteral("ERROR: cannot ask tessel whether another download writes "
                                        "%1: %2")
                             .arg(shown_path(path), socket.errorString()),
               Stream::err);
    // yt-dlp would only note a failed command and write the file all the same: it waits for
    // this one, so ending it with everything between it and the worker now stops it before it
    // opens the file.
    end_own_process_group(QByteArray(argv[2]).toLongLong());
}

} // namespace tessel
