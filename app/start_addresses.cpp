/*
 * Picks the web addresses out of a start's arguments, dropping the others without a word. Each
 * argument is stripped of its wrapping first and checked after, so the checks see the text that
 * would reach the address box.
 */
#include "start_addresses.h"

#include <QUrl>

#include <algorithm>

namespace tessel {

std::optional<QString> address_of_argument(const QString &argument)
{
    QString address = argument.trimmed();
    const QString scheme = QLatin1String(address_scheme) + u':';
    if (address.startsWith(scheme, Qt::CaseInsensitive)) {
        address = address.mid(scheme.size());
        // Some launchers write "tessel://<address>".
        if (address.startsWith(u"//"))
            address = address.mid(2);
        // Encoded whole, as a browser extension writes it; else the address's own escapes stay.
        if (address.startsWith(u"http%3A", Qt::CaseInsensitive) ||
            address.startsWith(u"https%3A", Qt::CaseInsensitive))
            address = QUrl::fromPercentEncoding(address.toUtf8());
    }
    // Runs after decoding: "tessel:http%3A%2F%2Fa%0Ab" holds a line break by now and is refused.
    const bool one_word = std::none_of(address.cbegin(), address.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Other_Control;
    });
    const QUrl url(address, QUrl::StrictMode);
    if (!one_word || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        return std::nullopt;
    return address;
}

QStringList addresses_of_arguments(const QStringList &arguments)
{
    QStringList addresses;
    for (const QString &argument : arguments) {
        if (const std::optional<QString> address = address_of_argument(argument))
            addresses << *address;
    }
    return addresses;
}

} // namespace tessel
