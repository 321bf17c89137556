#pragma once

#include <QDate>
#include <QString>

namespace tessel {

// Whether the engine that printed `version` (its --version line, "2025.04.30" or a nightly
// "2025.04.30.123456") is `first` ("2025.11.12") or newer; false for text of another form.
bool engine_is_at_least(const QString &version, const char *first);

// Engines older than this are told to be updated: the newest engine says so itself, and sites
// change faster.
inline constexpr int engine_days_fresh = 90;

// What to tell of an engine of `version` released more than `engine_days_fresh` days before
// `today`: "this yt-dlp is from 2023-03-04; sites change often: press "Update yt-dlp""; empty
// for a newer
// one or one of no known date.
QString engine_age_notice(const QString &version, const QDate &today);

} // namespace tessel
