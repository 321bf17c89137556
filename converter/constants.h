#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The converter's choices.
namespace tessel::constants {

// Format keys, each the dot and extension by which ffmpeg knows the format, in order, with the
// extra ffmpeg arguments that give good results for it (single spaces between arguments).
using FormatTable = QList<std::pair<QString, QString>>;

const FormatTable &audios();
const FormatTable &videos();

// The file chooser's filter: the formats above and the other containers the engine writes,
// then every file, since ffmpeg reads many more.
QString input_filter();

// Rates in samples a second, a space, then the unit.
const QStringList &samplerates();

// Frame rates, each followed by "fps".
const QStringList &fpss();

} // namespace tessel::constants
