#pragma once

#include <QString>

#include <optional>

namespace tessel {

// How far ffmpeg is, from the lines it prints: the input's "Duration:" and each progress
// line's "time=" and "speed=".
class ConversionProgress final
{
public:
    void feed(const QString &line);

    // Tenths of a percent done; nothing before both the duration and a time are known.
    std::optional<int> permille() const;

    // Seconds left at the last reported speed; nothing while that is unknown.
    std::optional<double> seconds_left() const;

    // "42% - 0:13 left", or "42%" while the time left is unknown; empty before any progress.
    QString text() const;

private:
    std::optional<double> duration_;
    std::optional<double> time_;
    std::optional<double> speed_;
};

} // namespace tessel
