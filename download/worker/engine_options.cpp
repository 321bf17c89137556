/*
 * Builds the JSON map of one download's options, changes copies of it, and turns it into the text
 * the engine reads as its configuration. The key names tie the functions together:
 * make_engine_options fills the map, with_playlist_items and with_js_runtime return altered
 * copies, and the rest read it. A key becomes a configuration line only when engine_config or an
 * entry of download_options writes words for it.
 */
#include "engine_options.h"

#include "engine_shell.h"
#include "engine_version.h"
#include "proxy_secrets.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace tessel {

EngineOptions make_engine_options(const QString &saveto, const QString &proxy,
                                  const QString &ffmpeg, const DownloadSettings &chosen)
{
    EngineOptions opts;
    opts["windowsfilenames"] = true;
    opts["paths"] = {{"home", saveto.toStdString()}};
    // Left out when empty, as the proxy is below: engine_config tests only that the key is there,
    // so an empty one would come out as --ffmpeg-location=''.
    if (!ffmpeg.isEmpty())
        opts["ffmpeg_location"] = ffmpeg.toStdString();
    if (!proxy.isEmpty())
        opts["proxy"] = proxy.toStdString();
    for (const DownloadOption &option : download_options())
        option.put(chosen, opts);
    return opts;
}

EngineOptions with_playlist_items(EngineOptions opts, const QList<int> &items)
{
    // Erased first, so that an empty list clears an earlier choice instead of leaving it.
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
        // Text that is no whole number converts to 0 and is dropped with it: "2,x,7" gives 2 and
        // 7, and a range such as "3-5" gives nothing.
        if (const int number = place.toInt(); number > 0)
            items << number;
    }
    return items;
}

QByteArray engine_config(const EngineOptions &opts)
{
    EngineWords words;
    // The save folder is the engine's working folder (see `save_folder`): as a path option
    // the engine would expand "~" and "$VAR" in it and strip its blanks.
    if (opts.value("windowsfilenames", false))
        words.append({WordPlace::names, QStringLiteral("--windows-filenames"), {}});
    // Only the runtime tessel found, by its whole path: looked up, the engine would try its
    // working folder too, the save folder, where anybody's files land.
    if (const EngineOptions runtimes = opts.value("js_runtimes", EngineOptions());
        runtimes.is_object()) {
        // Must come before the deno line, which it would otherwise cancel; the loop below keeps
        // the two in order because they share a place.
        words.append({WordPlace::runtimes, QStringLiteral("--no-js-runtimes"), {}});
        if (runtimes.contains("deno"))
            words.append({WordPlace::runtimes, QStringLiteral("--js-runtimes"),
                          u"deno:"_s + text_of(runtimes["deno"].value("path", ""))});
    }
    if (opts.contains("ffmpeg_location"))
        words.append({WordPlace::tools, QStringLiteral("--ffmpeg-location"),
                      text_of(opts["ffmpeg_location"])});
    if (opts.contains("proxy"))
        words.append({WordPlace::network, QStringLiteral("--proxy"), text_of(opts["proxy"])});
    // An option may add words of several places: their place, not this point in the function,
    // decides where they end up.
    for (const DownloadOption &option : download_options())
        option.words(opts, words);
    if (opts.contains("playlist_items"))
        words.append({WordPlace::playlist, QStringLiteral("--playlist-items"),
                      text_of(opts["playlist_items"])});
    // Asked for the formats: the engine describes the video and downloads nothing.
    if (opts.value("dump_single_json", false))
        words.append({WordPlace::asked, QStringLiteral("--dump-single-json"), {}});
    // Place by place, each place's words in the order they came.
    QByteArray config;
    // `asked` has to stay the highest place: words of a higher one would be left out without
    // notice.
    for (int place = 0; place <= int(WordPlace::asked); ++place) {
        for (const EngineWord &word : std::as_const(words)) {
            // The "=" ties a value to its option, as in --playlist-items='2,5,7', so one that
            // starts with "-" is not read as another option.
            if (int(word.place) == place)
                config +=
                    (word.value ? word.option + u'=' + shell_quoted(*word.value) : word.option)
                        .toUtf8() +
                    '\n';
        }
    }
    return config;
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
    // Masked in the copy only: engine_config needs the real address.
    if (shown.contains("proxy"))
        shown["proxy"] = masked_proxy(text_of(shown["proxy"])).toStdString();
    return QString::fromStdString(one_line_json(shown));
}

EngineOptions with_js_runtime(EngineOptions opts, const QString &version, const QString &deno)
{
    // Erased before the version is checked, so an older engine is not left with an entry it
    // refuses.
    opts.erase("js_runtimes");
    if (!engine_is_at_least(version, first_js_runtime_engine))
        return opts;
    // Set even without deno: the empty object makes engine_config write --no-js-runtimes, while a
    // missing key writes nothing.
    opts["js_runtimes"] = EngineOptions::object();
    if (!deno.isEmpty())
        opts["js_runtimes"]["deno"] = {{"path", deno.toStdString()}};
    return opts;
}

} // namespace tessel
