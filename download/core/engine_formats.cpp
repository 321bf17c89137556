/*
 * Asks the engine which formats it offers for one address and turns its JSON reply into a list.
 * The asking function runs a worker process, gathers its messages until the worker ends, a stop is
 * asked for or the time is up, and hands the last JSON message to the parser. Small helpers read
 * the codec, text and number fields and accept a missing or wrongly typed value there. Two further
 * functions turn a chosen format into the engine's request and into a label.
 */
#include "engine_formats.h"

#include "worker_process.h"

#include <QDeadlineTimer>

namespace tessel {
namespace {

// As the engine reads them: "none" for a stream the format lacks; a codec not given at all is
// unknown, and may be there (a direct link to a file).
QString codec(const EngineOptions &format, const char *key)
{
    // Read as JSON rather than directly as a string, so a null or a number reaches the "unknown"
    // branch instead of throwing.
    const EngineOptions value = format.value(key, EngineOptions());
    if (!value.is_string())
        return QStringLiteral("unknown");
    return value.get<std::string>() == "none" ? QString()
                                              : QString::fromStdString(value.get<std::string>());
}

QString text(const EngineOptions &format, const char *key)
{
    const EngineOptions value = format.value(key, EngineOptions());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

template <typename T> T number(const EngineOptions &format, const char *key)
{
    // A missing, null or textual value gives 0.
    const EngineOptions value = format.value(key, EngineOptions());
    return value.is_number() ? value.get<T>() : T();
}

} // namespace

Outcome<QList<EngineFormat>> formats_in_engine_json(const QByteArray &json)
{
    // The `false` turns exceptions off: bytes that are no JSON give a discarded value, which fails
    // the object test below.
    const EngineOptions info = EngineOptions::parse(json.toStdString(), nullptr, false);
    if (!info.is_object())
        return Failure{QStringLiteral("yt-dlp gave no description of the video")};
    if (info.value("_type", "") == "playlist")
        return Failure{QStringLiteral("the address leads to several videos; choose a format "
                                      "for one of them")};
    QList<EngineFormat> formats;
    for (const EngineOptions &entry : info.value("formats", EngineOptions::array())) {
        // The id is what a download request names, so an entry without one is left out and the
        // others are kept.
        if (!entry.is_object() || !entry.value("format_id", EngineOptions()).is_string())
            continue;
        EngineFormat format;
        format.id = QString::fromStdString(entry["format_id"].get<std::string>());
        format.ext = text(entry, "ext");
        format.width = number<int>(entry, "width");
        format.height = number<int>(entry, "height");
        format.video_codec = codec(entry, "vcodec");
        format.audio_codec = codec(entry, "acodec");
        format.size = number<qint64>(entry, "filesize");
        // An exact size wins over the estimate, which is read as a double and cut to whole bytes:
        // 1234.7 becomes 1234.
        if (format.size == 0)
            format.size = qint64(number<double>(entry, "filesize_approx"));
        format.kbit_rate = number<double>(entry, "tbr");
        format.note = text(entry, "format_note");
        formats << format;
    }
    if (formats.isEmpty())
        return Failure{QStringLiteral("yt-dlp offers no format for this address")};
    return formats;
}

QString format_request(const EngineFormat &format)
{
    // With id "137" and audio codec "none" this gives "137+ba/137". An "unknown" audio codec
    // counts as sound, so such a format is asked for by its id alone.
    if (format.has_video() && !format.has_audio())
        return format.id + QStringLiteral("+ba/") + format.id;
    return format.id;
}

QString format_kind(const EngineFormat &format)
{
    if (format.has_video())
        return format.has_audio() ? QStringLiteral("video and audio")
                                  : QStringLiteral("video only");
    return QStringLiteral("audio only");
}

Outcome<QList<EngineFormat>> ask_engine_formats(const QString &url, EngineOptions opts,
                                                const std::atomic<bool> &stopped,
                                                const QString &program)
{
    opts["dump_single_json"] = true;
    WorkerProcess worker(program);
    if (const Outcome<void> started = worker.start(url, opts); !started)
        return Failure{started.reason()};
    QByteArray json;
    QString error;
    // Empties the worker's waiting messages. A later JSON line or error replaces an earlier one,
    // and other messages are dropped.
    const auto take = [&] {
        while (const std::optional<QString> message = worker.take_message()) {
            if (message->startsWith(u'{'))
                json = message->toUtf8();
            else if (message->startsWith(QStringLiteral("ERROR:")))
                error = message->mid(6).trimmed();
        }
    };
    const QDeadlineTimer deadline(120000);
    // Short waits, so a stop is seen soon.
    while (!stopped && !deadline.hasExpired() && worker.wait_for_more(200))
        take();
    // The loop can end before its body takes the newest messages, so what arrived since is read
    // here.
    take();
    // A worker still alive was stopped or ran late: it is killed, and JSON it already sent is not
    // used.
    if (worker.is_alive()) {
        worker.kill();
        return Failure{stopped ? QStringLiteral("stopped")
                               : QStringLiteral("yt-dlp gave no answer in two minutes")};
    }
    // An error counts only when no JSON came.
    if (json.isEmpty())
        return Failure{error.isEmpty() ? QStringLiteral("yt-dlp gave no description of the video")
                                       : error};
    return formats_in_engine_json(json);
}

} // namespace tessel
