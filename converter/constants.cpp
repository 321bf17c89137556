#include "constants.h"

namespace tessel::constants {

const FormatTable &audios()
{
    static const FormatTable table = {
        {".mp3", "-vn -c:a libmp3lame -q:a 2"},  {".m4a", "-vn -c:a aac -b:a 192k"},
        {".aac", "-vn -c:a aac -b:a 192k"},      {".flac", "-vn -c:a flac"},
        {".wav", "-vn -c:a pcm_s16le"},          {".ogg", "-vn -c:a libvorbis -q:a 5"},
        {".opus", "-vn -c:a libopus -b:a 128k"},
    };
    return table;
}

const FormatTable &videos()
{
    static const FormatTable table = {
        {".mp4", "-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k -movflags +faststart"},
        {".mkv", "-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k"},
        {".webm", "-c:v libvpx-vp9 -crf 32 -b:v 0 -row-mt 1 -cpu-used 4 -c:a libopus -b:a 128k"},
        {".mov", "-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k"},
        {".avi", "-c:v mpeg4 -q:v 3 -c:a libmp3lame -q:a 4"},
        {".gif", "-loop 0"},
    };
    return table;
}

const QStringList &samplerates()
{
    static const QStringList rates = {"8000 Hz",  "11025 Hz", "16000 Hz", "22050 Hz",
                                      "32000 Hz", "44100 Hz", "48000 Hz", "96000 Hz"};
    return rates;
}

const QStringList &fpss()
{
    static const QStringList rates = {"10fps", "15fps", "24fps", "25fps",
                                      "30fps", "50fps", "60fps"};
    return rates;
}

} // namespace tessel::constants
