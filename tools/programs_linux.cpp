/*
 * The Linux answers for the tools button: yt-dlp alone, without ffmpeg.
 */
#include "programs.h"

namespace tessel {

QString tools_button_label()
{
    return QStringLiteral("Update yt-dlp");
}

bool tools_button_fetches_ffmpeg()
{
    return false;
}

} // namespace tessel
