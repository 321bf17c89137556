/*
 * Reads the engine's output one line at a time. `parse_line` picks the texts of a progress line
 * and the state it tells of into a record, and `merged` lays a later record over an earlier one.
 * `byte_count_of` and `permille_of` turn such texts into numbers, and `parse_error` gathers the
 * known problems for the user. Nothing is kept between calls but the compiled patterns.
 */
#include "progress_parser.h"

#include "worker_protocol.h"

#include <QRegularExpression>

#include <cmath>

namespace tessel {
namespace {

// "[^\n]" stands for a "." that stops only at a line feed; Unicode properties make \d and \s
// match every decimal digit and white-space character.
QRegularExpression pattern(const char *text)
{
    return QRegularExpression(QString::fromLatin1(text),
                              QRegularExpression::UseUnicodePropertiesOption);
}

std::optional<QString> first_capture(const QRegularExpression &re, const QString &line)
{
    const QRegularExpressionMatch match = re.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

// A phrase to look for in a line and the text to tell for it; an empty text stands for the line's
// own words.
struct KnownProblem
{
    QLatin1String phrase;
    QLatin1String text;
};

constexpr KnownProblem known_problems[] = {
    {QLatin1String("has already been downloaded"), QLatin1String("has already been downloaded")},
    {QLatin1String("Connection refused"),
     QLatin1String("Is Proxy work fine? It seems refused Connection")},
    // The line itself names the file.
    {claim_refused_phrase, QLatin1String()},
    {claim_alike_phrase, QLatin1String()},
    {claim_outside_phrase, QLatin1String()},
};

} // namespace

LineRecord parse_line(const QString &line)
{
    // From "[download] 42.0% of 10.00MiB at 1.00MiB/s ETA 00:08" these take "download", "42.0%",
    // "10.00MiB", "1.00MiB/s" and "00:08". What a line lacks stays unset, which `merged` relies
    // on.
    static const QRegularExpression tag = pattern(R"(^\[([^\n]*?)\])");
    static const QRegularExpression percent = pattern(R"(([\d\.]+%) of)");
    static const QRegularExpression size = pattern(R"(of\s*([^\n]*?B))");
    static const QRegularExpression speed = pattern(R"(at ([^\n]*?B/s))");
    static const QRegularExpression eta = pattern(R"(ETA\s+([\d:]+))");

    LineRecord record;
    record.status = first_capture(tag, line).value_or(QString());
    record.percent = first_capture(percent, line);
    record.size = first_capture(size, line);
    record.speed = first_capture(speed, line);
    record.eta = first_capture(eta, line);

    if (line.startsWith(u"[wait] ")) {
        static const QRegularExpression next_look = pattern(R"(attempt: (\d+:\d\d:\d\d))");
        record.status = status::waiting_for_stream;
        // Set even when the line names no next attempt, so the record then has no time at all.
        record.eta = first_capture(next_look, line);
    } else if (is_live_line(line)) {
        record.status = status::live;
    } else if (line.startsWith(u"frame=")) {
        // ffmpeg's kB are KiB, as its newer releases write them.
        static const QRegularExpression recorded = pattern(R"(size=\s*(\d+)(?:kB|KiB))");
        // "size= 2048kB" becomes "2048KiB", a text `byte_count_of` can read.
        if (const std::optional<QString> kib = first_capture(recorded, line))
            record.size = *kib + QStringLiteral("KiB");
    }
    // Tested after the cases above, so an error replaces the status they set. Such a line is not
    // asked for a run's result, and its state stays `engine_error`.
    const QString lower = line.toLower();
    if (lower.contains(u"error")) {
        record.status = status::error_tag;
        if (lower.contains(u"download"))
            record.status = status::download_error_tag;
        record.state = TaskState::engine_error;
    } else if (const std::optional<RunResult> result = result_of_line(line)) {
        record.state = *result == RunResult::succeeded ? TaskState::succeeded : TaskState::failed;
    }
    return record;
}

bool is_live_line(const QString &line)
{
    return line.startsWith(u"[live] ");
}

LineRecord merged(const LineRecord &earlier, const LineRecord &later)
{
    // Status and state are the later line's even when empty; the other texts stay until a line
    // brings new ones, so 40% outlasts a line without a percentage.
    return {later.status,
            later.percent ? later.percent : earlier.percent,
            later.size ? later.size : earlier.size,
            later.speed ? later.speed : earlier.speed,
            later.eta ? later.eta : earlier.eta,
            later.state};
}

std::optional<ByteCount> byte_count_of(const QString &size)
{
    // Read by hand: the history is read on a thread of the standard library's, and on Windows
    // a QRegularExpression used there brings that thread down as it ends.
    QStringView text = QStringView(size).trimmed();
    const bool estimated = text.startsWith(u'~');
    if (estimated)
        text = text.mid(1).trimmed();
    const auto digits_from = [&text](qsizetype at) {
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
            ++at;
        return at;
    };
    // The text has to start with a digit, so "-" gives nothing.
    qsizetype end = digits_from(0);
    if (end == 0)
        return std::nullopt;
    if (end < text.size() && text[end] == u'.') {
        const qsizetype fraction = digits_from(end + 1);
        // A point needs a digit after it: "8.B" is refused.
        if (fraction == end + 1)
            return std::nullopt;
        end = fraction;
    }
    const double number = text.first(end).toDouble();
    // The text is trimmed: only the blanks between the number and its unit are left.
    QStringView unit = text.mid(end).trimmed();
    qsizetype power = 0;
    // K, M, G and T stand for powers 1 to 4 of 1024, with or without the "i": "8.00MiB" is 8 *
    // 1024 * 1024 = 8388608. A plain "B" keeps power 0.
    if (!unit.isEmpty() && QStringView(u"KMGT").contains(unit.front())) {
        power = QStringView(u"KMGT").indexOf(unit.front()) + 1;
        unit = unit.mid(1);
    }
    if (unit.startsWith(u'i'))
        unit = unit.mid(1);
    if (unit != u"B")
        return std::nullopt;
    return ByteCount{std::llround(number * std::pow(1024.0, double(power))), estimated};
}

std::optional<int> permille_of(const QString &percent)
{
    const QString number = percent.trimmed();
    if (!number.endsWith(u'%'))
        return std::nullopt;
    bool ok = false;
    const double value = number.chopped(1).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Held within 0 to 100 first, so the result is 0 to 1000. Adding 0.5 before the cut rounds it:
    // "42.37%" gives 423.7, then 424.
    return int(qBound(0.0, value, 100.0) * 10 + 0.5);
}

void parse_error(const QString &line, QStringList &errors)
{
    // Every phrase is tried, so one line can add several problems; a text already in `errors` is
    // not added again.
    for (const KnownProblem &problem : known_problems) {
        if (!line.contains(problem.phrase))
            continue;
        // Takes what follows the last "ERROR: ", or the whole line when it has none.
        const QString text =
            problem.text.isEmpty() ? line.section(QStringLiteral("ERROR: "), -1) : problem.text;
        if (!errors.contains(text))
            errors.append(text);
    }
}

} // namespace tessel
