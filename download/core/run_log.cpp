/*
 * Collects a run's lines in a log bounded by both line count and characters, and keeps the last
 * failure and the first notice beside it, so they outlast the lines they came from. Updates and
 * failures found by tessel both end in `append_lines`, which trims from the oldest end.
 */
#include "run_log.h"

#include "programs.h"

namespace tessel {
void RunLog::append(const RunUpdate &update)
{
    if (update.failure)
        failure_ = *update.failure;
    if (notice_.isEmpty() && update.runtime_missing)
        notice_ = QStringLiteral("Some formats may be missing: yt-dlp could not run the site's "
                                 "JavaScript. Press \"%1\" on the Setting tab to fetch deno, "
                                 "which runs it.")
                      .arg(tools_button_label());
    append_lines(update.lines);
}

void RunLog::append_failure(const QString &failure)
{
    failure_ = failure;
    append_lines({QStringLiteral("ERROR: ") + failure});
}

void RunLog::append_lines(const QStringList &lines)
{
    for (const QString &line : lines) {
        cut_ = cut_ || line.size() > kept_characters;
        lines_ += line.right(kept_characters);
        characters_ += lines_.last().size();
    }
    qsizetype over = 0;
    while (lines_.size() - over > kept_lines)
        characters_ -= lines_[over++].size();
    // The oldest line kept loses its start when it alone goes over.
    while (characters_ > kept_characters) {
        // With 10 characters too many, an oldest line of 4 is dropped whole and the one after it
        // loses its first 6. `over` only counts dropped lines, which leave the list together
        // below.
        const qsizetype excess = characters_ - kept_characters;
        QString &oldest = lines_[over];
        if (oldest.size() <= excess) {
            characters_ -= oldest.size();
            ++over;
        } else {
            oldest.remove(0, excess);
            characters_ -= excess;
            cut_ = true;
        }
    }
    if (over > 0) {
        lines_.remove(0, over);
        cut_ = true;
    }
}

} // namespace tessel
