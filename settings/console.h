#pragma once

#include <QString>

namespace tessel {

enum class Stream { out, err };

// Writes one diagnostic line. Lines from different threads never interleave.
void print_line(const QString &text, Stream stream = Stream::out);

} // namespace tessel
