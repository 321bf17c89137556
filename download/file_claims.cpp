/*
 * Keeps one process-wide table of which worker writes which file, and answers the workers' claims
 * over a local socket. The constructor listens and puts the socket's name into the environment, so
 * only processes started afterwards inherit it. Each request gets "ok" or "busy", then its
 * connection is closed. A claim lasts until release() drops the worker's entries.
 */
#include "file_claims.h"

#include "private_server.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <mutex>

namespace tessel {
namespace {

std::mutex claims_mutex;
// Each file being written, by the worker that writes it.
QHash<QString, qint64> claims;

// The test and the insert share one lock, so two workers cannot both find a path free. Claiming
// again is fine for the holder: with a path held by 41, a claim by 41 gives true and one by 42
// gives false.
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
    // Peeking leaves a partial request in the buffer for the next readyRead. "41\n/a.mp4\n" splits
    // into three parts, the last one empty, so fewer than three means a newline is still to come.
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
    const QString purpose = QStringLiteral("file claims");
    const QString name = private_server_name(purpose);
    if (name.isEmpty()) {
        problem_ = private_server_problem(purpose, QStringLiteral("this user has no folder of "
                                                                  "their own for it"));
        return;
    }
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(name)) {
        problem_ = private_server_problem(purpose, server.errorString());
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
    // The variable was set only if listening succeeded; otherwise the environment is left as it
    // was.
    if (server_->server.isListening())
        qunsetenv(claims_variable);
}

void FileClaims::release(qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    claims.removeIf([worker](const auto &claim) { return claim.value() == worker; });
}

} // namespace tessel
