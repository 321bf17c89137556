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

} // namespace tessel
