/*
 * Turns the converter's field values into the argument list of one ffmpeg run, without starting
 * anything. The format is looked up among the audio formats first and among the video ones only if
 * that fails. The table that has it decides which rate setting is used and supplies the extra
 * arguments. The output name is then built from the input's own name.
 */
#include "conversion_command.h"

#include "paths.h"
#include "quoted.h"

#include <QFileInfo>

namespace tessel {
namespace {

// The result points into `table` and is valid only as long as the table is. Null means an unknown
// format; a known one without extra arguments gives a pointer to an empty string.
const QString *extra_arguments(const constants::FormatTable &table, const QString &format)
{
    for (const auto &[key, arguments] : table) {
        if (key == format)
            return &arguments;
    }
    return nullptr;
}

// Cut at every single space: two spaces in a row give an empty argument.
QStringList split_arguments(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringList() : trimmed.split(u' ');
}

} // namespace

Outcome<QStringList> conversion_command(const ConversionInputs &in,
                                        const constants::FormatTable &audios,
                                        const constants::FormatTable &videos)
{
    const QString base = QFileInfo(in.input).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot < 0)
        return Failure{QStringLiteral("cannot convert %1: its name has no extension")
                           .arg(shown_path(in.input))};

    const QString *audio_extra = extra_arguments(audios, in.format);
    const QString *video_extra = audio_extra ? nullptr : extra_arguments(videos, in.format);
    // A format of neither table keeps the input's extension, after a dot of its own.
    const QString ending = audio_extra || video_extra ? in.format : u'.' + base.mid(dot + 1);
    const QString folder = in.output_folder.isEmpty()
                               ? folder_part(QFileInfo(in.input).absoluteFilePath())
                               : in.output_folder;

    QStringList cmd = {in.ffmpeg, QStringLiteral("-i"), in.input};
    if (audio_extra) {
        // "44100 Hz" gives "-ar 44100"; an empty rate leaves the option out.
        if (!in.samplerate.isEmpty())
            cmd << QStringLiteral("-ar") << in.samplerate.section(u' ', 0, 0);
        cmd << split_arguments(*audio_extra);
    } else if (video_extra) {
        // "30fps" gives "fps=30". The minimum keeps the cut within a text shorter than three
        // characters.
        if (!in.fps.isEmpty())
            cmd << QStringLiteral("-filter:v")
                << QStringLiteral("fps=") + in.fps.chopped(std::min<qsizetype>(3, in.fps.size()));
        cmd << split_arguments(*video_extra);
    }
    // Only the last extension is replaced: "clip.one.mkv" to ".mp3" gives "clip.one-tessel.mp3".
    cmd << join_path(folder, base.left(dot) + QStringLiteral("-tessel") + ending)
        << QStringLiteral("-y");
    return cmd;
}

} // namespace tessel
