#pragma once

#include "conf_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace tessel {

// The engine options of one download, in a fixed order:
// windowsfilenames, paths.home, then ffmpeg_location and proxy when given and not empty,
// then what the quality asks for.
using EngineOptions = nlohmann::ordered_json;

// `quality` as the Setting tab names it: a height ("720p") gives the best video at most that
// high merged with the best audio; "Audio only" the best audio, extracted with ffmpeg to
// .m4a; anything else ("Best") adds no option, and the engine takes the best there is.
EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg, const QString &quality = {});

// The options as the engine's configuration text, one option a line, every value quoted so
// that the engine's shell-like splitting gives it back whole and never as another option.
QByteArray engine_config(const EngineOptions &opts);

// The options as the diagnostic line shows them, with any proxy password masked.
QString render_engine_options(const EngineOptions &opts);

// The folder the engine saves into.
QString save_folder(const EngineOptions &opts);

// A proxy address with its user part, everything between "://" and the last "@", as "***".
QString masked_proxy(const QString &proxy);

// The texts of a proxy address that must not be shown: its user part, user and password,
// as written and percent-decoded; also from the form host:port:user:password. Longest first.
QStringList proxy_secrets(const QString &proxy);

// `line` with every secret that stands alone (not inside a longer word) replaced by "***".
QString without_secrets(QString line, const QStringList &secrets);

// `text` in single quotes, for a POSIX shell's word splitting.
QString shell_quoted(const QString &text);

} // namespace tessel
