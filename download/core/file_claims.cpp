/*
 * Keeps one table per process of the files being written and answers claims on it over a local
 * socket. The constructor starts listening and then puts the socket's name into the environment,
 * which child processes started later inherit. A complete request gets one answer, after which its
 * connection is closed. A mutex guards the table, since answers and releases can come from
 * different threads.
 */
#include "file_claims.h"

#include "private_server.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <mutex>

namespace tessel {
namespace {

std::mutex claims_mutex;
// Each file being written, by the worker that writes it.
QHash<QString, qint64> claims;

bool claim(const QString &path, qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    // A worker may claim its own file again: while 12 holds a path, 12 is granted it and 7 is
    // refused, until `release(12)`.
    const auto holder = claims.constFind(path);
    if (holder != claims.cend() && *holder != worker)
        return false;
    claims.insert(path, worker);
    return true;
}

void answer(QLocalSocket *socket)
{
    // Peeking leaves the bytes in the socket, so a request that arrives in pieces is looked at
    // from its start on each `readyRead` and consumed once complete.
    const QByteArray arrived = socket->peek(64 * 1024);
    if (!holds_claim_request(arrived))
        return;
    socket->readAll();
    // Only tessel's own claim program reaches the socket; anything else is refused.
    const std::optional<ClaimRequest> request = decode_claim_request(arrived);
    socket->write(encode_claim_answer(request && claim(request->path, request->worker)
                                          ? ClaimAnswer::granted
                                          : ClaimAnswer::busy));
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
        // One signal can stand for several connections, so all that wait are taken.
        while (QLocalSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [socket] { answer(socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

FileClaims::~FileClaims()
{
    // Only an instance that listened has set the variable, so only such a one clears it.
    if (server_->server.isListening())
        qunsetenv(claims_variable);
}

void FileClaims::release(qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    claims.removeIf([worker](const auto &claim) { return claim.value() == worker; });
}

} // namespace tessel
