// The tools' release zips: whatever the bytes, reading them ends with entries or a reason,
// and an entry unpacks to exactly the bytes it declares, never more than allowed, or fails.
#include "fuzz_input.h"
#include "release_zip.h"

#include <QBuffer>

namespace {

constexpr qint64 max_size = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer zip(&bytes);
    zip.open(QIODevice::ReadOnly);
    const auto entries = tessel::zip_entries(zip);
    if (!entries && entries.reason().isEmpty())
        broken("a refused archive says why");
    for (const tessel::ZipEntry &entry : entries.value_or({})) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const auto unpacked = tessel::unpack_zip_entry(zip, entry, out, max_size);
        if (out.size() > max_size || out.size() > entry.size)
            broken("more unpacked than allowed or declared");
        if (unpacked && out.size() != entry.size)
            broken("an entry unpacked without error but not whole");
    }
    return 0;
}
