#pragma once

#include "outcome.h"
#include "quality.h"

#include <QLatin1StringView>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessel {

// A part of a video to download in place of the whole: seconds from its start.
struct VideoPart
{
    std::optional<double> from; // none: from the start
    std::optional<double> to;   // none: to the end
    // Key frames made at the cuts, so the part begins and ends there: the engine re-encodes
    // around them. Else the part takes the key frames around the cuts.
    bool exact_cuts = false;

    friend bool operator==(const VideoPart &, const VideoPart &) = default;
};

// What SponsorBlock's segments of a video become: chapters in the file, or cut out of it.
enum class SponsorAction { off, mark, remove };

// The segments users of SponsorBlock marked in a video (a sponsor's message, an intro...), as
// the engine asks its server for them.
struct SponsorSegments
{
    SponsorAction action = SponsorAction::off;
    // The engine's names ("sponsor", "-filler", "all"); none for its default choice.
    QStringList categories;
    QString server; // the server's address; empty for the engine's own
};

// What the Setting tab chooses for every download, read at the press.
struct DownloadSettings
{
    Quality quality = Quality::best;
    QString format; // the engine's format picked for one address, in place of the quality
    std::optional<qint64> speed_limit; // bytes a second; none for no limit
    QStringList subtitle_languages;    // none for no subtitles; "all" for every one
    bool auto_subtitles = false;       // the site's automatic captions too
    bool embed_subtitles = false;      // into the video, rather than files beside it
    // What the engine writes into the video file itself.
    bool embed_metadata = false;  // title, uploader, date, description
    bool embed_thumbnail = false; // the page's picture, as the file's cover
    bool embed_chapters = false;
    // Where the engine takes the cookies of a site from: a file, else a browser's own store.
    QString cookies_file;    // in the Netscape format that browsers' export extensions write
    QString cookies_browser; // one of `cookie_browsers`
    QString cookies_profile; // the browser's profile folder; empty for its usual one
    QString output_template; // the engine's template of file names; empty for its own
    // For an address that names a video and the playlist it is in: the video alone.
    bool only_the_video = false;
    // The engine's record of the videos it downloaded, which it skips from then on; empty for
    // none.
    QString archive_file;
    // The part of the video picked for one address; none for the whole.
    std::optional<VideoPart> part;
    SponsorSegments sponsor_segments;
    // A live stream from its start where the site keeps it, else from now.
    bool live_from_start = false;
    // A stream that has not begun is waited for, looked at again every `stream_look_seconds`
    // or at the time the site says it begins.
    bool wait_for_stream = false;
};

inline constexpr int stream_look_seconds = 15;

// The names files get when no template is chosen: the engine's own, the title cut to 180 bytes
// so that the name with its id and the endings of the engine's passing files fits in the 255
// bytes a file system gives a name, whatever the title's script.
inline constexpr char default_output_template[] = "%(title).180B [%(id)s].%(ext)s";

// The browsers whose cookies the engine reads on Windows and Linux: its name for each, and ours.
struct CookieBrowser
{
    QLatin1StringView name;
    QLatin1StringView label;
};
inline constexpr CookieBrowser cookie_browsers[] = {
    {QLatin1StringView("brave"), QLatin1StringView("Brave")},
    {QLatin1StringView("chrome"), QLatin1StringView("Chrome")},
    {QLatin1StringView("chromium"), QLatin1StringView("Chromium")},
    {QLatin1StringView("edge"), QLatin1StringView("Edge")},
    {QLatin1StringView("firefox"), QLatin1StringView("Firefox")},
    {QLatin1StringView("opera"), QLatin1StringView("Opera")},
    {QLatin1StringView("vivaldi"), QLatin1StringView("Vivaldi")},
};
bool is_cookie_browser(const QString &name);

// A speed limit as the Setting tab takes it: bytes a second, a number with an optional K, M or
// G (1024 times each, as the engine reads them), such as "500K" or "1.5M"; empty text for none.
Outcome<std::optional<qint64>> parse_speed_limit(const QString &text);

// A time in a video as the formats dialog takes it: seconds ("90", "12.5") or hours, minutes
// and seconds ("1:30", "1:02:03.5"); empty text for none.
Outcome<std::optional<double>> parse_time_point(const QString &text);

// The part "From" and "To" name, each a time as above; none when both are empty. Refused when
// a time does not read, or "To" does not come after "From".
Outcome<std::optional<VideoPart>> parse_video_part(const QString &from, const QString &to,
                                                   bool exact_cuts);

// Subtitle languages as the Setting tab takes them: codes such as "en,fr" (the engine's own
// patterns, "en.*", allowed), or "all"; empty text for none.
Outcome<QStringList> parse_subtitle_languages(const QString &text);

// SponsorBlock's categories as the Setting tab takes them for `action`: the engine's names
// such as "sponsor,intro", "all", a name after "-" left out; empty text for the engine's
// default. Refused when a name is none of the engine's, or one that cannot be cut out.
Outcome<QStringList> parse_sponsor_categories(const QString &text, SponsorAction action);

// The SponsorBlock server as the Setting tab takes it: an http or https address; empty text for
// the engine's own.
Outcome<QString> parse_sponsor_server(const QString &text);

// A file-name template as the Setting tab takes it: the engine's own, such as
// "%(uploader)s/%(title)s.%(ext)s", a folder of the save folder allowed; empty text for the
// engine's usual names. Refused when it could leave the save folder: a whole path, a ".."
// part, or what the engine expands first ("~" at the start, "$NAME", "%NAME%").
Outcome<QString> parse_output_template(const QString &text);

// The name the template gives a sample video, its fields filled as the engine fills them.
QString preview_file_name(const QString &output_template);

// The sample video as the engine describes a video (its JSON), for the engine to name it.
QByteArray sample_video_description();

// Why `name`, the name a template gives the sample video, is refused: it leaves the save
// folder. Nothing when it stays inside.
std::optional<QString> sample_name_refusal(const QString &name);

// Whether the engine can read cookies where the Setting tab points: with `browser` empty, the
// file is there to be read; else `profile` is empty or a whole path to a folder.
Outcome<void> check_cookie_source(const QString &file, const QString &browser,
                                  const QString &profile);

} // namespace tessel
