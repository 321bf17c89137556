#pragma once

#include "conf_file.h"
#include "download_settings.h"
#include "quality.h"

#include <QString>
#include <QStringList>

#include <optional>

// The settings of this process, loaded once at start, and the media tool locations.
namespace tessel::settings {

// Finds or creates the settings folder, prints "conf_file = ..." and loads `conf`.
// A file that cannot be used prints its reason and leaves the defaults.
void load();

QString app_dir();
// The download archive: the engine's record of the videos it downloaded, beside the settings.
QString download_archive_file();
QString conf_file();
Conf &conf();

// The textual value of a member, or nothing when the member is absent.
std::optional<QString> conf_text(const char *key);

// The stored values as text; nothing when the settings lack them.
std::optional<QString> proxy();
std::optional<QString> saveto();
std::optional<QString> videourl();

// How many downloads run at once: "simultaneous_downloads" when it is a whole number, kept
// within 1 to `max_simultaneous_downloads`; else 4.
constexpr int max_simultaneous_downloads = 100;
int simultaneous_downloads();
// How many times a download that failed for a passing reason starts again: "retries" when it
// is a whole number, kept within 0 to `max_retries`; else `default_retries`.
constexpr int max_retries = 10;
constexpr int default_retries = 2;
int retries();

// Where "Update yt-dlp" fetches the engine's latest release files: "engine_release" when it
// is text, else the engine's own release address.
QString engine_release();

// Where the Setting tab fetches ffmpeg and ffprobe on Windows: "ffmpeg_release" when it is
// text, else the release address of a widely used Windows build that publishes its checksums.
QString ffmpeg_release();

// Where "Update yt-dlp" fetches deno, the JavaScript runtime: "deno_release" when it is text,
// else deno's own latest release.
QString deno_release();

// Whether the Download tab keeps an engine loaded for the next press: "keep_engine_ready"
// when it is false or true, else true.
bool keep_engine_ready();

// Whether addresses copied anywhere join the address box: "watch_clipboard" when true.
bool watch_clipboard();

// What downloads ask the engine for: "quality" when it is a quality's label, else the best.
Quality quality();

// The speed limit as stored ("speed_limit"), empty text for none.
QString speed_limit_text();

// The subtitle languages as stored ("subtitles"), empty text for none.
QString subtitles_text();

// SponsorBlock's categories and server as stored ("sponsorblock_categories",
// "sponsorblock_server"), empty text for the engine's own.
QString sponsor_categories_text();
QString sponsor_server_text();

// The file-name template as stored ("output_template"), empty text for the engine's own.
QString output_template_text();

// What the Setting tab chose for every download, as each of `download_options` reads `conf`;
// read again only after `load` or a change made here.
DownloadSettings download_settings();
// Why `conf` cannot be saved as it is (see `check_download_settings`).
Outcome<void> check_download_settings();
// `conf` replaced as a whole, as before a refused change.
void replace_conf(Conf replacement);

// Change `conf` only; `save_conf` writes it.
void set_proxy(const QString &proxy);
void set_saveto(const QString &folder);
void set_simultaneous_downloads(int count);
// The default leaves "retries" out of the file.
void set_retries(int count);
void set_quality(Quality quality);
// Store each as written; empty text or false removes it from the file.
void set_speed_limit(const QString &text);
void set_subtitles(const QString &languages, bool automatic, bool embedded);
void set_embedded(bool metadata, bool thumbnail, bool chapters);
void set_output_template(const QString &text);
void set_watch_clipboard(bool on);
// For an address that names a video and its playlist: the video alone, or the playlist.
void set_only_the_video(bool on);
// Whether downloads skip the videos the download archive holds, and record those they fetch.
void set_download_archive(bool on);
// What SponsorBlock's segments become ("sponsorblock": "mark" or "remove"; off leaves it out),
// with the categories and the server as written, kept while it is off.
void set_sponsor_segments(SponsorAction action, const QString &categories, const QString &server);
// Live streams from their start where the site keeps it; a stream that has not begun waited for.
void set_live_streams(bool from_start, bool wait);
// A cookies file, or a browser with its profile folder; all empty for no cookies.
void set_cookies(const QString &file, const QString &browser, const QString &profile);

// Writes `conf` to the settings file.
Outcome<void> save_conf();

// Locates the outside programs beside `exe_path`, else on the search path, keeps them and
// prints where ffmpeg and ffprobe are.
void find_ffmpeg(const QString &exe_path);

QString engine();
QString ffmpeg();
QString ffprobe();

// The engine from now on, once a fresh one is installed.
void set_engine(const QString &path);

// The JavaScript runtime the engine is given; empty text when none was found.
QString deno();
void set_deno(const QString &path);

} // namespace tessel::settings
