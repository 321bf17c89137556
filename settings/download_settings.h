#pragma once

#include "outcome.h"
#include "quality.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tessel {

// What the Setting tab chooses for every download, read at the press.
struct DownloadSettings
{
    Quality quality = Quality::best;
    std::optional<qint64> speed_limit; // bytes a second; none for no limit
    QStringList subtitle_languages;    // none for no subtitles; "all" for every one
    bool auto_subtitles = false;       // the site's automatic captions too
    bool embed_subtitles = false;      // into the video, rather than files beside it
    // What the engine writes into the video file itself.
    bool embed_metadata = false;  // title, uploader, date, description
    bool embed_thumbnail = false; // the page's picture, as the file's cover
    bool embed_chapters = false;
};

// A speed limit as the Setting tab takes it: bytes a second, a number with an optional K, M or
// G (1024 times each, as the engine reads them), such as "500K" or "1.5M"; empty text for none.
Outcome<std::optional<qint64>> parse_speed_limit(const QString &text);

// Subtitle languages as the Setting tab takes them: codes such as "en,fr" (the engine's own
// patterns, "en.*", allowed), or "all"; empty text for none.
Outcome<QStringList> parse_subtitle_languages(const QString &text);

} // namespace tessel
