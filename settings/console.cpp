#include "console.h"

#include <cstdio>
#include <mutex>

namespace tessel {

void print_line(const QString &text, Stream stream)
{
    static std::mutex mutex;
    const QByteArray line = text.toUtf8() + '\n';
    FILE *file = stream == Stream::out ? stdout : stderr;
    const std::lock_guard lock(mutex);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), file);
    std::fflush(file);
}

} // namespace tessel
