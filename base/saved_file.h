#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

namespace tessel {

// Replaces the file at `path` with `bytes` atomically, readable and writable by its owner
// only; on failure the old file is left as it was.
Outcome<void> save_file(const QString &path, const QByteArray &bytes);

} // namespace tessel
