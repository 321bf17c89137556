#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessel {

// A message on the pipe from a worker: a 4-byte big-endian length, then that many UTF-8 bytes.
QByteArray encode_message(const QString &message);

// Removes the first whole message from `buffer`; nothing while it holds only part of one.
std::optional<QString> take_message(QByteArray &buffer);

// The worker's sending end of the pipe.
class MessagePipe final
{
public:
    // The worker's standard output carries its messages; from here on whatever else the
    // process prints on its standard output goes to its standard error instead.
    // Nothing when no file descriptor is left.
    static std::optional<MessagePipe> claim_stdout();

    // Takes over `fd`, the writing end of a pipe.
    explicit MessagePipe(int fd);
    MessagePipe(MessagePipe &&other) noexcept;
    MessagePipe &operator=(MessagePipe &&) = delete;
    MessagePipe(const MessagePipe &) = delete;
    ~MessagePipe();

    // Sends one message whole; throws std::runtime_error when the other end is gone.
    void send(const QString &message);

private:
    int fd_;
};

} // namespace tessel
