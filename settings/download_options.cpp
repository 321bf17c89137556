#include "download_options.h"

#include "settings.h"

#include <QStringList>

#include <array>
#include <string>

namespace tessel {
namespace {

// Whether `opts` holds the postprocessor `key`: the steps of one option after another.
const EngineOptions *step_of(const EngineOptions &opts, const char *key)
{
    const auto steps = opts.find("postprocessors");
    if (steps == opts.end() || !steps->is_array())
        return nullptr;
    for (const EngineOptions &step : *steps) {
        if (step.is_object() && step.value("key", "") == key)
            return &step;
    }
    return nullptr;
}

void add(EngineWords &words, WordPlace place, const QString &option,
         std::optional<QString> value = std::nullopt)
{
    words.append({place, option, std::move(value)});
}

// Where the engine takes the cookies of a site from: a file, else a browser's own store.
const DownloadOption cookies{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.cookies_file = text_in(conf, keys::cookies_file);
        const QString browser = text_in(conf, keys::cookies_browser);
        if (chosen.cookies_file.isEmpty() && is_cookie_browser(browser)) {
            chosen.cookies_browser = browser;
            chosen.cookies_profile = text_in(conf, keys::cookies_profile);
        }
        if (chosen.cookies_file.isEmpty() && chosen.cookies_browser.isEmpty())
            return Outcome<void>();
        return check_cookie_source(chosen.cookies_file, chosen.cookies_browser,
                                   chosen.cookies_profile);
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.cookies_file.isEmpty()) {
            opts["cookiefile"] = chosen.cookies_file.toStdString();
        } else if (!chosen.cookies_browser.isEmpty()) {
            // The engine's browser, profile, keyring and container.
            opts["cookiesfrombrowser"] = {chosen.cookies_browser.toStdString(), nullptr, nullptr,
                                          nullptr};
            if (!chosen.cookies_profile.isEmpty())
                opts["cookiesfrombrowser"][1] = chosen.cookies_profile.toStdString();
        }
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.contains("cookiefile"))
            add(words, WordPlace::sources, QStringLiteral("--cookies"),
                text_of(opts["cookiefile"]));
        if (const EngineOptions browser = opts.value("cookiesfrombrowser", EngineOptions());
            browser.is_array() && !browser.empty()) {
            QString source = text_of(browser[0]);
            if (browser.size() > 1 && browser[1].is_string())
                source += u':' + text_of(browser[1]);
            add(words, WordPlace::sources, QStringLiteral("--cookies-from-browser"), source);
        }
    },
};

// The names files get; the engine is always told, its own names being another.
const DownloadOption file_names{
    [](const Conf &conf, DownloadSettings &chosen) {
        const Outcome<QString> read = parse_output_template(text_in(conf, keys::output_template));
        chosen.output_template = read.value_or(QString());
        return read ? Outcome<void>() : Outcome<void>(Failure{read.reason()});
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.output_template.isEmpty())
            opts["outtmpl"] = {{"default", chosen.output_template.toStdString()}};
    },
    [](const EngineOptions &opts, EngineWords &words) {
        const QString chosen_names = text_of(
            opts.value("outtmpl", EngineOptions::object()).value("default", EngineOptions()));
        add(words, WordPlace::names, QStringLiteral("--output"),
            chosen_names.isEmpty() ? QString::fromLatin1(default_output_template) : chosen_names);
    },
};

// A height gives the best video at most that high merged with the best audio; "Audio only"
// the best audio, extracted with ffmpeg to .m4a; "Best" adds no option, and the engine takes
// the best there is. A format picked for one address wins.
const DownloadOption quality{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.quality = quality_of_label(text_in(conf, keys::quality)).value_or(Quality::best);
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.format.isEmpty()) {
            opts["format"] = chosen.format.toStdString();
        } else if (chosen.quality == Quality::audio_only) {
            opts["format"] = "ba/b";
            opts["postprocessors"] = {{{"key", "FFmpegExtractAudio"}, {"preferredcodec", "m4a"}}};
        } else if (const int most = quality_choice(chosen.quality).height; most > 0) {
            const std::string height = std::to_string(most);
            // "<=?" lets a format of no known height through: a plain page's video has none.
            opts["format"] = "bv*[height<=?" + height + "]+ba/b[height<=?" + height + "]";
        }
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.contains("format"))
            add(words, WordPlace::format, QStringLiteral("--format"), text_of(opts["format"]));
        if (const EngineOptions *step = step_of(opts, "FFmpegExtractAudio")) {
            add(words, WordPlace::postprocessors, QStringLiteral("--extract-audio"));
            add(words, WordPlace::postprocessors, QStringLiteral("--audio-format"),
                text_of(step->value("preferredcodec", EngineOptions())));
        }
    },
};

const DownloadOption speed_limit{
    [](const Conf &conf, DownloadSettings &chosen) {
        const Outcome<std::optional<qint64>> read =
            parse_speed_limit(text_in(conf, keys::speed_limit));
        chosen.speed_limit = read.value_or(std::nullopt);
        return read ? Outcome<void>() : Outcome<void>(Failure{read.reason()});
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (chosen.speed_limit)
            opts["ratelimit"] = *chosen.speed_limit;
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.contains("ratelimit") && opts["ratelimit"].is_number_integer())
            add(words, WordPlace::limits, QStringLiteral("--limit-rate"),
                QString::number(opts["ratelimit"].get<qint64>()));
    },
};

// Files beside the video, or embedded in it by a postprocessor; the site's automatic captions
// too when asked.
const DownloadOption subtitles{
    [](const Conf &conf, DownloadSettings &chosen) {
        const Outcome<QStringList> read = parse_subtitle_languages(text_in(conf, keys::subtitles));
        chosen.subtitle_languages = read.value_or(QStringList());
        chosen.auto_subtitles = true_in(conf, keys::auto_subtitles);
        chosen.embed_subtitles = true_in(conf, keys::embed_subtitles);
        return read ? Outcome<void>() : Outcome<void>(Failure{read.reason()});
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (chosen.subtitle_languages.isEmpty())
            return;
        opts["writesubtitles"] = true;
        auto &languages = opts["subtitleslangs"] = EngineOptions::array();
        for (const QString &language : chosen.subtitle_languages)
            languages.push_back(language.toStdString());
        if (chosen.auto_subtitles)
            opts["writeautomaticsub"] = true;
        if (chosen.embed_subtitles)
            opts["postprocessors"].push_back(
                {{"key", "FFmpegEmbedSubtitle"}, {"already_have_subtitle", false}});
    },
    [](const EngineOptions &opts, EngineWords &words) {
        const bool embeds = step_of(opts, "FFmpegEmbedSubtitle") != nullptr;
        if (embeds)
            add(words, WordPlace::postprocessors, QStringLiteral("--embed-subs"));
        // Embedded, the engine writes the files only to take them in, then removes them; it
        // asks for the video's own subtitles by itself only without automatic captions, and
        // with them it removes the files only when told.
        const bool automatic = opts.value("writeautomaticsub", false);
        if (opts.value("writesubtitles", false) && (!embeds || automatic))
            add(words, WordPlace::subtitles, QStringLiteral("--write-subs"));
        if (embeds && automatic)
            add(words, WordPlace::subtitles, QStringLiteral("--compat-options"),
                QStringLiteral("no-keep-subs"));
        if (opts.contains("subtitleslangs")) {
            QStringList languages;
            for (const EngineOptions &language : opts["subtitleslangs"])
                languages << text_of(language);
            add(words, WordPlace::subtitles, QStringLiteral("--sub-langs"), languages.join(u','));
        }
        if (automatic)
            add(words, WordPlace::subtitles, QStringLiteral("--write-auto-subs"));
    },
};

// One step writes metadata and chapters, as the engine's own options make it.
const DownloadOption metadata_and_chapters{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.embed_metadata = true_in(conf, keys::embed_metadata);
        chosen.embed_chapters = true_in(conf, keys::embed_chapters);
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (chosen.embed_metadata || chosen.embed_chapters)
            opts["postprocessors"].push_back({{"key", "FFmpegMetadata"},
                                              {"add_metadata", chosen.embed_metadata},
                                              {"add_chapters", chosen.embed_chapters}});
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (const EngineOptions *step = step_of(opts, "FFmpegMetadata")) {
            if (step->value("add_metadata", false))
                add(words, WordPlace::postprocessors, QStringLiteral("--embed-metadata"));
            if (step->value("add_chapters", false))
                add(words, WordPlace::postprocessors, QStringLiteral("--embed-chapters"));
        }
    },
};

// The engine writes the picture only to take it in, then removes it.
const DownloadOption thumbnail{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.embed_thumbnail = true_in(conf, keys::embed_thumbnail);
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.embed_thumbnail)
            return;
        opts["writethumbnail"] = true;
        opts["postprocessors"].push_back(
            {{"key", "EmbedThumbnail"}, {"already_have_thumbnail", false}});
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (step_of(opts, "EmbedThumbnail"))
            add(words, WordPlace::postprocessors, QStringLiteral("--embed-thumbnail"));
    },
};

// For an address that names a video and the playlist it is in: the video alone.
const DownloadOption only_the_video{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.only_the_video = true_in(conf, keys::only_the_video);
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (chosen.only_the_video)
            opts["noplaylist"] = true;
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.value("noplaylist", false))
            add(words, WordPlace::playlist, QStringLiteral("--no-playlist"));
    },
};

// The engine skips a video its archive holds, and writes each it downloads into it.
const DownloadOption archive{
    [](const Conf &conf, DownloadSettings &chosen) {
        if (true_in(conf, keys::download_archive))
            chosen.archive_file = settings::download_archive_file();
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.archive_file.isEmpty())
            opts["download_archive"] = chosen.archive_file.toStdString();
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.contains("download_archive"))
            add(words, WordPlace::playlist, QStringLiteral("--download-archive"),
                text_of(opts["download_archive"]));
    },
};

// Live streams: from their start where the site keeps it (the worker takes it from now where
// it does not), and waited for before they begin.
const DownloadOption live_streams{
    [](const Conf &conf, DownloadSettings &chosen) {
        chosen.live_from_start = true_in(conf, keys::live_from_start);
        chosen.wait_for_stream = true_in(conf, keys::wait_for_stream);
        return Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (chosen.live_from_start)
            opts["live_from_start"] = true;
        // The engine's least and most time between its looks; no most: it waits as long as the
        // site says.
        if (chosen.wait_for_stream)
            opts["wait_for_video"] = {stream_look_seconds, nullptr};
    },
    [](const EngineOptions &opts, EngineWords &words) {
        if (opts.value("live_from_start", false))
            add(words, WordPlace::format, QStringLiteral("--live-from-start"));
        if (const EngineOptions wait = opts.value("wait_for_video", EngineOptions());
            wait.is_array() && !wait.empty() && wait[0].is_number_integer())
            add(words, WordPlace::sources, QStringLiteral("--wait-for-video"),
                QString::number(wait[0].get<int>()));
    },
};

// Seconds as the engine reads a section's times: "5", "90.5".
QString seconds_text(double seconds)
{
    return QString::number(seconds, 'g', 12);
}

// A part of the video, picked for one address: the engine downloads that section alone.
const DownloadOption part{
    [](const Conf &, DownloadSettings &) { return Outcome<void>(); },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        if (!chosen.part)
            return;
        const VideoPart &part = *chosen.part;
        const QString section =
            QStringLiteral("*%1-%2").arg(seconds_text(part.from.value_or(0)),
                                         part.to ? seconds_text(*part.to) : QStringLiteral("inf"));
        opts["download_sections"] = {section.toStdString()};
        if (part.exact_cuts)
            opts["force_keyframes_at_cuts"] = true;
    },
    [](const EngineOptions &opts, EngineWords &words) {
        for (const EngineOptions &section : opts.value("download_sections", EngineOptions()))
            add(words, WordPlace::format, QStringLiteral("--download-sections"), text_of(section));
        if (opts.value("force_keyframes_at_cuts", false))
            add(words, WordPlace::format, QStringLiteral("--force-keyframes-at-cuts"));
    },
};

// The engine asks SponsorBlock's server for the video's segments of the chosen categories,
// then makes chapters of them or cuts them out.
const DownloadOption sponsor_segments{
    [](const Conf &conf, DownloadSettings &chosen) {
        const QString action = text_in(conf, keys::sponsorblock);
        SponsorSegments &segments = chosen.sponsor_segments;
        segments.action = action == u"mark"     ? SponsorAction::mark
                          : action == u"remove" ? SponsorAction::remove
                                                : SponsorAction::off;
        // The server is checked while SponsorBlock is off too: it is saved all the same.
        const Outcome<QString> server =
            parse_sponsor_server(text_in(conf, keys::sponsorblock_server));
        const Outcome<QStringList> categories =
            segments.action == SponsorAction::off
                ? Outcome<QStringList>(QStringList())
                : parse_sponsor_categories(text_in(conf, keys::sponsorblock_categories),
                                           segments.action);
        segments.categories = categories.value_or(QStringList());
        segments.server = server.value_or(QString());
        if (!categories || !server)
            segments.action = SponsorAction::off;
        return !server       ? Outcome<void>(Failure{server.reason()})
               : !categories ? Outcome<void>(Failure{categories.reason()})
                             : Outcome<void>();
    },
    [](const DownloadSettings &chosen, EngineOptions &opts) {
        const SponsorSegments &segments = chosen.sponsor_segments;
        if (segments.action == SponsorAction::off)
            return;
        auto &categories = opts[segments.action == SponsorAction::mark ? "sponsorblock_mark"
                                                                       : "sponsorblock_remove"] =
            EngineOptions::array();
        for (const QString &category : segments.categories)
            categories.push_back(category.toStdString());
        if (categories.empty())
            categories.push_back("default");
        if (!segments.server.isEmpty())
            opts["sponsorblock_api"] = segments.server.toStdString();
    },
    [](const EngineOptions &opts, EngineWords &words) {
        for (const char *key : {"sponsorblock_mark", "sponsorblock_remove"}) {
            QStringList categories;
            for (const EngineOptions &category : opts.value(key, EngineOptions()))
                categories << text_of(category);
            if (!categories.isEmpty())
                add(words, WordPlace::postprocessors,
                    QStringLiteral("--") + QString::fromLatin1(key).replace(u'_', u'-'),
                    categories.join(u','));
        }
        if (opts.contains("sponsorblock_api"))
            add(words, WordPlace::network, QStringLiteral("--sponsorblock-api"),
                text_of(opts["sponsorblock_api"]));
    },
};

const std::array options{
    cookies,   file_names,     quality, speed_limit, subtitles,        metadata_and_chapters,
    thumbnail, only_the_video, archive, part,        sponsor_segments, live_streams};

} // namespace

std::span<const DownloadOption> download_options()
{
    return options;
}

DownloadSettings read_download_settings(const Conf &conf)
{
    DownloadSettings chosen;
    for (const DownloadOption &option : options)
        (void)option.read(conf, chosen);
    return chosen;
}

Outcome<void> check_download_settings(const Conf &conf)
{
    DownloadSettings chosen;
    for (const DownloadOption &option : options) {
        if (Outcome<void> read = option.read(conf, chosen); !read)
            return read;
    }
    return {};
}

} // namespace tessel
