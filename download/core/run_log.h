#pragma once

#include "run_update.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

namespace tessel {

// The lines of one run, as its engine's messages came. Keeps the last lines only: a long
// download prints a line per update, and an engine may print one endless line.
class RunLog final
{
public:
    static constexpr qsizetype kept_lines = 5000;
    static constexpr qsizetype kept_characters = 1 << 20;
    // The first line of a log cut short.
    static constexpr QLatin1StringView cut_marker{"[tessel] the run's earlier output is cut"};

    // Takes the lines of an update, with the failure and notice they tell.
    void append(const RunUpdate &update);
    // A failure that tessel found, as a line of its own.
    void append_failure(const QString &failure);

    QStringList lines() const { return cut_ ? QStringList(cut_marker) + lines_ : lines_; }
    bool isEmpty() const { return lines_.isEmpty(); }
    // Why the run failed: its last "ERROR:" line without the prefix (see RunUpdate::failure);
    // empty without one.
    const QString &failure() const { return failure_; }
    // What the user should know of a run that may have succeeded all the same: that the engine
    // could not run the site's JavaScript, so formats may be missing, and what brings deno.
    const QString &notice() const { return notice_; }

private:
    void append_lines(const QStringList &lines);

    QStringList lines_;
    qsizetype characters_ = 0;
    bool cut_ = false;
    QString failure_;
    QString notice_;
};

} // namespace tessel
