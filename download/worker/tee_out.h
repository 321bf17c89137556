#pragma once

#include <QString>

namespace tessel {

class MessagePipe;

// Stands in for a standard stream of the worker: every write becomes one message.
class TeeOut final
{
public:
    explicit TeeOut(MessagePipe &pipe) : pipe_(&pipe) {}

    // Sends `text` without its outer white space, as an empty message when nothing is left.
    void write(const QString &text) const;
    void flush() const {}

private:
    MessagePipe *pipe_;
};

} // namespace tessel
