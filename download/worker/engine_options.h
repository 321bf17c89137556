#pragma once

#include "download_options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessel {

// The options of one download: windowsfilenames, paths.home, then ffmpeg_location and proxy
// when given and not empty, then the entries of each of `download_options` that `chosen`
// chooses.
EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg, const DownloadSettings &chosen = {});

// `opts` asking for the videos `items` of a playlist, by their places in it from 1, as
// playlist_items ("2,5,7", last in the map); none for the whole playlist.
EngineOptions with_playlist_items(EngineOptions opts, const QList<int> &items);
// The places of the videos `opts` ask for; none for the whole playlist.
QList<int> playlist_items(const EngineOptions &opts);

// The options as the engine's configuration text, one option a line, every value quoted so
// that the engine's shell-like splitting gives it back whole and never as another option.
QByteArray engine_config(const EngineOptions &opts);

// Whether `url` can reach the engine among its options rather than on its command line:
// there, past no "--", one that starts with "-" would be read as an option.
bool fits_engine_config(const QString &url);

// The options as the diagnostic line shows them, with any proxy password masked.
QString render_engine_options(const EngineOptions &opts);

// The folder the engine saves into.
QString save_folder(const EngineOptions &opts);

// The first engine that takes a JavaScript runtime from its options, as sites such as YouTube
// need since; older ones refuse the option.
inline constexpr char first_js_runtime_engine[] = "2025.11.12";

// `opts` for the engine of `version`, telling it of no JavaScript runtime but deno at the whole
// path `deno` (none when empty), as js_runtimes, last in the map; unchanged for an engine older
// than `first_js_runtime_engine`.
EngineOptions with_js_runtime(EngineOptions opts, const QString &version, const QString &deno);

} // namespace tessel
