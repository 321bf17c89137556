/*
 * Turns the messages between the window, its workers and their engines into bytes or text lines
 * and back. Worker arguments and spare requests travel as JSON, and claims as plain lines. Each
 * encoder ends its message with a newline, which the claim decoders use to tell a whole message
 * from a partial one. Decoders report malformed input through their return value, and no state is
 * kept between calls.
 */
#include "worker_protocol.h"

#include "quoted.h"

#include <QUrl>

namespace tessel {

namespace {

nlohmann::ordered_json parsed(const QByteArray &bytes)
{
    // With exceptions off, bad JSON comes back as a discarded value, which callers must rule out
    // before reading it.
    return nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

constexpr char spare_folder_key[] = "ready_in";

} // namespace

QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts)
{
    return QByteArray::fromStdString(one_line_json({{"url", url.toStdString()}, {"opts", opts}})) +
           '\n';
}

Outcome<WorkerArguments> decode_worker_arguments(const QByteArray &bytes)
{
    const auto document = parsed(bytes);
    if (document.is_discarded())
        return Failure{QStringLiteral("the worker's arguments are no JSON")};
    // The object test comes first because value() throws on any other JSON type. The null default
    // makes a missing key fail the same type test as a wrong one.
    if (!document.is_object() || !document.value("url", nlohmann::ordered_json()).is_string() ||
        !document.value("opts", nlohmann::ordered_json()).is_object())
        return Failure{QStringLiteral("the worker's arguments are incomplete")};
    return WorkerArguments{QString::fromStdString(document["url"].get<std::string>()),
                           document["opts"]};
}

QByteArray encode_spare_request(const QString &folder)
{
    return QByteArray::fromStdString(one_line_json({{spare_folder_key, folder.toStdString()}})) +
           '\n';
}

std::optional<QString> decode_spare_request(const QByteArray &bytes)
{
    const auto document = parsed(bytes);
    // A discarded parse is no object either, so it ends here too. The size test keeps out worker
    // arguments, which have two keys.
    if (!document.is_object() || document.size() != 1 ||
        !document.value(spare_folder_key, nlohmann::ordered_json()).is_string())
        return std::nullopt;
    return QString::fromStdString(document[spare_folder_key].get<std::string>());
}

namespace {

// The texts users have always seen at a run's end.
constexpr QLatin1String succeeded_line("[Succeed] download successfully!");
constexpr QLatin1String failed_line("[Failed] Something wrong happend while downloading!");

constexpr char granted_answer[] = "ok\n";

} // namespace

QString result_line(RunResult result)
{
    return result == RunResult::succeeded ? succeeded_line : failed_line;
}

std::optional<RunResult> result_of_line(const QString &line)
{
    if (line == succeeded_line)
        return RunResult::succeeded;
    if (line == failed_line)
        return RunResult::failed;
    return std::nullopt;
}

QByteArray encode_claim_request(const ClaimRequest &request)
{
    // Percent-encoding turns a newline inside a name into %0A, so it cannot end the line early.
    return QByteArray::number(request.worker) + '\n' + QUrl::toPercentEncoding(request.path) +
           '\n' + QUrl::toPercentEncoding(request.folder) + '\n';
}

bool holds_claim_request(const QByteArray &bytes)
{
    return bytes.count('\n') >= 3;
}

std::optional<ClaimRequest> decode_claim_request(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    // Three ended lines split into at least four pieces: "7\n%2Fa\n%2Fb\n" gives 7, %2Fa, %2Fb and
    // an empty rest.
    if (lines.size() < 4)
        return std::nullopt;
    bool is_number = false;
    const qint64 worker = lines[0].toLongLong(&is_number);
    const QString path = QUrl::fromPercentEncoding(lines[1]);
    const QString folder = QUrl::fromPercentEncoding(lines[2]);
    if (!is_number || worker <= 0 || path.isEmpty() || folder.isEmpty())
        return std::nullopt;
    return ClaimRequest{worker, path, folder};
}

QByteArray encode_claim_answer(const QString &refusal)
{
    return refusal.isEmpty() ? QByteArray(granted_answer) : refusal.toUtf8() + '\n';
}

std::optional<QString> decode_claim_answer(const QByteArray &bytes)
{
    if (bytes == granted_answer)
        return QString();
    // The first newline must be the last byte, so an answer cut short or followed by more text is
    // rejected.
    if (!bytes.startsWith("ERROR: ") || bytes.indexOf('\n') != bytes.size() - 1)
        return std::nullopt;
    return QString::fromUtf8(bytes.chopped(1));
}

QString claim_refused_line(const QString &path, ClaimAnswer answer)
{
    if (answer == ClaimAnswer::alike)
        return QStringLiteral("ERROR: %1 was written already: %2; give each its own name "
                              "under \"File names\" on the Setting tab")
            .arg(shown_path(path), claim_alike_phrase);
    // Both values go in with one arg() call, so a "%2" within the path is not replaced.
    return QStringLiteral("ERROR: %1 %2").arg(shown_path(path), claim_refused_phrase);
}

bool is_claim_refusal(const QString &line)
{
    return line.startsWith(u"ERROR: ") &&
           (line.contains(claim_refused_phrase) || line.contains(claim_alike_phrase) ||
            line.contains(claim_outside_phrase));
}

QString claim_outside_line(const QString &path, const QString &folder)
{
    return QStringLiteral("ERROR: %1 %2 %3: change \"File names\" on the Setting tab")
        .arg(shown_path(path), claim_outside_phrase, shown_path(folder));
}

} // namespace tessel
