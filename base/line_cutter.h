#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace tessel {

// Cuts a byte stream into the pieces between carriage returns and line feeds as the bytes
// arrive; the unfinished tail is kept for the next feed. A line longer than `max_piece` bytes
// comes in pieces of that size, so memory stays bounded whatever a child writes.
class LineCutter final
{
public:
    using Piece = std::function<void(QByteArrayView piece)>;

    explicit LineCutter(qsizetype max_piece = 64 * 1024) : max_piece_(max_piece) {}

    // Calls `piece` once for every piece that a carriage return or line feed ends,
    // also for the empty piece between a carriage return and a line feed.
    void feed(QByteArrayView bytes, const Piece &piece);

    // The bytes after the last carriage return or line feed.
    const QByteArray &tail() const { return tail_; }

private:
    qsizetype max_piece_;
    QByteArray tail_;
};

} // namespace tessel
