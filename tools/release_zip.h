#pragma once

#include "outcome.h"

#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>

namespace tessel {

// One file of a zip archive, as its central directory gives it.
struct ZipEntry
{
    QString path;
    quint16 method = 0; // 0: stored, 8: deflated
    quint16 flags = 0;
    quint32 crc32 = 0;
    qint64 packed_size = 0;
    qint64 size = 0;
    qint64 header_offset = 0;
};

// The entries of the zip archive in `zip` (open for reading, seekable). An archive that
// names a path outside its own folder ("..", a leading slash or a drive), is encrypted,
// or is not a plain zip is refused whole.
Outcome<QList<ZipEntry>> zip_entries(QIODevice &zip);

// The entry whose last path component is `name`, at any depth; nothing when there is none.
std::optional<ZipEntry> zip_entry_named(const QList<ZipEntry> &entries, const QString &name);

// Writes the contents of `entry` to `out`: at most `max_size` bytes, which must be as many
// as the entry says and match its CRC-32.
Outcome<void> unpack_zip_entry(QIODevice &zip, const ZipEntry &entry, QIODevice &out,
                               qint64 max_size);

} // namespace tessel
