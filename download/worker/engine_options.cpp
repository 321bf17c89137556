#include "engine_options.h"

#include "engine_shell.h"
#include "engine_version.h"
#include "proxy_secrets.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

QString text_of(const EngineOptions &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace

EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg, const DownloadSettings &chosen)
{
    const Quality quality = chosen.quality;
    EngineOptions opts;
    opts["windowsfilenames"] = true;
    opts["paths"] = {{"home", saveto.toStdString()}};
    if (!ffmpeg.isEmpty())
        opts["ffmpeg_location"] = ffmpeg.toStdString();
    if (!proxy.isEmpty())
        opts["proxy"] = proxy.toStdString();
    if (!chosen.cookies_file.isEmpty()) {
        opts["cookiefile"] = chosen.cookies_file.toStdString();
    } else if (!chosen.cookies_browser.isEmpty()) {
        // The engine's browser, profile, keyring and container.
        opts["cookiesfrombrowser"] = {chosen.cookies_browser.toStdString(), nullptr, nullptr,
                                      nullptr};
        if (!chosen.cookies_profile.isEmpty())
            opts["cookiesfrombrowser"][1] = chosen.cookies_profile.toStdString();
    }
    if (!chosen.output_template.isEmpty())
        opts["outtmpl"] = {{"default", chosen.output_template.toStdString()}};
    if (!chosen.format.isEmpty()) {
        opts["format"] = chosen.format.toStdString();
    } else if (quality == Quality::audio_only) {
        opts["format"] = "ba/b";
        opts["postprocessors"] = {{{"key", "FFmpegExtractAudio"}, {"preferredcodec", "m4a"}}};
    } else if (const int most = quality_choice(quality).height; most > 0) {
        const std::string height = std::to_string(most);
        // "<=?" lets a format of no known height through: a plain page's video has none.
        opts["format"] = "bv*[height<=?" + height + "]+ba/b[height<=?" + height + "]";
    }
    if (chosen.speed_limit)
        opts["ratelimit"] = *chosen.speed_limit;
    if (!chosen.subtitle_languages.isEmpty()) {
        opts["writesubtitles"] = true;
        auto &languages = opts["subtitleslangs"] = EngineOptions::array();
        for (const QString &language : chosen.subtitle_languages)
            languages.push_back(language.toStdString());
        if (chosen.auto_subtitles)
            opts["writeautomaticsub"] = true;
        if (chosen.embed_subtitles)
            opts["postprocessors"].push_back(
                {{"key", "FFmpegEmbedSubtitle"}, {"already_have_subtitle", false}});
    }
    // One step writes metadata and chapters, as the engine's own options make it.
    if (chosen.embed_metadata || chosen.embed_chapters)
        opts["postprocessors"].push_back({{"key", "FFmpegMetadata"},
                                          {"add_metadata", chosen.embed_metadata},
                                          {"add_chapters", chosen.embed_chapters}});
    if (chosen.embed_thumbnail) {
        opts["writethumbnail"] = true;
        opts["postprocessors"].push_back(
            {{"key", "EmbedThumbnail"}, {"already_have_thumbnail", false}});
    }
    if (chosen.only_the_video)
        opts["noplaylist"] = true;
    return opts;
}

EngineOptions with_playlist_items(EngineOptions opts, const QList<int> &items)
{
    opts.erase("playlist_items");
    QStringList places;
    for (const int place : items)
        places << QString::number(place);
    if (!places.isEmpty())
        opts["playlist_items"] = places.join(u',').toStdString();
    return opts;
}

QList<int> playlist_items(const EngineOptions &opts)
{
    QList<int> items;
    for (const QString &place :
         text_of(opts.value("playlist_items", EngineOptions())).split(u',')) {
        if (const int number = place.toInt(); number > 0)
            items << number;
    }
    return items;
}

QByteArray engine_config(const EngineOptions &opts)
{
    QStringList lines;
    // The save folder is the engine's working folder (see `save_folder`): as a path option
    // the engine would expand "~" and "$VAR" in it and strip its blanks.
    if (opts.value("windowsfilenames", false))
        lines << QStringLiteral("--windows-filenames");
    const QString chosen_names =
        text_of(opts.value("outtmpl", EngineOptions::object()).value("default", EngineOptions()));
    lines << QStringLiteral("--output=") +
                 shell_quoted(chosen_names.isEmpty() ? QLatin1StringView(default_output_template)
                                                     : chosen_names);
    // Only the runtime tessel found, by its whole path: looked up, the engine would try its
    // working folder too, the save folder, where anybody's files land.
    if (const EngineOptions runtimes = opts.value("js_runtimes", EngineOptions());
        runtimes.is_object()) {
        lines << QStringLiteral("--no-js-runtimes");
        if (runtimes.contains("deno"))
            lines << QStringLiteral("--js-runtimes=") +
                         shell_quoted(u"deno:"_s + text_of(runtimes["deno"].value("path", "")));
    }
    if (opts.contains("ffmpeg_location"))
        lines << QStringLiteral("--ffmpeg-location=") +
                     shell_quoted(text_of(opts["ffmpeg_location"]));
    if (opts.contains("proxy"))
        lines << QStringLiteral("--proxy=") + shell_quoted(text_of(opts["proxy"]));
    if (opts.contains("cookiefile"))
        lines << QStringLiteral("--cookies=") + shell_quoted(text_of(opts["cookiefile"]));
    if (const EngineOptions browser = opts.value("cookiesfrombrowser", EngineOptions());
        browser.is_array() && !browser.empty()) {
        QString source = text_of(browser[0]);
        if (browser.size() > 1 && browser[1].is_string())
            source += u':' + text_of(browser[1]);
        lines << QStringLiteral("--cookies-from-browser=") + shell_quoted(source);
    }
    if (opts.contains("format"))
        lines << QStringLiteral("--format=") + shell_quoted(text_of(opts["format"]));
    bool embeds_subtitles = false;
    for (const EngineOptions &step : opts.value("postprocessors", EngineOptions::array())) {
        if (!step.is_object())
            continue;
        if (step.value("key", "") == "FFmpegExtractAudio")
            lines << QStringLiteral("--extract-audio")
                  << QStringLiteral("--audio-format=") +
                         shell_quoted(text_of(step.value("preferredcodec", EngineOptions())));
        if (step.value("key", "") == "FFmpegEmbedSubtitle") {
            lines << QStringLiteral("--embed-subs");
            embeds_subtitles = true;
        }
        if (step.value("key", "") == "FFmpegMetadata") {
            if (step.value("add_metadata", false))
                lines << QStringLiteral("--embed-metadata");
            if (step.value("add_chapters", false))
                lines << QStringLiteral("--embed-chapters");
        }
        // The engine writes the picture only to take it in, then removes it.
        if (step.value("key", "") == "EmbedThumbnail")
            lines << QStringLiteral("--embed-thumbnail");
    }
    if (opts.contains("ratelimit") && opts["ratelimit"].is_number_integer())
        lines << QStringLiteral("--limit-rate=%1").arg(opts["ratelimit"].get<qint64>());
    // Embedded, the engine writes the files only to take them in, then removes them; it asks
    // for the video's own subtitles by itself only without automatic captions, and with them
    // it removes the files only when told.
    const bool automatic = opts.value("writeautomaticsub", false);
    if (opts.value("writesubtitles", false) && (!embeds_subtitles || automatic))
        lines << QStringLiteral("--write-subs");
    if (embeds_subtitles && automatic)
        lines << QStringLiteral("--compat-options=no-keep-subs");
    if (opts.contains("subtitleslangs")) {
        QStringList languages;
        for (const EngineOptions &language : opts["subtitleslangs"])
            languages << text_of(language);
        lines << QStringLiteral("--sub-langs=") + shell_quoted(languages.join(u','));
    }
    if (automatic)
        lines << QStringLiteral("--write-auto-subs");
    if (opts.value("noplaylist", false))
        lines << QStringLiteral("--no-playlist");
    if (opts.contains("playlist_items"))
        lines << QStringLiteral("--playlist-items=") +
                     shell_quoted(text_of(opts["playlist_items"]));
    // Asked for the formats: the engine describes the video and downloads nothing.
    if (opts.value("dump_single_json", false))
        lines << QStringLiteral("--dump-single-json");
    return lines.join(u'\n').toUtf8() + '\n';
}

bool fits_engine_config(const QString &url)
{
    return !url.startsWith(u'-');
}

QString save_folder(const EngineOptions &opts)
{
    return opts.contains("paths") ? text_of(opts["paths"].value("home", EngineOptions()))
                                  : QString();
}

QString render_engine_options(const EngineOptions &opts)
{
    EngineOptions shown = opts;
    if (shown.contains("proxy"))
        shown["proxy"] = masked_proxy(text_of(shown["proxy"])).toStdString();
    return QString::fromStdString(one_line_json(shown));
}

EngineOptions with_js_runtime(EngineOptions opts, const QString &version, const QString &deno)
{
    opts.erase("js_runtimes");
    if (!engine_is_at_least(version, first_js_runtime_engine))
        return opts;
    opts["js_runtimes"] = EngineOptions::object();
    if (!deno.isEmpty())
        opts["js_runtimes"]["deno"] = {{"path", deno.toStdString()}};
    return opts;
}

} // namespace tessel
