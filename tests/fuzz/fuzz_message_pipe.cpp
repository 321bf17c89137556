// Frames from a worker: any byte stream, cut off anywhere, decodes without harm, every message
// taken shrinks the buffer, and every message survives its own encoding.
#include "fuzz_input.h"
#include "message_pipe.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray buffer(reinterpret_cast<const char *>(data), qsizetype(size));
    for (;;) {
        const qsizetype before = buffer.size();
        const std::optional<QString> message = tessel::take_message(buffer);
        if (!message) {
            if (buffer.size() != before)
                broken("an unfinished frame stays in the buffer");
            return 0;
        }
        if (buffer.size() >= before)
            broken("a message takes its frame");
        QByteArray again = tessel::encode_message(*message);
        if (tessel::take_message(again) != *message || !again.isEmpty())
            broken("a decoded message encodes to a frame of itself");
    }
}
