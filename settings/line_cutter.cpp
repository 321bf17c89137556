/*
 * Cuts a process's output into pieces at line ends. feed takes bytes split at any point and keeps
 * an unfinished line in tail_ for the next call; read_to_end feeds it until the child has ended. A
 * last line without a line end is still in tail_ when read_to_end returns.
 */
#include "line_cutter.h"

#include <QProcess>

namespace tessel {

void LineCutter::feed(QByteArrayView bytes, const Piece &piece)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool line_end = bytes[i] == '\r' || bytes[i] == '\n';
        if (!line_end && tail_.size() + (i - start) < max_piece_)
            continue;
        if (tail_.isEmpty()) {
            piece(bytes.sliced(start, i - start));
        } else {
            tail_ += bytes.sliced(start, i - start);
            piece(tail_);
            tail_.clear();
        }
        // A line end is dropped, but a byte that only met the size limit starts the next piece.
        // For "\r\n" the "\n" gives an empty piece of its own.
        start = line_end ? i + 1 : i;
    }
    tail_ += bytes.sliced(start);
}

void read_to_end(QProcess &child, LineCutter &cutter, const LineCutter::Piece &piece)
{
    for (;;) {
        cutter.feed(child.readAll(), piece);
        // Bytes can arrive after readAll, so a child that has ended is not reason enough to stop.
        if (child.state() == QProcess::NotRunning && child.bytesAvailable() == 0)
            return;
        // False at the child's end, and when it closed its output early: then wait for the end.
        if (!child.waitForReadyRead(-1))
            child.waitForFinished(-1);
    }
}

} // namespace tessel
