#pragma once

#include <QString>
#include <QStringList>

namespace tessel {

// A proxy address with its user part, everything between "://" and the last "@", as "***".
QString masked_proxy(const QString &proxy);

// The texts of a proxy address that must not be shown, as they stand in it: its user part with
// the "@" after it, as written and percent-decoded; in the form host:port:user:password,
// ":user:password" and the password quoted, as the engine quotes a port it cannot read.
QStringList proxy_secrets(const QString &proxy);

// `line` with every secret that stands alone (not inside a longer word) replaced by "***",
// the ":" before a proxy's secret, the "@" after it and its quotes kept.
QString without_secrets(QString line, const QStringList &secrets);

} // namespace tessel
