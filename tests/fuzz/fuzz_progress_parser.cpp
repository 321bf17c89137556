// Engine messages: any line is parsed without harm, and known problems are listed once.
#include "fuzz_input.h"
#include "progress_parser.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Invalid UTF-8 turns into replacement characters, so any bytes give a line.
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const tessel::LineRecord record = tessel::parse_line(line);
    // The slack leaves room for fixed words: an empty line may still give a status of up to 14
    // code units.
    if (record.status.size() > line.size() + 14)
        broken("a status comes from the line or is a fixed word");
    QStringList errors;
    tessel::parse_error(line, errors);
    const QStringList once = errors;
    tessel::parse_error(line, errors);
    // The second call gets the filled list and must add nothing. Duplicates are removed from a
    // copy, which leaves the list itself alone.
    if (errors != once || QStringList(errors).removeDuplicates() != 0)
        broken("each known problem is listed once");
    return 0;
}
