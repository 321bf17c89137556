#include "proxy_secrets.h"

#include <QUrl>

#include <utility>

namespace tessel {
namespace {

// Where the part after the scheme begins.
qsizetype authority_start(const QString &proxy)
{
    const qsizetype scheme_end = proxy.indexOf(QStringLiteral("://"));
    return scheme_end < 0 ? 0 : scheme_end + 3;
}

} // namespace

QString masked_proxy(const QString &proxy)
{
    // A password may hold "/", "?", "#" or "@": everything up to the last "@" is the user part.
    const qsizetype authority = authority_start(proxy);
    const qsizetype user_end = proxy.lastIndexOf(u'@');
    if (user_end < authority)
        return proxy;
    return proxy.left(authority) + QStringLiteral("***") + proxy.mid(user_end);
}

QStringList proxy_secrets(const QString &proxy)
{
    // Where they stand in the address: a user or password alone may be a word of any line,
    // "download" the one of every "[download]".
    const qsizetype authority = authority_start(proxy);
    const qsizetype user_end = proxy.lastIndexOf(u'@');
    QStringList parts;
    if (user_end >= authority) {
        parts << proxy.mid(authority, user_end + 1 - authority);
    } else {
        // host:port:user:password, a form some proxy sellers hand out.
        const QStringList fields = proxy.mid(authority).split(u':');
        // The engine reads the password as a port, and quotes it refusing it.
        if (fields.size() >= 4)
            parts << u':' + fields.mid(2).join(u':') << u'\'' + fields.mid(3).join(u':') + u'\'';
    }
    QStringList secrets;
    for (const QString &part : std::as_const(parts)) {
        for (const QString &form : {part, QUrl::fromPercentEncoding(part.toUtf8())}) {
            if (!form.isEmpty() && !secrets.contains(form))
                secrets << form;
        }
    }
    return secrets;
}

QString without_secrets(QString line, const QStringList &secrets)
{
    const auto is_word = [](QChar c) { return c.isLetterOrNumber(); };
    for (const QString &secret : secrets) {
        // The marks around a proxy's secret stay, so the address still reads as one.
        const QString mask =
            (secret.startsWith(u':') || secret.startsWith(u'\'') ? secret.left(1) : QString()) +
            QStringLiteral("***") +
            (secret.endsWith(u'@') || secret.endsWith(u'\'') ? secret.right(1) : QString());
        // Only where the secret stands alone: a cookie "a" must not eat the a of "[download]".
        for (qsizetype at = line.indexOf(secret); at >= 0; at = line.indexOf(secret, at)) {
            const qsizetype end = at + secret.size();
            const bool alone =
                (at == 0 || !is_word(line[at - 1]) || !is_word(secret.front())) &&
                (end == line.size() || !is_word(line[end]) || !is_word(secret.back()));
            if (alone) {
                line.replace(at, secret.size(), mask);
                at += mask.size();
            } else {
                at = end;
            }
        }
    }
    return line;
}

} // namespace tessel
