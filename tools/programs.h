#pragma once

#include <QString>

namespace tessel {

// An outside program: `name` with the platform's executable suffix beside `folder` wins,
// exactly as joined, when it is an executable file; else the hit in the search path's
// absolute folders; else empty text. An empty `folder` is never searched.
QString find_program(const QString &folder, const QString &name);

// The outside programs tessel runs, each found by `find_program` in the tools folder, else
// beside the program at `exe_path`; empty text for one found nowhere.
struct Programs
{
    QString engine; // yt-dlp
    QString ffmpeg;
    QString ffprobe;
    QString deno; // the JavaScript runtime the engine is given, which some sites need
};
Programs find_programs(const QString &exe_path);

// The Setting tab's button that fetches tools, and whether it fetches ffmpeg with ffprobe
// after the engine: on Windows, where no package brings them.
QString tools_button_label();
bool tools_button_fetches_ffmpeg();

} // namespace tessel
