#include "single_instance.h"

#include "console.h"
#include "paths.h"
#include "private_server.h"
#include "quoted.h"
#include "saved_file.h"
#include "settings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

namespace tessel {
namespace {

constexpr int hand_over_wait_ms = 20000;
// What any command line holds, percent-encoded: Linux passes a program at most 6 MiB of
// arguments, Windows 32,767 characters, and each byte takes at most three once encoded.
constexpr qint64 max_request_size = 20 << 20;
// Later starts write at once: a connection that has not within a few seconds, or one beyond
// these, holds the window's descriptors for nothing.
constexpr int idle_connection_ms = 5000;
constexpr int most_connections = 16;
// Ends with the newline that hand_over() reads up to; the two must change together.
const QByteArray taken = "ok\n";

QString lock_path()
{
    return join_path(settings::app_dir(), QStringLiteral("instance.lock"));
}

// Where the first start writes its server's name for later ones, and the secret by which it
// shows them it is the window: whoever answers at the name first says it.
QString name_path()
{
    return join_path(settings::app_dir(), QStringLiteral("instance"));
}

// A request is each argument percent-encoded on a line of its own, then an empty line.
QByteArray request_of(const QStringList &arguments)
{
    // Encoding turns a line break inside an argument into %0A, so it cannot split the line. The
    // arguments "a b" and "c" become "a%20b\nc\n\n"; no arguments give "\n".
    QByteArray request;
    for (const QString &argument : arguments)
        request += QUrl::toPercentEncoding(argument) + '\n';
    return request + '\n';
}

std::optional<QStringList> arguments_of(const QByteArray &request)
{
    // No value means that the end has not arrived yet. A lone newline is the request without
    // arguments, which the test for two newlines would miss.
    if (request != "\n" && !request.endsWith("\n\n"))
        return std::nullopt;
    QStringList arguments;
    // "a%20b\nc\n\n" loses its last newline and splits into "a%20b", "c" and an empty piece, which
    // is skipped; an empty argument is skipped likewise.
    for (const QByteArray &line : request.chopped(1).split('\n')) {
        if (!line.isEmpty())
            arguments << QUrl::fromPercentEncoding(line);
    }
    return arguments;
}

// A line of at most `most` bytes from `socket`, or what came of it by the deadline.
QByteArray read_line(QLocalSocket &socket, qsizetype most, const QDeadlineTimer &deadline)
{
    QByteArray line;
    while (!line.endsWith('\n') && line.size() < most &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        line += socket.read(most - line.size());
    return line;
}

// One try at handing `request` to the window at `name`, which says `secret` first: nothing
// while it may yet take it, with `reason` why it did not this time.
std::optional<Outcome<void>> try_hand_over(const QByteArray &name, const QByteArray &secret,
                                           const QByteArray &request,
                                           const QDeadlineTimer &deadline, QString &reason)
{
    QLocalSocket socket;
    socket.connectToServer(QFile::decodeName(name));
    if (!socket.waitForConnected(1000)) {
        reason = socket.errorString();
        return std::nullopt;
    }
    // Busy with others, it may let this one go.
    reason = QStringLiteral("no answer");
    // The addresses are for the window alone.
    const QByteArray said = read_line(socket, secret.size() + 1, deadline);
    if (said.isEmpty())
        return std::nullopt;
    if (secret.size() < 2 || said != secret)
        return Failure{QStringLiteral("the program that answers at its name is not tessel's "
                                      "window")};
    socket.write(request);
    if (read_line(socket, taken.size(), deadline) == taken)
        return Outcome<void>();
    return std::nullopt;
}

} // namespace

// Leaves `server_` null only when another start holds the lock; is_first() relies on that.
SingleInstance::SingleInstance() : lock_(lock_path())
{
    // A lock left by a start that crashed is taken over. One that cannot be made at all (a
    // read-only settings folder) leaves this start to run on its own.
    if (lock_.tryLock(0)) {
        listen();
    } else if (lock_.error() != QLockFile::LockFailedError) {
        print_line(QStringLiteral("cannot lock %1: other starts of tessel open windows of their "
                                  "own")
                       .arg(quoted(lock_path())),
                   Stream::err);
        listen();
    }
}

SingleInstance::~SingleInstance()
{
    // The members still live here, so a lock that was taken is still held, and no next start has
    // yet saved a name that this would remove.
    if (server_ && server_->isListening())
        QFile::remove(name_path());
}

void SingleInstance::listen()
{
    server_ = std::make_unique<QLocalServer>();
    const QString purpose = QStringLiteral("later starts");
    const QString name = private_server_name(purpose);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This window still works; later starts say that it does not answer.
    if (name.isEmpty() || !server_->listen(name)) {
        print_line(private_server_problem(purpose, name.isEmpty()
                                                       ? QStringLiteral("no private folder")
                                                       : server_->errorString()),
                   Stream::err);
        return;
    }
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
                                          secret.size() / sizeof(quint32));
    secret_ = secret.toHex() + '\n';
    if (const Outcome<void> saved =
            save_file(name_path(), QFile::encodeName(server_->fullServerName()) + '\n' + secret_);
        !saved) {
        print_line(QStringLiteral("cannot write %1: %2").arg(quoted(name_path()), saved.reason()),
                   Stream::err);
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
        while (QLocalSocket *socket = server_->nextPendingConnection())
            serve(socket);
    });
}

void SingleInstance::serve(QLocalSocket *socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (connections_ >= most_connections) {
        socket->abort();
        return;
    }
    ++connections_;
    QObject::connect(socket, &QObject::destroyed, server_.get(), [this] { --connections_; });
    socket->write(secret_);
    struct Request
    {
        QByteArray bytes;
        bool done = false;
    };
    const auto request = std::make_shared<Request>();
    const auto take = [this, socket, request] {
        if (request->done)
            return;
        request->bytes += socket->readAll();
        const std::optional<QStringList> arguments = arguments_of(request->bytes);
        if (!arguments && request->bytes.size() <= max_request_size)
            return;
        request->done = true;
        if (arguments) {
            socket->write(taken);
            later_start(*arguments);
        }
        socket->disconnectFromServer();
    };
    QObject::connect(socket, &QLocalSocket::readyRead, socket, take);
    // What came meanwhile counts yet.
    QTimer::singleShot(idle_connection_ms, socket, [socket, request, take] {
        take();
        if (!request->done)
            socket->abort();
    });
}

void SingleInstance::serve_later_starts(std::function<void(const QStringList &)> handler)
{
    // Set before the queue is emptied: a start that arrives while a handler runs goes straight to
    // it, not into a queue that nobody reads again.
    handler_ = std::move(handler);
    for (const QStringList &arguments : std::exchange(waiting_, {}))
        handler_(arguments);
}

void SingleInstance::later_start(const QStringList &arguments)
{
    if (handler_)
        handler_(arguments);
    else
        waiting_ << arguments;
}

Outcome<void> SingleInstance::hand_over(const QStringList &arguments) const
{
    const QByteArray request = request_of(arguments);
    if (request.size() > max_request_size)
        return Failure{QStringLiteral("%1 addresses are too many to hand to its window; paste "
                                      "them into it")
                           .arg(arguments.size())};
    const QDeadlineTimer deadline(hand_over_wait_ms);
    QString reason = QStringLiteral("it has not said where it listens");
    // The first start may still be on its way to listening.
    do {
        QFile name_file(name_path());
        if (name_file.open(QIODevice::ReadOnly)) {
            const QByteArray name = name_file.readLine().trimmed();
            const QByteArray secret = name_file.readLine();
            if (std::optional<Outcome<void>> handed =
                    try_hand_over(name, secret, request, deadline, reason))
                return *std::move(handed);
        }
        QThread::msleep(200);
    } while (!deadline.hasExpired());
    return Failure{QStringLiteral("its window did not answer: ") + reason};
}

} // namespace tessel
