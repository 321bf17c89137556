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
    const QString path = QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(QCoreApplication::arguments().at(3)).absoluteFilePath()));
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
    print_line(decoded == ClaimAnswer::busy
                   ? claim_refused_line(path)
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
