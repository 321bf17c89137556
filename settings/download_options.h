#pragma once

#include "conf_file.h"
#include "download_settings.h"
#include "outcome.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>

namespace tessel {

// The engine's options for one download, named as the engine's Python options, in a fixed
// order: what every download is given (see make_engine_options), then each of
// `download_options` in its order.
using EngineOptions = nlohmann::ordered_json;

// Where a word stands in the engine's configuration: words of one place keep their order.
enum class WordPlace {
    names,
    runtimes,
    tools,
    network,
    sources,
    format,
    postprocessors,
    limits,
    subtitles,
    playlist,
    asked,
};

// One word of the engine's configuration: an option, with its value when it takes one.
struct EngineWord
{
    WordPlace place;
    QString option;               // "--limit-rate"
    std::optional<QString> value; // "524288"; none for a bare flag
};
using EngineWords = QList<EngineWord>;

// One option of the Setting tab that downloads give the engine, all of it in one place: the
// settings keys it reads and its check at Save, its typed value, its entries in the options
// map and the engine's words for them.
struct DownloadOption
{
    // Reads the option from `conf` into `chosen`. A stored text that does not read as it
    // should leaves the default, and the outcome says why, as Save refuses it.
    Outcome<void> (*read)(const Conf &conf, DownloadSettings &chosen);
    // Its entries in the options map; none when it is not chosen, so the map is as without it.
    void (*put)(const DownloadSettings &chosen, EngineOptions &opts);
    // The engine's words for its entries in `opts`.
    void (*words)(const EngineOptions &opts, EngineWords &words);
};

// In the options map's order.
std::span<const DownloadOption> download_options();

// What `conf` chooses for every download.
DownloadSettings read_download_settings(const Conf &conf);

// Why `conf` cannot be saved: the first option whose stored text does not read.
Outcome<void> check_download_settings(const Conf &conf);

} // namespace tessel
