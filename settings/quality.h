#pragma once

#include <QLatin1StringView>
#include <QString>

#include <optional>

namespace tessel {

// What downloads ask the engine for.
enum class Quality { best, height_1080, height_720, height_480, audio_only };

struct QualityChoice
{
    Quality quality;
    QLatin1StringView label; // as the Setting tab shows it and the settings file keeps it
    int height;              // the video's most lines; 0 for no bound
};

// In the order the Setting tab offers them.
inline constexpr QualityChoice quality_choices[] = {
    {Quality::best, QLatin1StringView("Best"), 0},
    {Quality::height_1080, QLatin1StringView("1080p"), 1080},
    {Quality::height_720, QLatin1StringView("720p"), 720},
    {Quality::height_480, QLatin1StringView("480p"), 480},
    {Quality::audio_only, QLatin1StringView("Audio only"), 0},
};

const QualityChoice &quality_choice(Quality quality);

// The quality whose label is exactly `label`; nothing for any other text.
std::optional<Quality> quality_of_label(const QString &label);

} // namespace tessel
