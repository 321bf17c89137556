/*
 * Takes in a run's lines, remembers the last one that reports an error, and then drops text from
 * the oldest end until both the line and the character limit hold again.
 */
#include "run_log.h"

namespace tessel {

void RunLog::append(const QStringList &lines)
{
    static const QLatin1String error_prefix("ERROR:");
    for (const QString &line : lines) {
        if (line.startsWith(error_prefix)) {
            // Read from the whole line, since the cut below keeps a line's end and would lose the
            // prefix of an overlong one.
            failure_ = line.mid(error_prefix.size(), kept_failure_characters).trimmed();
            if (line.size() - error_prefix.size() > kept_failure_characters)
                failure_ += QStringLiteral("...");
        }
        cut_ = cut_ || line.size() > kept_characters;
        lines_ += line.right(kept_characters);
        characters_ += lines_.last().size();
    }
    qsizetype over = 0;
    // Only counts the lines to drop: 5003 held give `over` = 3.
    while (lines_.size() - over > kept_lines)
        characters_ -= lines_[over++].size();
    // The oldest line kept loses its start when it alone goes over.
    while (characters_ > kept_characters) {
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
