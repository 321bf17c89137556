#include "console.h"

#include "descriptors.h"
#include "line_cutter.h"

#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <thread>

namespace tessel {
namespace {

std::mutex &console_mutex()
{
    static std::mutex instance;
    return instance;
}

StreamWriter &writer_of(Stream stream)
{
    static StreamWriter out;
    static StreamWriter err;
    return stream == Stream::out ? out : err;
}

int &fd_of(Stream stream)
{
    static int out = 1;
    static int err = 2;
    return stream == Stream::out ? out : err;
}

void write_locked(const QString &text, Stream stream)
{
    if (const StreamWriter &writer = writer_of(stream)) {
        writer(text);
        return;
    }
    // A console that is gone, or was never there, takes nothing.
    write_all(fd_of(stream), text.toUtf8());
}

// Turns what arrives on `pipe` into printed lines of `stream`, until every writer is gone.
void relay(int pipe, Stream stream)
{
    LineCutter cutter;
    char buffer[4096];
    while (const qsizetype n = read_some(pipe, buffer, sizeof buffer)) {
        cutter.feed(QByteArrayView(buffer, n), [stream](QByteArrayView line) {
            if (!line.isEmpty())
                print_line(QString::fromUtf8(line), stream);
        });
    }
    close_descriptor(pipe);
}

void capture(Stream stream)
{
    const int fd = stream == Stream::out ? 1 : 2;
    int ends[2];
    if (!make_pipe(ends))
        return;
    {
        const std::lock_guard lock(console_mutex());
        fd_of(stream) = duplicate_descriptor(fd);
    }
    redirect_standard_stream(ends[1], fd);
    close_descriptor(ends[1]);
    std::thread(relay, ends[0], stream).detach();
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

void capture_standard_streams()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::fflush(stdout);
        std::fflush(stderr);
        capture(Stream::out);
        capture(Stream::err);
        // Qt's messages take this path too, also where Qt would send them elsewhere than
        // standard error (to the debugger, for a Windows program without a console).
        qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                print_line(qFormatLogMessage(type, context, message), Stream::err);
            });
    });
}

int console_fd(Stream stream)
{
    const std::lock_guard lock(console_mutex());
    return fd_of(stream);
}

} // namespace tessel
