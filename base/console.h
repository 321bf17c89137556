#pragma once

#include <QString>

#include <functional>

namespace tessel {

enum class Stream { out, err };

// One write operation on a standard stream.
void write_text(const QString &text, Stream stream = Stream::out);

// Writes one diagnostic line as two writes, the text and then the line end, under one lock,
// so lines from different threads never interleave.
void print_line(const QString &text, Stream stream = Stream::out);

// Sends a stream's writes to `writer` instead of the process's console; an empty writer
// puts the console back. The writer is called under the lock and must not wait for a
// thread that may print.
using StreamWriter = std::function<void(const QString &text)>;
void set_stream_writer(Stream stream, StreamWriter writer);

// From now on whatever reaches the process's standard output and error file descriptors,
// from the C library, from Qt or from a child process that shares them, is printed line by
// line through `print_line`. Once per process; later calls do nothing.
void capture_standard_streams();

// The file descriptor of the process's own console for `stream`: where its standard
// stream went before any capture.
int console_fd(Stream stream);

} // namespace tessel
