#pragma once

#include <QString>

namespace tessel {

// The form in which diagnostic lines show a path: single quotes, backslashes doubled,
// non-printable characters escaped; double quotes when the text holds only single quotes.
QString quoted(const QString &text);

// The form in which what the user reads (a box, a row's reason) shows a path: as the system
// writes it, in double quotes, with characters that would not show escaped as above.
QString shown_path(const QString &path);

} // namespace tessel
