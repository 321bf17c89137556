#include "saved_file.h"

#include <QSaveFile>

namespace tessel {

Outcome<void> save_file(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Failure{file.errorString()};
    // commit() can report success after a buffered write failed, so both are checked first;
    // the temporary file is discarded when `file` goes out of scope uncommitted.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return Failure{file.errorString()};
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}

} // namespace tessel
