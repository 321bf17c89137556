#include "file_claim.h"

#include "child_process.h"
#include "console.h"
#include "engine_options.h"
#include "engine_shell.h"
#include "engine_version.h"
#include "quoted.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>

#include <cstring>

namespace tessel {
namespace {

constexpr int answer_wait_ms = 10000;

} // namespace

QString claim_plugin_folder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("claim-plugin"));
}

QString claim_plugin_package()
{
    return QDir(claim_plugin_folder()).filePath(QStringLiteral("tessel"));
}

bool claims_are_asked()
{
    return !qEnvironmentVariableIsEmpty(claims_variable);
}

QString file_claim_options(const QString &program, qint64 worker, const QString &version,
                           bool python_path_holds_plugin)
{
    if (!claims_are_asked())
        return {};
    const QString plugin =
        QStringLiteral("--use-postprocessor=") +
        shell_quoted(QStringLiteral("TesselClaim:when=before_dl;worker=%1").arg(worker));
    if (python_path_holds_plugin)
        return plugin;
    if (engine_is_at_least(version, first_plugin_folder_engine))
        return QStringLiteral("--plugin-dirs=%1\n")
                   .arg(shell_quoted(QDir::toNativeSeparators(claim_plugin_folder()))) +
               plugin;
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
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable(claims_variable));
    QByteArray answer;
    if (socket.waitForConnected(answer_wait_ms)) {
        socket.write(
            encode_claim_request({QByteArray(argv[2]).toLongLong(), written, QDir::currentPath()}));
        while (!answer.endsWith('\n') && socket.waitForReadyRead(answer_wait_ms))
            answer += socket.readAll();
    }
    const std::optional<QString> refusal = decode_claim_answer(answer);
    if (refusal && refusal->isEmpty())
        return 0;
    print_line(refusal
                   ? *refusal
                   : QStringLiteral("ERROR: cannot ask tessel whether another download writes "
                                    "%1: %2")
                         .arg(shown_path(QDir::toNativeSeparators(written)), socket.errorString()),
               Stream::err);
    // yt-dlp would only note a failed command and write the file all the same: it waits for
    // this one, so ending it with everything between it and the worker now stops it before it
    // opens the file.
    end_own_process_group(QByteArray(argv[2]).toLongLong());
}

} // namespace tessel
