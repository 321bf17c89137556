#include "line_cutter.h"

namespace tessel {

void LineCutter::feed(QByteArrayView bytes, const Piece &piece)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        if (tail_.isEmpty()) {
            piece(bytes.sliced(start, i - start));
        } else {
            tail_ += bytes.sliced(start, i - start);
            piece(tail_);
            tail_.clear();
        }
        start = i + 1;
    }
    tail_ += bytes.sliced(start);
}

} // namespace tessel
