#pragma once

#include "outcome.h"
#include "quality.h"

#include <QString>

#include <optional>

namespace tessel {

// What the Setting tab chooses for every download, read at the press.
struct DownloadSettings
{
    Quality quality = Quality::best;
    std::optional<qint64> speed_limit; // bytes a second; none for no limit
};

// A speed limit as the Setting tab takes it: bytes a second, a number with an optional K, M or
// G (1024 times each, as the engine reads them), such as "500K" or "1.5M"; empty text for none.
Outcome<std::optional<qint64>> parse_speed_limit(const QString &text);

} // namespace tessel
