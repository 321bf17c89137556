#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessel {

// Replaces the file at `path` with `bytes` atomically, readable and writable by its owner
// only; the reason on failure, when the old file is left as it was.
[[nodiscard]] std::optional<QString> save_file(const QString &path, const QByteArray &bytes);

} // namespace tessel
