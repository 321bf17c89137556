#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace tessel {

// Keeps members in the order they were first inserted, as the settings file lists them.
using Conf = nlohmann::ordered_json;

// The keys of the settings file.
namespace keys {
inline constexpr char proxy[] = "proxy";
inline constexpr char saveto[] = "saveto";
inline constexpr char videourl[] = "videourl";
inline constexpr char simultaneous_downloads[] = "simultaneous_downloads";
inline constexpr char engine_release[] = "engine_release";
inline constexpr char deno_release[] = "deno_release";
inline constexpr char ffmpeg_release[] = "ffmpeg_release";
inline constexpr char quality[] = "quality";
inline constexpr char keep_engine_ready[] = "keep_engine_ready";
inline constexpr char speed_limit[] = "speed_limit";
inline constexpr char subtitles[] = "subtitles";
inline constexpr char auto_subtitles[] = "auto_subtitles";
inline constexpr char embed_subtitles[] = "embed_subtitles";
inline constexpr char embed_metadata[] = "embed_metadata";
inline constexpr char embed_thumbnail[] = "embed_thumbnail";
inline constexpr char embed_chapters[] = "embed_chapters";
inline constexpr char cookies_file[] = "cookies_file";
inline constexpr char cookies_browser[] = "cookies_browser";
inline constexpr char cookies_profile[] = "cookies_profile";
inline constexpr char output_template[] = "output_template";
inline constexpr char watch_clipboard[] = "watch_clipboard";
inline constexpr char only_the_video[] = "only_the_video";
inline constexpr char download_archive[] = "download_archive";
inline constexpr char retries[] = "retries";
inline constexpr char live_from_start[] = "live_from_start";
inline constexpr char wait_for_stream[] = "wait_for_stream";
inline constexpr char sponsorblock[] = "sponsorblock";
inline constexpr char sponsorblock_categories[] = "sponsorblock_categories";
inline constexpr char sponsorblock_server[] = "sponsorblock_server";
} // namespace keys

Conf default_conf();

// Larger files are refused unread.
constexpr qint64 max_conf_size = 16 * 1024 * 1024;

// Reads a settings file that exists: its object, or one line saying why it cannot be used.
Outcome<Conf> read_conf(const QString &path);

// The settings in a file's bytes, as `read_conf` gives them.
Outcome<Conf> parse_conf(const QByteArray &bytes);

// The text `value` holds; empty when it is no text.
QString text_of(const Conf &value);
// The text member `key` of `conf` holds; empty when it holds none.
QString text_in(const Conf &conf, const char *key);
// Whether member `key` of `conf` is true.
bool true_in(const Conf &conf, const char *key);

// `value` as JSON on one line; text that is no UTF-8 comes out replaced, never as an exception.
std::string one_line_json(const Conf &value);

// The file's exact bytes: two-space indent, pure ASCII, no line end after the closing brace.
QByteArray format_conf(const Conf &conf);

// Replaces the file as a whole, so a failure leaves the previous file untouched.
Outcome<void> write_conf(const QString &path, const Conf &conf);

} // namespace tessel
