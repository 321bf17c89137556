#include "console.h"

#include "line_cutter.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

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
    static int out = STDOUT_FILENO;
    static int err = STDERR_FILENO;
    return stream == Stream::out ? out : err;
}

void write_fd(int fd, const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a console that is gone takes nothing
        written += n;
    }
}

void write_locked(const QString &text, Stream stream)
{
    if (const StreamWriter &writer = writer_of(stream)) {
        writer(text);
        return;
    }
    write_fd(fd_of(stream), text.toUtf8());
}

// Turns what arrives on `pipe` into printed lines of `stream`, until every writer is gone.
void relay(int pipe, Stream stream)
{
    LineCutter cutter;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        cutter.feed(QByteArrayView(buffer, n), [stream](QByteArrayView line) {
            if (!line.isEmpty())
                print_line(QString::fromUtf8(line), stream);
        });
    }
    ::close(pipe);
}

void capture(Stream stream)
{
    const int fd = stream == Stream::out ? STDOUT_FILENO : STDERR_FILENO;
    int ends[2];
    const int console = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (console < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        return;
    {
        const std::lock_guard lock(console_mutex());
        fd_of(stream) = console;
    }
    ::dup2(ends[1], fd);
    ::close(ends[1]);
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
        // Lines written through the C library show as they are written.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    });
}

int console_fd(Stream stream)
{
    const std::lock_guard lock(console_mutex());
    return fd_of(stream);
}

} // namespace tessel
