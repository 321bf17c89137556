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

LineRecord merged(const LineRecord &earlier, const LineRecord &later)
{
    return {later.status,
            later.percent ? later.percent : earlier.percent,
            later.size ? later.size : earlier.size,
            later.speed ? later.speed : earlier.speed,
            later.eta ? later.eta : earlier.eta,
            later.state};
}

std::optional<ByteCount> byte_count_of(const QString &size)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^(~)?\s*(\d+(?:\.\d+)?)\s*([KMGT]?)i?B$)"));
    const QRegularExpressionMatch match = form.match(size.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const qsizetype power =
        match.captured(3).isEmpty() ? 0 : QStringLiteral("KMGT").indexOf(match.captured(3)) + 1;
    return ByteCount{std::llround(match.captured(2).toDouble() * std::pow(1024.0, double(power))),
                     match.hasCaptured(1)};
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
    return int(qBound(0.0, value, 100.0) * 10 + 0.5);
}

void parse_error(const QString &line, QStringList &errors)
{
    for (const KnownProblem &problem : known_problems) {
        if (!line.contains(problem.phrase))
            continue;
        const QString text =
            problem.text.isEmpty() ? line.section(QStringLiteral("ERROR: "), -1) : problem.text;
        if (!errors.contains(text))
            errors.append(text);
    }
}

} // namespace tessel
