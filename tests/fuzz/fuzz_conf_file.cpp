// Settings files: any bytes load without harm, and a file that loads is written back in a form
// that loads to the same settings and the same bytes.
#include "conf_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tessel::Outcome<tessel::Conf> read =
        tessel::parse_conf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!read) {
        if (read.reason().isEmpty())
            broken("a file that cannot be used says why");
        return 0;
    }
    if (!read->is_object())
        broken("the settings are an object");
    const QByteArray written = tessel::format_conf(*read);
    const tessel::Outcome<tessel::Conf> again = tessel::parse_conf(written);
    if (!again || tessel::format_conf(*again) != written)
        broken("written settings load back the same");
    return 0;
}
