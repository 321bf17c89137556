/*
 * Keeps the program's settings in one Store for the whole process and gives typed access to them.
 * load() fills it from the settings file, getters read it, setters change it in memory, and
 * save_conf() writes it back. The options for downloads are parsed at the first
 * download_settings() after a change and kept in `chosen`, so code that changes a key they are
 * read from must also drop `chosen`. The paths of the helper programs live beside the settings but
 * are not written with them.
 */
#include "settings.h"

#include "console.h"
#include "download_options.h"
#include "paths.h"
#include "programs.h"
#include "quoted.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace tessel::settings {
namespace {

struct Store
{
    QString app_dir;
    QString conf_file;
    // Starts with the defaults, so getters have something to read even before load().
    Conf conf = default_conf();
    // What `conf` chooses for every download, read once it is needed after a change.
    std::optional<DownloadSettings> chosen;
    Programs programs;
};

Store &store()
{
    // Built at the first call, so use from another file's static initialisers does not depend on
    // the order they run in.
    static Store instance;
    return instance;
}

} // namespace

// Trouble with the folder or the file is printed, not returned, and leaves the default settings in
// force. It also forgets the program paths, so find_ffmpeg, set_engine and set_deno belong after
// it.
void load()
{
    Store &s = store();
    s.app_dir = app_folder();
    QString folder_error;
    if (!QFileInfo::exists(s.app_dir) && !QDir().mkpath(s.app_dir))
        folder_error = QStringLiteral("cannot create the settings folder ") + quoted(s.app_dir);
    s.conf_file = join_path(s.app_dir, QStringLiteral("settings.json"));
    print_line(QStringLiteral("conf_file = ") + quoted(s.conf_file));

    s.conf = default_conf();
    if (!folder_error.isEmpty()) {
        print_line(folder_error);
    } else if (QFileInfo::exists(s.conf_file)) {
        Outcome<Conf> read = read_conf(s.conf_file);
        if (!read)
            print_line(read.reason());
        // The reason is printed before this line because the move hands over what `read` holds.
        // value_or gives the defaults when the file did not read.
        s.conf = std::move(read).value_or(default_conf());
    }
    // Options parsed from the earlier settings would otherwise be handed out for the new ones.
    s.chosen.reset();
    s.programs = {};
}

QString app_dir()
{
    return store().app_dir;
}

// Built from app_dir(), which is empty until load() has run.
QString download_archive_file()
{
    return join_path(app_dir(), QStringLiteral("download-archive.txt"));
}

QString conf_file()
{
    return store().conf_file;
}

// The reference can be written through, but doing so does not drop `chosen`. For keys that
// download options read, use the setters or replace_conf, which do.
Conf &conf()
{
    return store().conf;
}

// Tells a missing key (nothing) from a null one (empty text). Other values that are not text come
// back as JSON, so a stored number 4 reads as "4".
std::optional<QString> conf_text(const char *key)
{
    const Conf &c = conf();
    const auto it = c.find(key);
    if (it == c.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_null())
        return QString();
    return QString::fromStdString(one_line_json(*it));
}

std::optional<QString> proxy()
{
    return conf_text(keys::proxy);
}

std::optional<QString> saveto()
{
    return conf_text(keys::saveto);
}

std::optional<QString> videourl()
{
    return conf_text(keys::videourl);
}

// A missing key, a text or a fraction such as 2.5 gives 4; a whole number out of range is brought
// to the nearest bound, so 0 gives 1.
int simultaneous_downloads()
{
    const Conf &c = conf();
    const auto it = c.find(keys::simultaneous_downloads);
    if (it == c.end() || !it->is_number_integer())
        return 4;
    // Clamped in the JSON library's wide integer type first: narrowing a large number to int
    // before that could turn it into an unrelated one.
    return int(std::clamp<Conf::number_integer_t>(it->get<Conf::number_integer_t>(), 1,
                                                  max_simultaneous_downloads));
}

// Reads as simultaneous_downloads() does, but the lower bound is 0, so trying just once can be
// chosen.
int retries()
{
    const Conf &c = conf();
    const auto it = c.find(keys::retries);
    if (it == c.end() || !it->is_number_integer())
        return default_retries;
    return int(
        std::clamp<Conf::number_integer_t>(it->get<Conf::number_integer_t>(), 0, max_retries));
}

bool keep_engine_ready()
{
    const Conf &c = conf();
    const auto it = c.find(keys::keep_engine_ready);
    // On unless the file holds exactly false; a missing key or a value of another type counts as
    // true.
    return it == c.end() || !it->is_boolean() || it->get<bool>();
}

namespace {

// `key` when it holds text, else `fallback`.
QString text_or(const char *key, const QString &fallback)
{
    const auto it = conf().find(key);
    return it != conf().end() && it->is_string() ? text_of(*it) : fallback;
}

} // namespace

QString engine_release()
{
    return text_or(keys::engine_release,
                   QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download"));
}

QString ffmpeg_release()
{
    return text_or(
        keys::ffmpeg_release,
        QStringLiteral("https://github.com/BtbN/FFmpeg-Builds/releases/latest/download"));
}

QString deno_release()
{
    return text_or(keys::deno_release,
                   QStringLiteral("https://github.com/denoland/deno/releases/latest/download"));
}

// Goes through the parsed options, so the first call after a change reads them all, not the
// quality alone.
Quality quality()
{
    return download_settings().quality;
}

QString speed_limit_text()
{
    return text_in(conf(), keys::speed_limit);
}

QString subtitles_text()
{
    return text_in(conf(), keys::subtitles);
}

QString sponsor_categories_text()
{
    return text_in(conf(), keys::sponsorblock_categories);
}

QString sponsor_server_text()
{
    return text_in(conf(), keys::sponsorblock_server);
}

QString output_template_text()
{
    return text_in(conf(), keys::output_template);
}

namespace {

// `key` set to `value`, or gone from the file when it says nothing.
void set_or_erase(const char *key, const Conf &value, bool says_something)
{
    if (says_something)
        conf()[key] = value;
    else
        conf().erase(key);
    store().chosen.reset();
}

} // namespace

bool watch_clipboard()
{
    return true_in(conf(), keys::watch_clipboard);
}

// Returns a copy, so what a caller sets for one download, such as its part or format, stays out of
// the kept options.
DownloadSettings download_settings()
{
    std::optional<DownloadSettings> &chosen = store().chosen;
    if (!chosen)
        chosen = read_download_settings(conf());
    return *chosen;
}

Outcome<void> check_download_settings()
{
    // The namespace must be written out: here the bare name finds this function, which takes no
    // argument, and hides the outer one.
    return tessel::check_download_settings(conf());
}

// Changes memory only; the file stays as it was until save_conf().
void replace_conf(Conf replacement)
{
    store().conf = std::move(replacement);
    store().chosen.reset();
}

void set_proxy(const QString &proxy)
{
    conf()[keys::proxy] = proxy.toStdString();
}

void set_saveto(const QString &folder)
{
    conf()[keys::saveto] = folder.toStdString();
}

void set_retries(int count)
{
    // The default stays out of the file, as the Setting tab's other additions do.
    set_or_erase(keys::retries, count, count != default_retries);
}

void set_simultaneous_downloads(int count)
{
    conf()[keys::simultaneous_downloads] = count;
}

// Stores the label, not the enum's number, so the enum can be reordered without changing what
// saved files mean. Changing a label would orphan files that hold the old one.
void set_quality(Quality quality)
{
    conf()[keys::quality] = quality_choice(quality).label.toString().toStdString();
    store().chosen.reset();
}

// An empty setting adds nothing to the file, as to the options.
void set_speed_limit(const QString &text)
{
    set_or_erase(keys::speed_limit, text.trimmed().toStdString(), !text.trimmed().isEmpty());
}

// The three keys are independent: clearing the languages leaves the two flags as given. A flag is
// stored as true or not at all.
void set_subtitles(const QString &languages, bool automatic, bool embedded)
{
    set_or_erase(keys::subtitles, languages.trimmed().toStdString(),
                 !languages.trimmed().isEmpty());
    set_or_erase(keys::auto_subtitles, true, automatic);
    set_or_erase(keys::embed_subtitles, true, embedded);
}

void set_embedded(bool metadata, bool thumbnail, bool chapters)
{
    set_or_erase(keys::embed_metadata, true, metadata);
    set_or_erase(keys::embed_thumbnail, true, thumbnail);
    set_or_erase(keys::embed_chapters, true, chapters);
}

void set_output_template(const QString &text)
{
    set_or_erase(keys::output_template, text.trimmed().toStdString(), !text.trimmed().isEmpty());
}

void set_watch_clipboard(bool on)
{
    set_or_erase(keys::watch_clipboard, true, on);
}

void set_only_the_video(bool on)
{
    set_or_erase(keys::only_the_video, true, on);
}

void set_download_archive(bool on)
{
    set_or_erase(keys::download_archive, true, on);
}

// For `off` the value passed is "remove", but it is never stored, as the key is erased. Categories
// and server are kept even then, so they are still there when the action is turned on again.
void set_sponsor_segments(SponsorAction action, const QString &categories, const QString &server)
{
    set_or_erase(keys::sponsorblock, action == SponsorAction::mark ? "mark" : "remove",
                 action != SponsorAction::off);
    set_or_erase(keys::sponsorblock_categories, categories.trimmed().toStdString(),
                 !categories.trimmed().isEmpty());
    set_or_erase(keys::sponsorblock_server, server.trimmed().toStdString(),
                 !server.trimmed().isEmpty());
}

void set_live_streams(bool from_start, bool wait)
{
    set_or_erase(keys::live_from_start, true, from_start);
    set_or_erase(keys::wait_for_stream, true, wait);
}

// Paths are stored untrimmed, since a space can be part of a name. A file and a browser may both
// be stored; check_cookie_source looks at the browser first.
void set_cookies(const QString &file, const QString &browser, const QString &profile)
{
    set_or_erase(keys::cookies_file, file.toStdString(), !file.isEmpty());
    set_or_erase(keys::cookies_browser, browser.toStdString(), !browser.isEmpty());
    set_or_erase(keys::cookies_profile, profile.toStdString(), !profile.isEmpty());
}

Outcome<void> save_conf()
{
    return write_conf(conf_file(), conf());
}

// Replaces the whole Programs value, not the ffmpeg paths alone, so an engine or deno path set
// earlier is overwritten by what find_programs returns. Call set_engine and set_deno after it.
void find_ffmpeg(const QString &exe_path)
{
    const Programs &found = store().programs = find_programs(exe_path);
    print_line(QStringLiteral("ffmpeg = ") + quoted(found.ffmpeg) + QStringLiteral(", ffprobe = ") +
               quoted(found.ffprobe));
}

QString engine()
{
    return store().programs.engine;
}

void set_engine(const QString &path)
{
    store().programs.engine = path;
}

QString deno()
{
    return store().programs.deno;
}

void set_deno(const QString &path)
{
    store().programs.deno = path;
}

QString ffmpeg()
{
    return store().programs.ffmpeg;
}

QString ffprobe()
{
    return store().programs.ffprobe;
}

} // namespace tessel::settings
