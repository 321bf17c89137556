#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessel {

// The engine's own release says in its file `_update_spec` which systems its newest builds no
// longer run on: "lock <tag> <pattern>" a line, or "lockV2 <repository> <tag> <pattern>", the
// pattern matched from the start of the system's `engine_identifier`. The tag of the newest
// engine for `identifier`: the first lock that matches; nothing when none does. With lockV2
// lines, only those of yt-dlp/yt-dlp count.
std::optional<QString> locked_engine_tag(const QByteArray &spec, const QString &identifier);

// The engine's words for the build it runs as and the system under it, as far as a fetch of
// that build must know them: "win_exe Python 3 (CPython AMD64 64bit) - Windows-10-10.0.19045-SP0"
// on Windows; empty where the engine fetched is no build of its own (Linux runs the zip on the
// system's Python, which Debian keeps).
QString engine_identifier();

// `release_address` for the release `tag` rather than the latest: ".../releases/latest/download"
// becomes ".../releases/download/<tag>"; nothing for an address of another form.
std::optional<QString> release_of_tag(const QString &release_address, const QString &tag);

} // namespace tessel
