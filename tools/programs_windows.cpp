/*
 * The Windows answers for the tools button: ffmpeg comes with yt-dlp.
 */
#include "programs.h"

namespace tessel {

QString tools_button_label()
{
    return QStringLiteral("Get yt-dlp and ffmpeg");
}

bool tools_button_fetches_ffmpeg()
{
    return true;
}

} // namespace tessel
