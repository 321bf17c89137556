#pragma once

#include "task_state.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tessel {

// The display values cut out of one engine message, each exactly as the engine wrote it, and
// where the message leaves its download.
struct LineRecord
{
    QString status;
    std::optional<QString> percent;
    std::optional<QString> size;
    std::optional<QString> speed;
    std::optional<QString> eta;
    TaskState state = TaskState::engine;

    friend bool operator==(const LineRecord &, const LineRecord &) = default;
};

// The record of one message: its leading tag, overridden by "Error" or "Download-Error"
// when the message speaks of an error, and the pieces of a progress line. A result line
// ends its download, unless it speaks of an error.
// The engine's wait for a stream reads "Waiting for the stream", the time to its next look as
// the ETA; ffmpeg's report of a stream it records gives the size.
LineRecord parse_line(const QString &line);

// Whether `line` says the run downloads a live stream: the claim plugin's word, or the
// worker's as it downloads one from now.
bool is_live_line(const QString &line);

// The one record whose showing leaves a row as showing `earlier`, then `later`, does.
LineRecord merged(const LineRecord &earlier, const LineRecord &later);

// A size as the engine writes it, "2.79KiB" or "~ 12.30MiB": its bytes, and whether the
// engine estimates it.
struct ByteCount
{
    qint64 bytes = 0;
    bool estimated = false;

    friend bool operator==(const ByteCount &, const ByteCount &) = default;
};
// Nothing for a text of another form, such as "-".
std::optional<ByteCount> byte_count_of(const QString &size);

// A "Percent" text such as "45.3%" as permille, 0 to 1000, for its bar; nothing when the text
// is no percentage ("-", or empty).
std::optional<int> permille_of(const QString &percent);

// Appends, in order and without repeats, the texts of the known problems that `line` shows.
void parse_error(const QString &line, QStringList &errors);

} // namespace tessel
