#include "file_claims.h"

#include "private_server.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>

#include <mutex>

namespace tessel {
namespace {

struct Holder
{
    qint64 worker = 0;
    QString address;
    bool released = false; // its worker ended
};

std::mutex claims_mutex;
// Each file claimed, by the worker that writes or wrote it.
QHash<QString, Holder> claims;
// The address of each running worker.
QHash<qint64, QString> addresses;

// A run claims each file once, before it writes it, and so do the runs that go on with the
// videos a run left: a second claim of one file among them is another video named alike,
// which would find the first one's file and call it its own. Why it is refused; nothing when
// granted.
std::optional<ClaimAnswer> claim(const QString &path, qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    const QString address = addresses.value(worker);
    if (const auto holder = claims.constFind(path); holder != claims.cend()) {
        if (!holder->released)
            return holder->worker == worker ? ClaimAnswer::alike : ClaimAnswer::busy;
        if (!address.isEmpty() && holder->address == address)
            return ClaimAnswer::alike;
    }
    claims.insert(path, Holder{worker, address, false});
    return std::nullopt;
}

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

// The line that refuses `request`; empty when the file is its worker's to write.
QString refusal(const ClaimRequest &request)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(request.path));
    // A template can lead out of the folder with what a site's fields make of it.
    if (!lies_inside(request.path, request.folder))
        return claim_outside_line(path, QDir::toNativeSeparators(request.folder));
    const std::optional<ClaimAnswer> refused = claim(path, request.worker);
    return refused ? claim_refused_line(path, *refused) : QString();
}

void answer(QLocalSocket *socket)
{
    const QByteArray arrived = socket->peek(64 * 1024);
    if (!holds_claim_request(arrived))
        return;
    socket->readAll();
    // Only tessel's own claims reach the socket; anything else is refused.
    const std::optional<ClaimRequest> request = decode_claim_request(arrived);
    socket->write(encode_claim_answer(
        request ? refusal(*request) : QStringLiteral("ERROR: tessel could not read a file claim")));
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

void FileClaims::begin(qint64 worker, const QString &address)
{
    const std::lock_guard lock(claims_mutex);
    addresses.insert(worker, address);
}

void FileClaims::release(qint64 worker)
{
    const std::lock_guard lock(claims_mutex);
    addresses.remove(worker);
    for (Holder &holder : claims) {
        if (holder.worker == worker)
            holder.released = true;
    }
    // Nobody goes on after a worker of no address.
    claims.removeIf([](const auto &claim) {
        return claim.value().released && claim.value().address.isEmpty();
    });
}

void FileClaims::forget(const QString &address)
{
    const std::lock_guard lock(claims_mutex);
    claims.removeIf([&address](const auto &claim) {
        return claim.value().released && claim.value().address == address;
    });
}

} // namespace tessel
