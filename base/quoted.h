#pragma once

#include <QString>

namespace tessel {

// The form in which diagnostic lines show a path: single quotes, backslashes doubled,
// non-printable characters escaped; double quotes when the text holds only single quotes.
QString quoted(const QString &text);

} // namespace tessel
