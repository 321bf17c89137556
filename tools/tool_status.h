#pragma once

#include <QByteArray>
#include <QString>

namespace tessel {

// The version an outside program gives for "--version" (yt-dlp, deno) or "-version" (ffmpeg and
// ffprobe): the text after "version" on its first line, deno's second word, else that whole
// line.
QString version_of(const QByteArray &output);

// One line about an outside program: its version and location, or how to get it when the
// program was not found (`path` empty); for an engine older than `engine_days_fresh` days,
// that it should be updated.
QString tool_status(const QString &name, const QString &path, const QString &version);

// How to get the program `name` on this platform: its package on Linux; on Windows its .exe
// in the tools folder, or the Setting tab's button.
QString missing_tool_advice(const QString &name);

} // namespace tessel
