#pragma once

#include <QString>

// The platform's half of cookies_file.cpp; nothing else includes this.
namespace tessel::platform {

// Removes the files of the temporary folder whose names match `pattern`, a name with `*`s.
void remove_temporary_files(const QString &pattern);

} // namespace tessel::platform
