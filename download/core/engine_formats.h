#pragma once

#include "engine_options.h"
#include "outcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>

namespace tessel {

// One format the engine offers for an address, as its JSON gives it.
struct EngineFormat
{
    QString id;
    QString ext;
    int width = 0;
    int height = 0;
    QString video_codec; // empty for none; "unknown" when not given
    QString audio_codec; // empty for none; "unknown" when not given
    qint64 size = 0;     // bytes, maybe estimated; 0 when unknown
    double kbit_rate = 0;
    QString note;

    bool has_video() const { return !video_codec.isEmpty(); }
    bool has_audio() const { return !audio_codec.isEmpty(); }
};

// The formats in the engine's JSON of one video (`--dump-single-json`), the best last as the
// engine orders them; a failure when `json` holds none, for a playlist, or is no JSON.
Outcome<QList<EngineFormat>> formats_in_engine_json(const QByteArray &json);

// What the engine is asked for to download `format`: a video without sound gets the best
// audio merged in, else itself alone if there is no audio to merge.
QString format_request(const EngineFormat &format);

// "video and audio", "video only" or "audio only".
QString format_kind(const EngineFormat &format);

// Runs a worker of `program` (the tessel executable; by default this process's own) that asks
// the engine for the formats of `url` with `opts` (a press's own: proxy, cookies), within two
// minutes or until `stopped`; the engine's reason on failure. Nothing is downloaded.
Outcome<QList<EngineFormat>> ask_engine_formats(const QString &url, EngineOptions opts,
                                                const std::atomic<bool> &stopped,
                                                const QString &program = {});

} // namespace tessel
