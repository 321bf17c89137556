/*
 * Writes text to standard output or error, or to a writer set in place of either. One mutex guards
 * both streams and both writers, and write_locked expects its caller to hold it. A writer runs
 * under that lock, which is not recursive, so it must not call back into these functions.
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace tessel {
namespace {

std::mutex &console_mutex()
{
    // Created at first use, so it also serves calls made while other files' statics are being set
    // up.
    static std::mutex instance;
    return instance;
}

StreamWriter &writer_of(Stream stream)
{
    static StreamWriter out;
    static StreamWriter err;
    return stream == Stream::out ? out : err;
}

void write_locked(const QString &text, Stream stream)
{
    if (const StreamWriter &writer = writer_of(stream)) {
        writer(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    FILE *file = stream == Stream::out ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    std::fflush(file);
}

} // namespace

void write_text(const QString &text, Stream stream)
{
    const std::lock_guard lock(console_mutex());
    write_locked(text, stream);
}

void print_line(const QString &text, Stream stream)
{
    const std::lock_guard lock(console_mutex());
    write_locked(text, stream);
    write_locked(QStringLiteral("\n"), stream);
}

void set_stream_writer(Stream stream, StreamWriter writer)
{
    const std::lock_guard lock(console_mutex());
    writer_of(stream) = std::move(writer);
}

} // namespace tessel
