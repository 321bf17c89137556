/*
 * Frames each text as length-prefixed UTF-8 and sends it over a private copy of the process's
 * standard output; on the reading side, bytes are gathered in a buffer and whole messages are
 * taken off its front.
 */
#include "message_pipe.h"

#include "descriptors.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <stdexcept>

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
    // An unfinished frame leaves the buffer untouched for more bytes: with a length of 5, 8 bytes
    // give nothing and 9 give the message.
    if (buffer.size() - header_size < length)
        return std::nullopt;
    QString message = QString::fromUtf8(buffer.constData() + header_size, length);
    buffer.remove(0, header_size + length);
    return message;
}

std::optional<MessagePipe> MessagePipe::claim_stdout()
{
    const int fd = duplicate_descriptor(1);
    if (fd < 0)
        return std::nullopt;
    // The copy must exist first: after this, descriptor 1 no longer leads to the pipe.
    redirect_standard_stream(2, 1);
    return MessagePipe(fd);
}

MessagePipe::MessagePipe(int fd) : fd_(fd) {}

MessagePipe::MessagePipe(MessagePipe &&other) noexcept : fd_(other.fd_)
{
    // Ownership moves: at -1 the old object's destructor closes nothing.
    other.fd_ = -1;
}

MessagePipe::~MessagePipe()
{
    if (fd_ >= 0)
        close_descriptor(fd_);
}

void MessagePipe::send(const QString &message)
{
    if (!write_all(fd_, encode_message(message)))
        throw std::runtime_error(std::string("the message pipe is closed: ") +
                                 std::strerror(errno));
}

} // namespace tessel
