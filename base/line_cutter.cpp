#include "line_cutter.h"

namespace tessel {
namespace {

// How much of a full piece to give, so that it ends on a whole UTF-8 character: a sequence
// the piece starts but does not finish goes on into the next piece.
qsizetype whole_characters(QByteArrayView piece)
{
    for (qsizetype back = 1; back <= 3 && back < piece.size(); ++back) {
        const auto byte = uchar(piece[piece.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype length = byte >= 0xF8   ? 1
                                 : byte >= 0xF0 ? 4
                                 : byte >= 0xE0 ? 3
                                 : byte >= 0xC0 ? 2
                                                : 1;
        return length > back ? piece.size() - back : piece.size();
    }
    return piece.size();
}

} // namespace

void LineCutter::feed(QByteArrayView bytes, const Piece &piece)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const bool line_end = bytes[i] == '\r' || bytes[i] == '\n';
        if (!line_end && tail_.size() + (i - start) < max_piece_)
            continue;
        if (tail_.isEmpty()) {
            const QByteArrayView full = bytes.sliced(start, i - start);
            const qsizetype given = line_end ? full.size() : whole_characters(full);
            piece(full.first(given));
            start = line_end ? i + 1 : start + given;
        } else {
            tail_ += bytes.sliced(start, i - start);
            const qsizetype given = line_end ? tail_.size() : whole_characters(tail_);
            piece(QByteArrayView(tail_).first(given));
            tail_.remove(0, given);
            start = line_end ? i + 1 : i;
        }
    }
    tail_ += bytes.sliced(start);
}

} // namespace tessel
