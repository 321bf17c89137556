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

// Sends a stream's writes to `writer` instead of the process's own stream; an empty writer
// puts the process's own stream back.
using StreamWriter = std::function<void(const QString &text)>;
void set_stream_writer(Stream stream, StreamWriter writer);

} // namespace tessel
