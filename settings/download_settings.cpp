/*
 * Turns the texts typed for download options into typed values, or into a Failure whose reason is
 * worded for the user. The parsers ignore surrounding spaces and take empty text as a choice not
 * made, not as an error. They keep no state between calls: the static patterns and lists are
 * constants built at first use. File-name templates are looked at twice: parse_output_template
 * checks the letters, then preview_file_name fills the template from a sample video and
 * sample_name_refusal judges the result. check_cookie_source also reads the disk, so its answer
 * holds for the moment of the call.
 */
#include "download_settings.h"

#include "cookies_file.h"
#include "quoted.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace tessel {

// "1.5M" gives 1.5 times 1024 squared, 1572864 bytes. What follows the unit letter changes
// nothing: "2M", "2MB" and "2 MiB/s" are one value, and a "b" in either case stands for bytes, not
// bits.
Outcome<std::optional<qint64>> parse_speed_limit(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<qint64>();
    // "2M", "2 MiB/s", "500k", "1.5M", "100000".
    static const QRegularExpression form(
        QStringLiteral(R"(^(\d+(?:\.\d+)?) ?([kmg]?)(?:i?b)?(?:/s)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(trimmed);
    const Failure refused{QStringLiteral("Speed limit: write bytes a second, such as 500K or 2M, "
                                         "or leave it empty for none.")};
    if (!match.hasMatch())
        return refused;
    // The pattern ignores case but the lookup in "kmg" does not: a capital "K" would not be found,
    // give power 0 and pass as plain bytes.
    const QString unit = match.captured(2).toLower();
    // The place in "kmg" plus one is the power of 1024: k is 1, m is 2, g is 3. No unit needs its
    // own case, since indexOf finds an empty string at 0 and "500" would be read as 500K.
    const qsizetype power = unit.isEmpty() ? 0 : QStringLiteral("kmg").indexOf(unit) + 1;
    // Digits too many for a double come out as infinity. The range test below refuses that before
    // the conversion to qint64, which could not hold it.
    const double bytes = match.captured(1).toDouble() * std::pow(1024.0, power);
    // Below a byte a second nothing would arrive; a petabyte a second is no limit.
    if (!(bytes >= 1 && bytes <= std::pow(1024.0, 5)))
        return refused;
    return std::optional<qint64>(qint64(std::llround(bytes)));
}

// Each field multiplies the total so far by 60 and adds itself: "1:02:03.5" goes 1, then 62, then
// 3723.5 seconds.
Outcome<std::optional<double>> parse_time_point(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::optional<double>();
    // Seconds, or minutes and seconds, or hours too: fields after the first below 60, a
    // fraction in the seconds alone.
    const QStringList fields = trimmed.split(u':');
    static const QRegularExpression whole(QStringLiteral(R"(^[0-9]+$)"));
    static const QRegularExpression seconds(QStringLiteral(R"(^[0-9]+(\.[0-9]+)?$)"));
    double total = 0;
    bool reads = fields.size() <= 3;
    // `reads` ends the loop at the first bad field, so a total with a bad field in it is never
    // returned.
    for (qsizetype i = 0; reads && i < fields.size(); ++i) {
        const bool last = i == fields.size() - 1;
        const double value = fields[i].toDouble();
        // The first field has no upper bound: "90:00" is 5400 seconds, while "1:75" is refused. An
        // empty field, as in "1::30", matches neither pattern.
        reads = (last ? seconds : whole).match(fields[i]).hasMatch() && (i == 0 || value < 60);
        total = total * 60 + value;
    }
    if (!reads)
        return Failure{QStringLiteral("%1 is no time in the video: write seconds, such as 90, or "
                                      "minutes and seconds, such as 1:30")
                           .arg(quoted(trimmed))};
    return std::optional<double>(total);
}

// A failure keeps the reason from parse_time_point and puts the field's name before it, since both
// fields share that parser.
Outcome<std::optional<VideoPart>> parse_video_part(const QString &from, const QString &to,
                                                   bool exact_cuts)
{
    const Outcome<std::optional<double>> start = parse_time_point(from);
    if (!start)
        return Failure{QStringLiteral("From: ") + start.reason()};
    const Outcome<std::optional<double>> end = parse_time_point(to);
    if (!end)
        return Failure{QStringLiteral("To: ") + end.reason()};
    // A typed "0" is a value: From "0" with To empty still gives a part. With both fields empty
    // `exact_cuts` is dropped, as there is nothing to cut.
    if (!*start && !*end)
        return std::optional<VideoPart>();
    // The first star opens the Outcome, the second the optional time, so both must be known to
    // hold a value here. Equal times are refused too, as the part would have no length.
    if (*start && *end && **end <= **start)
        return Failure{QStringLiteral("To: the part ends after it begins; write a later time "
                                      "than From's")};
    return std::optional<VideoPart>(VideoPart{*start, *end, exact_cuts});
}

// Checks the letters of each code, not whether such a language exists. Empty pieces are skipped,
// so "en,,fr," gives en and fr, and "," gives the same empty list as no text. Order and duplicates
// stay as typed.
Outcome<QStringList> parse_subtitle_languages(const QString &text)
{
    QStringList languages;
    static const QRegularExpression code(QStringLiteral(R"(^[A-Za-z0-9._*+-]+$)"));
    for (const QString &part : text.split(u',')) {
        const QString language = part.trimmed();
        if (language.isEmpty())
            continue;
        if (!code.match(language).hasMatch())
            return Failure{QStringLiteral("Subtitles: write languages such as en,fr, or all, or "
                                          "leave it empty for none.")};
        languages << language;
    }
    return languages;
}

// Categories are returned in lower case with their "-" still in front, as the engine takes them;
// the dash comes off just for the lookup. One bad name refuses the whole text.
Outcome<QStringList> parse_sponsor_categories(const QString &text, SponsorAction action)
{
    // The engine's categories; the last two mark a place or name a chapter, and stay.
    static const QStringList cut_out = {
        QStringLiteral("sponsor"),     QStringLiteral("intro"),          QStringLiteral("outro"),
        QStringLiteral("selfpromo"),   QStringLiteral("preview"),        QStringLiteral("filler"),
        QStringLiteral("interaction"), QStringLiteral("music_offtopic"), QStringLiteral("hook")};
    static const QStringList kept = {QStringLiteral("poi_highlight"), QStringLiteral("chapter")};
    QStringList categories;
    for (const QString &part : text.split(u',')) {
        const QString category = part.trimmed().toLower();
        if (category.isEmpty())
            continue;
        // Takes off a single dash: "-filler" is looked up as "filler", while "--filler" leaves
        // "-filler", which no list holds.
        const QString name = category.startsWith(u'-') ? category.mid(1) : category;
        // The names in `kept` pass unless the action is to remove, so the same text can be valid
        // for marking and refused for cutting. Check it again when the action changes.
        const bool known = name == u"all" || name == u"default" || cut_out.contains(name) ||
                           (action != SponsorAction::remove && kept.contains(name));
        if (!known)
            return Failure{
                // A name from `kept` gets here only when the action is to remove, as it counts as
                // known otherwise; hence the advice to mark it instead.
                kept.contains(name)
                    ? QStringLiteral("SponsorBlock: %1 marks a place in the video and cannot be "
                                     "removed; mark it as a chapter instead.")
                          .arg(name)
                    : QStringLiteral("SponsorBlock: %1 is no category; write some of %2, or all.")
                          .arg(quoted(name), cut_out.join(u','))};
        categories << category;
    }
    return categories;
}

Outcome<QString> parse_sponsor_server(const QString &text)
{
    const QString address = text.trimmed();
    if (address.isEmpty())
        return QString();
    // StrictMode reports malformed text as invalid, where the default mode would try to mend it.
    // QUrl gives the scheme in lower case, so "HTTPS" passes the comparison. The text is returned
    // as typed, not as QUrl would write it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") ||
        url.host().isEmpty())
        return Failure{QStringLiteral("SponsorBlock server: write an address such as "
                                      "https://sponsor.ajay.app, or leave it empty for that one.")};
    return address;
}

// The comparison is exact, case included: "firefox" is found, "Firefox" is not, and neither is
// empty text.
bool is_cookie_browser(const QString &name)
{
    return std::any_of(std::begin(cookie_browsers), std::end(cookie_browsers),
                       [&name](const CookieBrowser &browser) { return browser.name == name; });
}

// A browser, when named, wins over the file, which is then not looked at. The browser's name is
// not checked here; is_cookie_browser does that.
Outcome<void> check_cookie_source(const QString &file, const QString &browser,
                                  const QString &profile)
{
    if (!browser.isEmpty()) {
        if (profile.isEmpty())
            return {};
        // The engine reads "browser:profile::container", and takes a name for a profile of
        // the browser's own folder: only a whole path to a folder says exactly which.
        if (!QFileInfo(profile).isDir() || !QDir::isAbsolutePath(profile))
            return Failure{QStringLiteral("Cookies: the profile folder %1 is not there; choose "
                                          "it again, or leave it empty for the usual one.")
                               .arg(shown_path(profile))};
        // "::" begins the container part of the engine's text, so a path holding it would be split
        // in the wrong place.
        if (profile.contains(QStringLiteral("::")))
            return Failure{QStringLiteral("Cookies: the engine cannot read a profile folder "
                                          "whose path holds \"::\": %1.")
                               .arg(shown_path(profile))};
        return {};
    }
    if (file.isEmpty())
        return Failure{QStringLiteral("Cookies: choose the cookies file.")};
    QFile cookies(file);
    // open() is part of the test because a file can be there and still not be readable by this
    // user. isFile() turns folders away.
    if (!QFileInfo(file).isFile() || !cookies.open(QIODevice::ReadOnly))
        return Failure{
            QStringLiteral("Cookies: the file %1 cannot be read.").arg(shown_path(file))};
    // The size is tested before readAll(), so a huge file chosen by mistake is not loaded into
    // memory. The shift by 20 turns bytes into MiB for the message.
    if (cookies.size() > max_cookies_file_size)
        return Failure{QStringLiteral("Cookies: the file %1 is larger than %2 MiB; export the "
                                      "site's cookies alone to it.")
                           .arg(shown_path(file))
                           .arg(max_cookies_file_size >> 20)};
    // Every download would fail on it, and only then say why.
    if (engine_cookies(cookies.readAll()).count == 0)
        return Failure{QStringLiteral("Cookies: the file %1 holds no cookie in the Netscape "
                                      "format; export the site's cookies to it again.")
                           .arg(shown_path(file))};
    return {};
}

namespace {

// The fields of the sample video the preview names, as the engine would give them.
const QHash<QString, QString> &sample_video()
{
    static const QHash<QString, QString> sample{
        {QStringLiteral("title"), QStringLiteral("A sample video")},
        {QStringLiteral("id"), QStringLiteral("a1b2c3")},
        {QStringLiteral("ext"), QStringLiteral("mp4")},
        {QStringLiteral("uploader"), QStringLiteral("Someone")},
        {QStringLiteral("channel"), QStringLiteral("Someone")},
        {QStringLiteral("upload_date"), QStringLiteral("20261218")},
        {QStringLiteral("extractor"), QStringLiteral("generic")},
        {QStringLiteral("height"), QStringLiteral("720")},
        {QStringLiteral("width"), QStringLiteral("1280")},
        {QStringLiteral("resolution"), QStringLiteral("1280x720")},
        {QStringLiteral("playlist"), QStringLiteral("A sample playlist")},
        {QStringLiteral("playlist_index"), QStringLiteral("1")},
    };
    return sample;
}

QString output_template_refusal(const QString &why)
{
    // Both places are filled by one call to arg(), which does not look for markers in the texts it
    // puts in. `why` can hold a name the user wrote, where a "%2" must stay as it is.
    return QStringLiteral("File names: %1. Write names inside the save folder, such as %2, or "
                          "leave it empty.")
        .arg(why, QLatin1StringView(default_output_template));
}

// Whether `name` leaves the save folder: a whole path, or ".." among its parts.
bool leaves_folder(const QString &name)
{
    // A drive letter counts even without a slash after it: "C:name" is relative to that drive's
    // current folder, not to the save folder.
    static const QRegularExpression whole_path(QStringLiteral(R"(^([/\\]|[A-Za-z]:))"));
    // ".." counts only as a whole part between separators: "a/../b" leaves, "wait..what" does not.
    // Both slashes are separators on every platform here.
    static const QRegularExpression up(QStringLiteral(R"((^|[/\\])\.\.([/\\]|$))"));
    return whole_path.match(name).hasMatch() || up.match(name).hasMatch();
}

} // namespace

// The checks run on the trimmed text and the first that fails gives the reason. Empty text passes
// them all and is returned empty, with the default template standing in for the preview.
Outcome<QString> parse_output_template(const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto refused = [](const QString &why) { return Failure{output_template_refusal(why)}; };
    // The engine expands "~" and variables in the template before it fills in the fields.
    static const QRegularExpression expanded(
        QStringLiteral(R"(^~|\$(\{|[A-Za-z_])|%[A-Za-z_][A-Za-z0-9_]*%)"));
    static const QRegularExpression control(QStringLiteral(R"([\x00-\x1f\x7f])"));
    // "subtitle:name" and the like, as the engine reads them: names for other kinds of files.
    static const QRegularExpression kinds(
        QStringLiteral(
            R"(^(chapter|subtitle|thumbnail|description|annotation|infojson|link|pl_video|)"
            R"(pl_thumbnail|pl_description|pl_infojson|default)(,(?1))*:)"),
        QRegularExpression::CaseInsensitiveOption);
    if (leaves_folder(trimmed))
        return refused(QStringLiteral("a whole path or \"..\" leaves the save folder"));
    if (expanded.match(trimmed).hasMatch())
        return refused(QStringLiteral("\"~\", \"$NAME\" and \"%NAME%\" name other folders"));
    if (control.match(trimmed).hasMatch())
        return refused(QStringLiteral("line breaks and tabs do not belong in a name"));
    if (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\'))
        return refused(QStringLiteral("it names a folder, not a file"));
    // A list of kinds before the colon is caught as well, such as "subtitle,thumbnail:name". A
    // colon after another word, as in "Part: %(title)s", is let through.
    if (kinds.match(trimmed).hasMatch())
        return refused(QStringLiteral("it names subtitles, thumbnails or other files than the "
                                      "video"));
    // Fields that are empty or filled in can make what the letters do not show.
    if (const std::optional<QString> refusal = sample_name_refusal(preview_file_name(trimmed)))
        return Failure{*refusal};
    return trimmed;
}

// Catches what the raw template hides: "%(missing|..)s/x" has no bare ".." part, but becomes
// "../x" once the default is filled in. "%(missing|)s/x" becomes "/x", a whole path.
std::optional<QString> sample_name_refusal(const QString &name)
{
    if (!leaves_folder(name))
        return std::nullopt;
    return output_template_refusal(
        QStringLiteral("a sample video would be written as %1").arg(name));
}

QByteArray sample_video_description()
{
    QJsonObject video;
    for (auto field = sample_video().cbegin(); field != sample_video().cend(); ++field)
        video.insert(field.key(), field.value());
    // Numbers where the engine keeps numbers, so its formats ("%(height)05d") apply.
    for (const QString &number : {u"height"_s, u"width"_s, u"playlist_index"_s})
        video.insert(number, sample_video().value(number).toInt());
    video.insert(u"_type"_s, u"video"_s);
    video.insert(u"extractor_key"_s, u"Generic"_s);
    video.insert(u"url"_s, u"http://127.0.0.1:9/a1b2c3.mp4"_s);
    video.insert(u"webpage_url"_s, u"http://127.0.0.1:9/"_s);
    return QJsonDocument(video).toJson(QJsonDocument::Compact);
}

// Copies the text between fields unchanged and replaces each match, so the default template gives
// "A sample video [a1b2c3].mp4". A precision such as ".180" is matched but not applied, so long
// text is not cut here.
QString preview_file_name(const QString &output_template)
{
    // %(name)s, with alternatives "a,b", a replacement "&text" for a field there, a default
    // "|text" and a conversion; "%%" is a percent sign.
    static const QRegularExpression field(QStringLiteral(
        R"(%%|%\(([^)|&]*)(?:&([^)|]*))?(?:\|([^)]*))?\)([-#0 +]*)(\d*)(?:\.\d+)?([a-zA-Z]))"));
    const QString source =
        output_template.isEmpty() ? QString::fromLatin1(default_output_template) : output_template;
    QString name;
    // `at` is the end of the last match; what lies between it and the next match is literal text.
    qsizetype at = 0;
    for (const QRegularExpressionMatch &match : field.globalMatch(source)) {
        name += source.mid(at, match.capturedStart() - at);
        at = match.capturedEnd();
        if (match.captured() == QStringLiteral("%%")) {
            name += u'%';
            continue;
        }
        // Used when none of the alternatives is in the sample. hasCaptured() tells "%(x|)s", whose
        // default is empty, from "%(x)s", which has none and gives "NA".
        QString value = match.hasCaptured(3) ? match.captured(3) : QStringLiteral("NA");
        for (const QString &alternative : match.captured(1).split(u',')) {
            if (const auto known = sample_video().constFind(alternative.trimmed());
                known != sample_video().cend()) {
                // The first known alternative wins. Its "&text" replaces the value only because
                // the field is there; for an unknown field that text is ignored and the default
                // stays.
                value = match.hasCaptured(2) ? match.captured(2) : *known;
                break;
            }
        }
        // "%(playlist_index)03d" gives "001".
        if (match.captured(4).contains(u'0') && match.captured(6) == QStringLiteral("d"))
            value = value.rightJustified(match.captured(5).toInt(), u'0');
        name += value;
    }
    // The rest after the last match, or the whole template when it has no field.
    return name + source.mid(at);
}

} // namespace tessel
