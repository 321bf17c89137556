#include "private_server.h"

#include "paths.h"
#include "private_server_platform.h"

#include <QRandomGenerator>

namespace tessel {

QString private_server_name(const QString &purpose)
{
    const std::optional<QString> folder = private_server_folder();
    if (!folder)
        return {};
    QByteArray random(16, Qt::Uninitialized);
    // Four 32-bit values fill the 16 bytes exactly; in hex they give the name 32 digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), 4);
    const QString name =
        QStringLiteral("tessel-%1-%2")
            .arg(QString(purpose).replace(u' ', u'-'), QString::fromLatin1(random.toHex()));
    return folder->isEmpty() ? name : join_path(*folder, name);
}

QString private_server_problem(const QString &purpose, const QString &reason)
{
    return QStringLiteral("cannot listen for %1: %2").arg(purpose, reason);
}

} // namespace tessel
