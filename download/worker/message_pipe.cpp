#include "message_pipe.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace tessel {
namespace {

constexpr qsizetype header_size = 4;

} // namespace

QByteArray encode_message(const QString &message)
{
    const QByteArray text = message.toUtf8();
    QByteArray frame(header_size, Qt::Uninitialized);
    qToBigEndian(quint32(text.size()), frame.data());
    return frame + text;
}

std::optional<QString> take_message(QByteArray &buffer)
{
    if (buffer.size() < header_size)
        return std::nullopt;
    const qsizetype length = qFromBigEndian<quint32>(buffer.constData());
    if (buffer.size() - header_size < length)
        return std::nullopt;
    QString message = QString::fromUtf8(buffer.constData() + header_size, length);
    buffer.remove(0, header_size + length);
    return message;
}

std::optional<MessagePipe> MessagePipe::claim_stdout()
{
    const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return std::nullopt;
    dup2(STDERR_FILENO, STDOUT_FILENO);
    return MessagePipe(fd);
}

MessagePipe::MessagePipe(int fd) : fd_(fd) {}

MessagePipe::MessagePipe(MessagePipe &&other) noexcept : fd_(other.fd_)
{
    other.fd_ = -1;
}

MessagePipe::~MessagePipe()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void MessagePipe::send(const QString &message)
{
    const QByteArray frame = encode_message(message);
    qsizetype sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::write(fd_, frame.constData() + sent, size_t(frame.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw std::runtime_error(std::string("the message pipe is closed: ") +
                                     std::strerror(errno));
        sent += n;
    }
}

} // namespace tessel
