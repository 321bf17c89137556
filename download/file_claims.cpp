#include "file_claims.h"

#include "child_process.h"
#include "console.h"
#include "engine_options.h"
#include "quoted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <cstring>
#include <mutex>

namespace tessel {
namespace {

// Names the window's claims socket to its workers, and through them to their engines.
constexpr char claims_variable[] = "TESSEL_CLAIMS";
constexpr int answer_wait_ms = 10000;

std::mutex claims_mutex;
// Each file being written, by the worker that writes it.
QHash<QString, qint64> claims;

bool claim(const QString &path, qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    const auto holder = claims.constFind(path);
    if (holder != claims.cend() && *holder != worker)
        return false;
    claims.insert(path, worker);
    return true;
}

// A request is two lines: the worker's process id, then the percent-encoded path.
void answer(QLocalSocket *socket)
{
    const QList<QByteArray> lines = socket->peek(64 * 1024).split('\n');
    if (lines.size() < 3)
        return;
    socket->readAll();
    const QString path = QUrl::fromPercentEncoding(lines[1]);
    socket->write(claim(path, lines[0].toLongLong()) ? "ok\n" : "busy\n");
    socket->disconnectFromServer();
}

} // namespace

struct FileClaims::Server
{
    QLocalServer server;
};

FileClaims::FileClaims() : server_(std::make_unique<Server>())
{
    QLocalServer &server = server_->server;
    const QString name = QStringLiteral("tessel-claims-%1").arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(name)) {
        print_line(QStringLiteral("cannot listen for file claims: ") + server.errorString(),
                   Stream::err);
        return;
    }
    qputenv(claims_variable, QFile::encodeName(server.fullServerName()));
    QObject::connect(&server, &QLocalServer::newConnection, &server, [&server] {
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { answer(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FileClaims::~FileClaims()
{
    if (server_->server.isListening())
        qunsetenv(claims_variable);
}

void FileClaims::release(qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    claims.removeIf([worker](const auto &claim) { return claim.value() == worker; });
}

QString file_claim_option(const QString &program, qint64 worker)
{
    if (qEnvironmentVariableIsEmpty(claims_variable))
        return {};
    // yt-dlp runs the command through the shell, with {} as the quoted path of the video.
    const QString command = QStringLiteral("%1 %2 %3 {}")
                                .arg(shell_quoted(program), QLatin1String(file_claim_switch))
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
    // The engine names the file relative to the folder it saves into, its working folder.
    const QString path = QDir::cleanPath(QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath());
    QLocalSocket socket;
    socket.connectToServer(qEnvironmentVariable(claims_variable));
    QByteArray answer;
    if (socket.waitForConnected(answer_wait_ms)) {
        socket.write(QByteArray(argv[2]) + '\n' + QUrl::toPercentEncoding(path) + '\n');
        while (!answer.endsWith('\n') && socket.waitForReadyRead(answer_wait_ms))
            answer += socket.readAll();
    }
    if (answer == "ok\n")
        return 0;
    print_line(
        answer == "busy\n"
            ? QStringLiteral("ERROR: %1 is being written by another download").arg(quoted(path))
            : QStringLiteral("ERROR: cannot ask tessel whether another download writes %1: %2")
                  .arg(quoted(path), socket.errorString()),
        Stream::err);
    // yt-dlp would only note a failed command and write the file all the same: it waits for
    // this one, so ending its process group now stops it before it opens the file.
    end_own_process_group();
}

} // namespace tessel
