#pragma once

#include "playlist_lines.h"
#include "progress_parser.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tessel {

// What a run's engine lines leave its row showing, read on the run's thread where they arrive:
// the GUI thread applies it and reads no engine text.
struct RunUpdate
{
    LineRecord record;                // the columns the lines leave, as the engine wrote them
    std::optional<int> permille;      // the percent among them, 0 to 1000, for the bar
    std::optional<ByteCount> bytes;   // the size among them, in bytes
    std::optional<PlaylistLine> step; // a playlist's step: it comes alone
    std::optional<QString> file;      // the last file the lines name for the current video
    // Why the run failed: the last "ERROR:" line's text, cut at `kept_failure_characters`.
    std::optional<QString> failure;
    // The engine could not run a site's JavaScript, so formats may be missing.
    bool runtime_missing = false;
    QStringList lines; // as the engine wrote them, for the run log

    static constexpr qsizetype kept_failure_characters = 2000;
};

// Gathers a run's engine lines into the updates its row is shown: the lines between two
// playlist steps make one, and a step one of its own, as it moves the lines after it to
// another video.
class RunUpdates final
{
public:
    using Show = std::function<void(const RunUpdate &update)>;

    explicit RunUpdates(Show show) : show_(std::move(show)) {}

    // Takes the engine's `line`, whose record is `record`.
    void add(const QString &line, const LineRecord &record);
    // Shows what was gathered, if anything.
    void flush();
    // How many lines wait to be shown.
    qsizetype waiting() const { return gathered_ ? gathered_->lines.size() : 0; }

private:
    const Show show_;
    std::optional<RunUpdate> gathered_;
};

} // namespace tessel
