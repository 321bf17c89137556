#pragma once

#include <QString>

namespace tessel {

// The folder part of a path, as the platform's path rules give it; empty for a bare name.
QString folder_part(const QString &path);

// The user's home folder in the platform's own form: %USERPROFILE% on Windows, as Windows
// programs take it; else Qt's home path.
QString home_folder();

// The folder of tessel's own files (settings, history, tools) for the program in
// `program_folder`: its "data" folder for a portable copy, one with a file "portable" or a
// folder "data" beside the program; else <home>/tessel.
QString app_folder_for(const QString &program_folder);

// The same for the running program.
QString app_folder();

// The folder for tools tessel installs itself, such as a fresh engine: <app folder>/tools,
// which the user can write to. The program's own folder may be read-only.
QString tools_folder();

// `name` inside `folder`, or `name` alone when `folder` is empty.
QString join_path(const QString &folder, const QString &name);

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
