#pragma once

#include <QString>

namespace tessel {

// `text` in single quotes, for a POSIX shell's word splitting.
QString shell_quoted(const QString &text);

// `text` as one word of a cmd.exe command line run with extensions on (/E:ON) and delayed
// expansion off (/V:OFF), the way the engine quotes a file name for it: in double quotes,
// quotes doubled, "%" written as an expansion to nothing so no variable is ever expanded,
// and backslashes before a quote or the end doubled for the program's own splitting.
QString cmd_quoted(const QString &text);

// `text` quoted for the shell through which the engine runs its commands on this platform:
// /bin/sh (`shell_quoted`), or cmd.exe on Windows (`cmd_quoted`).
QString engine_shell_quoted(const QString &text);

// The first engine version that quotes file names safely for cmd.exe ("%" included); older
// ones would let a title expand variables in a command run on Windows.
inline constexpr char first_safe_windows_engine[] = "2024.04.09";

// Whether the engine that printed `version` (its --version line, "2025.04.30" or a nightly
// "2025.04.30.123456") quotes commands safely on Windows; false for text of another form.
bool quotes_commands_safely(const QString &version);

} // namespace tessel
