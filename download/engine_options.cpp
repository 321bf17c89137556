/*
 * Carries a download's settings from the chosen folder, proxy and ffmpeg path to the engine. They
 * are gathered in one JSON object, which is then turned either into config lines for the engine's
 * standard input or into printable text. Only the printable form masks the proxy password; the
 * config lines hold it in full.
 */
#include "engine_options.h"

#include <QStringList>

namespace tessel {
namespace {

QString text_of(const EngineOptions &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg)
{
    EngineOptions opts;
    opts["restrictfilenames"] = true;
    opts["paths"] = {{"home", saveto.toStdString()}};
    // An empty value leaves its key out, and `engine_config` then writes no such option.
    if (!ffmpeg.isEmpty())
        opts["ffmpeg_location"] = ffmpeg.toStdString();
    if (!proxy.isEmpty())
        opts["proxy"] = proxy.toStdString();
    return opts;
}

QByteArray engine_config(const EngineOptions &opts)
{
    QStringList lines;
    if (opts.value("restrictfilenames", false))
        lines << QStringLiteral("--restrict-filenames");
    if (opts.contains("paths") && opts["paths"].contains("home"))
        lines << QStringLiteral("--paths=") +
                     shell_quoted(QStringLiteral("home:") + text_of(opts["paths"]["home"]));
    if (opts.contains("ffmpeg_location"))
        lines << QStringLiteral("--ffmpeg-location=") +
                     shell_quoted(text_of(opts["ffmpeg_location"]));
    if (opts.contains("proxy"))
        lines << QStringLiteral("--proxy=") + shell_quoted(text_of(opts["proxy"]));
    // The closing newline lets `Engine::run` append its claim option as a line of its own.
    return lines.join(u'\n').toUtf8() + '\n';
}

QString render_engine_options(const EngineOptions &opts)
{
    EngineOptions shown = opts;
    if (shown.contains("proxy"))
        shown["proxy"] = masked_proxy(text_of(shown["proxy"])).toStdString();
    // `replace` substitutes invalid UTF-8, where the default handler would throw.
    return QString::fromStdString(
        shown.dump(-1, ' ', false, EngineOptions::error_handler_t::replace));
}

QString masked_proxy(const QString &proxy)
{
    const qsizetype scheme_end = proxy.indexOf(QStringLiteral("://"));
    const qsizetype authority = scheme_end < 0 ? 0 : scheme_end + 3;
    qsizetype authority_end = proxy.size();
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = proxy.indexOf(end, authority);
        if (at >= 0 && at < authority_end)
            authority_end = at;
    }
    // The last `@` before the path ends the user part, so a password may itself contain `@`.
    const qsizetype user_end = proxy.lastIndexOf(u'@', authority_end - 1);
    if (user_end < authority)
        return proxy;
    const qsizetype password = proxy.indexOf(u':', authority);
    if (password < 0 || password > user_end)
        return proxy;
    return proxy.left(password + 1) + QStringLiteral("***") + proxy.mid(user_end);
}

QString shell_quoted(const QString &text)
{
    QString inner = text;
    // A single quote can't be escaped inside single quotes, so each one closes, escapes and
    // reopens: `it's` becomes `'it'\''s'`.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

} // namespace tessel
