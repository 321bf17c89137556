#include "worker_protocol.h"

#include "quoted.h"

#include <QUrl>

namespace tessel {

namespace {

nlohmann::ordered_json parsed(const QByteArray &bytes)
{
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
constexpr char busy_answer[] = "busy\n";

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
    return QByteArray::number(request.worker) + '\n' + QUrl::toPercentEncoding(request.path) + '\n';
}

bool holds_claim_request(const QByteArray &bytes)
{
    return bytes.count('\n') >= 2;
}

std::optional<ClaimRequest> decode_claim_request(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.size() < 3)
        return std::nullopt;
    bool is_number = false;
    const qint64 worker = lines[0].toLongLong(&is_number);
    const QString path = QUrl::fromPercentEncoding(lines[1]);
    if (!is_number || worker <= 0 || path.isEmpty())
        return std::nullopt;
    return ClaimRequest{worker, path};
}

QByteArray encode_claim_answer(ClaimAnswer answer)
{
    return answer == ClaimAnswer::granted ? granted_answer : busy_answer;
}

std::optional<ClaimAnswer> decode_claim_answer(const QByteArray &bytes)
{
    if (bytes == granted_answer)
        return ClaimAnswer::granted;
    if (bytes == busy_answer)
        return ClaimAnswer::busy;
    return std::nullopt;
}

QString claim_refused_line(const QString &path)
{
    return QStringLiteral("ERROR: %1 %2").arg(shown_path(path), claim_refused_phrase);
}

} // namespace tessel
