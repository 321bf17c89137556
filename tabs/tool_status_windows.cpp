/*
 * Words the advice for a missing program: where to put it and, for yt-dlp alone, which button
 * fetches it instead.
 */
#include "tool_status.h"

#include "programs.h"

#include <QDir>

namespace tessel {

QString missing_tool_advice(const QString &name)
{
    const QString put = QStringLiteral("Put %1.exe into the tools folder %2")
                            .arg(name, QDir::toNativeSeparators(tools_folder()));
    return name == u"yt-dlp" ? put + QStringLiteral(", or press \"Update yt-dlp\" below.")
                             : put + u'.';
}

} // namespace tessel
