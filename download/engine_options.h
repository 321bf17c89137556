#pragma once

#include "conf_file.h"

#include <QByteArray>
#include <QString>

namespace tessel {

// The engine options of one download, in a fixed order:
// restrictfilenames, paths.home, then ffmpeg_location and proxy when given and not empty.
using EngineOptions = nlohmann::ordered_json;

EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg);

// The options as the engine's configuration text, one option a line, every value quoted so
// that the engine's shell-like splitting gives it back whole and never as another option.
QByteArray engine_config(const EngineOptions &opts);

// The options as the diagnostic line shows them, with any proxy password masked.
QString render_engine_options(const EngineOptions &opts);

// A proxy address with the password of its user part replaced by "***".
QString masked_proxy(const QString &proxy);

// `text` in single quotes, for a POSIX shell's word splitting.
QString shell_quoted(const QString &text);

} // namespace tessel
