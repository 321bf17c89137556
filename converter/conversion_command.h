#pragma once

#include "constants.h"
#include "outcome.h"

#include <QString>
#include <QStringList>

namespace tessel {

// What a press of "Convert" reads from the converter.
struct ConversionInputs
{
    QString ffmpeg;
    QString input;
    QString output_folder; // empty: the input's own folder
    QString format;
    QString samplerate;
    QString fps;
};

// The ffmpeg argument list of a conversion, the program first, the output path last but one
// and "-y" last; or the reason why none can be made.
Outcome<QStringList> conversion_command(const ConversionInputs &in,
                                        const constants::FormatTable &audios = constants::audios(),
                                        const constants::FormatTable &videos = constants::videos());

} // namespace tessel
