/*
 * Reads a zip archive through a seekable device, loading its directory into memory but unpacking
 * file contents piece by piece. zip_entries finds the end record, follows it to the central
 * directory and turns that into entries; zip_entry_named picks one, and unpack_zip_entry uses its
 * offset, sizes and checksum to find and check the data. The functions share the device and move
 * its position, so each seeks before it reads. A failed unpack may leave part of the contents in
 * the output, which the caller has to discard.
 */
#include "release_zip.h"

#include <QtEndian>

#include <zlib.h>

namespace tessel {
namespace {

constexpr quint32 end_signature = 0x06054b50;
constexpr quint32 central_signature = 0x02014b50;
constexpr quint32 local_signature = 0x04034b50;
// The fixed part of each record; names, extra fields and comments of varying length follow it.
constexpr qint64 end_size = 22;
constexpr qint64 central_size = 46;
constexpr qint64 local_size = 30;
constexpr qint64 max_comment = 0xffff;
constexpr qint64 chunk = 64 * 1024;

// Neither this nor u32 checks bounds: the caller makes sure the bytes are there.
quint16 u16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 u32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// `size` bytes at `at`, or nothing when the archive is shorter: a size read from the archive
// is never trusted with memory.
QByteArray read_at(QIODevice &zip, qint64 at, qint64 size)
{
    // Compared by subtraction, so that a huge `at` cannot overflow a sum.
    if (at < 0 || size < 0 || at > zip.size() - size || !zip.seek(at))
        return {};
    QByteArray bytes = zip.read(size);
    return bytes.size() == size ? bytes : QByteArray();
}

bool outside_its_folder(const QString &path)
{
    if (path.startsWith(u'/') || path.startsWith(u'\\') || (path.size() > 1 && path[1] == u':'))
        return true;
    // Only a whole component counts: "a/../b" and "a\..\b" are refused, "a..b" passes.
    const QStringList parts = QString(path).replace(u'\\', u'/').split(u'/');
    return parts.contains(QStringLiteral(".."));
}

} // namespace

Outcome<QList<ZipEntry>> zip_entries(QIODevice &zip)
{
    // The end record closes the archive, behind a comment of at most 64 KiB.
    const qint64 size = zip.size();
    // For a file of 100000 bytes the tail starts at 100000 - 22 - 65535 = 34443; a small file is
    // read whole.
    const qint64 tail_start = qMax<qint64>(0, size - end_size - max_comment);
    const QByteArray tail = read_at(zip, tail_start, size - tail_start);
    qsizetype end = -1;
    // Searched from the back: without a comment the first try hits. A tail shorter than 22 bytes
    // gives a negative start, so the loop does not run and `end` stays -1.
    for (qsizetype at = tail.size() - end_size; at >= 0 && end < 0; --at) {
        if (u32(tail, at) == end_signature)
            end = at;
    }
    if (end < 0)
        return Failure{QStringLiteral("it is not a zip archive")};
    const quint16 count = u16(tail, end + 10);
    const quint32 directory_size = u32(tail, end + 12);
    const quint32 directory_offset = u32(tail, end + 16);
    // These filled fields are zip64's mark that the real values are kept elsewhere.
    if (directory_offset == 0xffffffff || count == 0xffff)
        return Failure{QStringLiteral("it is a zip64 archive, which tessel does not read")};
    const QByteArray directory = read_at(zip, directory_offset, directory_size);
    // An empty directory passes when its declared size is 0 too, and gives an empty list.
    if (directory.size() != qsizetype(directory_size))
        return Failure{QStringLiteral("its table of contents is cut short")};

    QList<ZipEntry> entries;
    qsizetype at = 0;
    for (quint16 i = 0; i < count; ++i) {
        // The fixed 46 bytes must be there before the fields below are read from them.
        if (at + central_size > directory.size() || u32(directory, at) != central_signature)
            return Failure{QStringLiteral("its table of contents is damaged")};
        ZipEntry entry;
        entry.flags = u16(directory, at + 8);
        entry.method = u16(directory, at + 10);
        entry.crc32 = u32(directory, at + 16);
        entry.packed_size = u32(directory, at + 20);
        entry.size = u32(directory, at + 24);
        const quint16 name_size = u16(directory, at + 28);
        // A name of 8 bytes, an extra field of 36 and no comment put the next header 46 + 8 + 36 =
        // 90 bytes on.
        const qsizetype next =
            at + central_size + name_size + u16(directory, at + 30) + u16(directory, at + 32);
        entry.header_offset = u32(directory, at + 42);
        if (next > directory.size())
            return Failure{QStringLiteral("its table of contents is damaged")};
        entry.path = QString::fromUtf8(directory.mid(at + central_size, name_size));
        if (outside_its_folder(entry.path))
            return Failure{QStringLiteral("it names a path outside its folder: ") + entry.path};
        if (entry.flags & 0x1)
            return Failure{QStringLiteral("it is encrypted")};
        entries << entry;
        at = next;
    }
    return entries;
}

std::optional<ZipEntry> zip_entry_named(const QList<ZipEntry> &entries, const QString &name)
{
    for (const ZipEntry &entry : entries) {
        // "deno" matches "deno" and "bin/deno" but not "mydeno", thanks to the slash; the first
        // match wins.
        if (entry.path == name || entry.path.endsWith(u'/' + name))
            return entry;
    }
    return std::nullopt;
}

Outcome<void> unpack_zip_entry(QIODevice &zip, const ZipEntry &entry, QIODevice &out,
                               qint64 max_size)
{
    // This is only the size the directory declares; the loop below holds the real output to it.
    if (entry.size > max_size)
        return Failure{QStringLiteral("%1 would be %2 bytes, more than the %3 allowed")
                           .arg(entry.path)
                           .arg(entry.size)
                           .arg(max_size)};
    if (entry.method != 0 && entry.method != 8)
        return Failure{
            QStringLiteral("%1 is packed in a way tessel does not read").arg(entry.path)};
    const QByteArray local = read_at(zip, entry.header_offset, local_size);
    if (local.isEmpty() || u32(local, 0) != local_signature)
        return Failure{QStringLiteral("%1 is missing from the archive").arg(entry.path)};
    // The local header has name and extra lengths of its own, which may differ from the
    // directory's. At offset 0, with 8 and 20, the data starts at 30 + 8 + 20 = 58.
    const qint64 at = entry.header_offset + local_size + u16(local, 26) + u16(local, 28);
    if (at > zip.size() || !zip.seek(at))
        return Failure{QStringLiteral("%1 is missing from the archive").arg(entry.path)};

    // Zeroed, so that zlib uses its own allocator. Once inflateInit2 succeeds, errors leave the
    // loop by `error`, not by return, so that inflateEnd below is reached.
    z_stream stream = {};
    // Raw deflate, as zip keeps it.
    if (entry.method == 8 && inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Failure{QStringLiteral("the unpacker could not start")};
    uLong crc = crc32(0, nullptr, 0);
    qint64 written = 0, packed_left = entry.packed_size;
    QByteArray unpacked(chunk, Qt::Uninitialized);
    std::optional<QString> error;
    // An empty stored entry has nothing to read; an empty deflated one still has a stream whose
    // end must be seen.
    bool ended = entry.method == 0 && packed_left == 0;
    while (!error && !ended) {
        // Bounded by packed_left, so that reading stops short of the next entry.
        const QByteArray packed = zip.read(qMin(chunk, packed_left));
        if (packed.isEmpty()) {
            error = QStringLiteral("%1 is cut short").arg(entry.path);
            break;
        }
        packed_left -= packed.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
        stream.avail_in = uInt(packed.size());
        // One packed piece can swell to many times the 64 KiB buffer, so it is drained in rounds.
        do {
            qsizetype produced = 0;
            if (entry.method == 8) {
                stream.next_out = reinterpret_cast<Bytef *>(unpacked.data());
                stream.avail_out = uInt(unpacked.size());
                const int result = inflate(&stream, Z_NO_FLUSH);
                // Z_BUF_ERROR only means no progress was possible, as when the last round filled
                // the buffer exactly and nothing was left; the outer loop then reads more.
                if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                    error = QStringLiteral("%1 is damaged").arg(entry.path);
                    break;
                }
                ended = result == Z_STREAM_END;
                produced = unpacked.size() - stream.avail_out;
            } else {
                unpacked = packed;
                produced = packed.size();
                stream.avail_in = 0;
                ended = packed_left == 0;
            }
            written += produced;
            // Tested before the write, so `out` gets no more than entry.size bytes.
            if (written > entry.size) {
                error = QStringLiteral("%1 is larger than the archive says").arg(entry.path);
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef *>(unpacked.constData()), uInt(produced));
            if (out.write(unpacked.constData(), produced) != produced) {
                error = QStringLiteral("%1 could not be written: %2")
                            .arg(entry.path, out.errorString());
                break;
            }
            // A stored piece is written once; only the unpacker may have more of it.
        } while (entry.method == 8 && !ended && (stream.avail_in > 0 || stream.avail_out == 0));
        // All packed bytes are used and the deflate stream has not ended.
        if (!error && !ended && packed_left == 0)
            error = QStringLiteral("%1 is cut short").arg(entry.path);
    }
    if (entry.method == 8)
        inflateEnd(&stream);
    if (error)
        return Failure{*error};
    if (written != entry.size || crc != entry.crc32)
        return Failure{
            QStringLiteral("%1 does not match its checksum in the archive").arg(entry.path)};
    return {};
}

} // namespace tessel
