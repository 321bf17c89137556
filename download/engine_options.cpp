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
    return lines.join(u'\n').toUtf8() + '\n';
}

QString shell_quoted(const QString &text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

} // namespace tessel
