// Settings files: any bytes load without harm, and a file that loads is written back in a form
// that loads to the same settings and the same bytes.
#include "conf_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const tessel::ConfRead read =
        tessel::parse_conf(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!read.error.isEmpty()) {
        if (read.conf != tessel::default_conf())
            broken("a file that cannot be used gives the defaults");
        return 0;
    }
    if (!read.conf.is_object())
        broken("the settings are an object");
    const QByteArray written = tessel::format_conf(read.conf);
    const tessel::ConfRead again = tessel::parse_conf(written);
    if (!again.error.isEmpty() || tessel::format_conf(again.conf) != written)
        broken("written settings load back the same");
    return 0;
}
