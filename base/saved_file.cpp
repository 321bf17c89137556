#include "saved_file.h"

#include <QSaveFile>

namespace tessel {

std::optional<QString> save_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    // commit() can report success after a buffered write failed, so both are checked first;
    // the temporary file is discarded when `file` goes out of scope uncommitted.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return file.errorString();
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace tessel
