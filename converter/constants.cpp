/*
 * Holds the converter's fixed choices as tables built on first call and handed out by reference
 * for the rest of the program. The panel fills its boxes from them in this order, audio formats
 * before video ones. The strings are also parsed: conversion_command cuts the arguments at spaces
 * and takes the bare number out of each rate, so new entries must keep the same form.
 */
#include "constants.h"

using namespace Qt::StringLiterals;

namespace tessel::constants {

const FormatTable &audios()
{
    static const FormatTable table = {
        {u".mp3"_s, u"-vn -c:a libmp3lame -q:a 2"_s},  {u".m4a"_s, u"-vn -c:a aac -b:a 192k"_s},
        {u".aac"_s, u"-vn -c:a aac -b:a 192k"_s},      {u".flac"_s, u"-vn -c:a flac"_s},
        {u".wav"_s, u"-vn -c:a pcm_s16le"_s},          {u".ogg"_s, u"-vn -c:a libvorbis -q:a 5"_s},
        {u".opus"_s, u"-vn -c:a libopus -b:a 128k"_s},
    };
    return table;
}

const FormatTable &videos()
{
    static const FormatTable table = {
        {u".mp4"_s,
         u"-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k -movflags +faststart"_s},
        {u".mkv"_s, u"-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k"_s},
        {u".webm"_s,
         u"-c:v libvpx-vp9 -crf 32 -b:v 0 -row-mt 1 -cpu-used 4 -c:a libopus -b:a 128k"_s},
        {u".mov"_s, u"-c:v libx264 -preset medium -crf 23 -c:a aac -b:a 160k"_s},
        {u".avi"_s, u"-c:v mpeg4 -q:v 3 -c:a libmp3lame -q:a 4"_s},
        {u".gif"_s, u"-loop 0"_s},
    };
    return table;
}

QString input_filter()
{
    QStringList patterns;
    // A key already starts with its dot, so ".mp4" gives the pattern "*.mp4"; a format added to
    // either table shows up here by itself.
    for (const FormatTable *table : {&videos(), &audios()}) {
        for (const auto &entry : *table)
            patterns << u'*' + entry.first;
    }
    patterns << u"*.flv"_s << u"*.ts"_s << u"*.m4v"_s << u"*.3gp"_s << u"*.wmv"_s << u"*.mpg"_s
             << u"*.mpeg"_s << u"*.wma"_s;
    return u"Audio and video files (%1);;All files (*)"_s.arg(patterns.join(u' '));
}

const QStringList &samplerates()
{
    static const QStringList rates = {u"8000 Hz"_s,  u"11025 Hz"_s, u"16000 Hz"_s, u"22050 Hz"_s,
                                      u"32000 Hz"_s, u"44100 Hz"_s, u"48000 Hz"_s, u"96000 Hz"_s};
    return rates;
}

const QStringList &fpss()
{
    // The last three characters are dropped to get the number, "24fps" giving 24, so a space
    // before the unit would stay in the filter argument.
    static const QStringList rates = {u"10fps"_s, u"15fps"_s, u"24fps"_s, u"25fps"_s,
                                      u"30fps"_s, u"50fps"_s, u"60fps"_s};
    return rates;
}

} // namespace tessel::constants
