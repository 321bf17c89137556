#include "run_log.h"

#include "programs.h"

namespace tessel {
namespace {

// The engine's warnings when it has no JavaScript runtime for a site, or its runtime failed.
bool is_runtime_warning(const QString &line)
{
    return line.startsWith(u"WARNING:") &&
           (line.contains(u"No supported JavaScript runtime could be found") ||
            line.contains(u"challenge solving failed"));
}

} // namespace

void RunLog::append(const QStringList &lines)
{
    static const QLatin1String error_prefix("ERROR:");
    for (const QString &line : lines) {
        if (line.startsWith(error_prefix)) {
            failure_ = line.mid(error_prefix.size(), kept_failure_characters).trimmed();
            if (line.size() - error_prefix.size() > kept_failure_characters)
                failure_ += QStringLiteral("...");
        }
        if (notice_.isEmpty() && is_runtime_warning(line))
            notice_ = QStringLiteral("Some formats may be missing: yt-dlp could not run the "
                                     "site's JavaScript. Press \"%1\" on the Setting tab to "
                                     "fetch deno, which runs it.")
                          .arg(tools_button_label());
        cut_ = cut_ || line.size() > kept_characters;
        lines_ += line.right(kept_characters);
        characters_ += lines_.last().size();
    }
    qsizetype over = 0;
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
