// What crosses between window, worker and claim program: any bytes decode without harm, and a
// request, an answer, a result line, a spare request or arguments that decode survive their
// own encoding.
#include "fuzz_input.h"
#include "worker_protocol.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto request = tessel::decode_claim_request(bytes)) {
        if (!tessel::holds_claim_request(bytes))
            broken("only a whole request decodes");
        if (tessel::decode_claim_request(tessel::encode_claim_request(*request)) != *request)
            broken("a request survives its encoding");
    }
    if (const auto answer = tessel::decode_claim_answer(bytes)) {
        if (tessel::decode_claim_answer(tessel::encode_claim_answer(*answer)) != answer)
            broken("an answer survives its encoding");
    }
    const QString line = utf16_text(data, size);
    if (const auto result = tessel::result_of_line(line)) {
        if (tessel::result_line(*result) != line)
            broken("a result line is its own encoding");
    }
    if (const auto folder = tessel::decode_spare_request(bytes)) {
        if (tessel::decode_spare_request(tessel::encode_spare_request(*folder)) != folder)
            broken("a spare request survives its encoding");
    }
    if (const auto arguments = tessel::decode_worker_arguments(bytes)) {
        const auto again = tessel::decode_worker_arguments(
            tessel::encode_worker_arguments(arguments->url, arguments->opts));
        if (!again || again->url != arguments->url || again->opts != arguments->opts)
            broken("arguments survive their encoding");
    }
    return 0;
}
