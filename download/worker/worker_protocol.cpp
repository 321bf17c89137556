#include "worker_protocol.h"

#include <stdexcept>

namespace tessel {

QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts)
{
    return QByteArray::fromStdString(one_line_json({{"url", url.toStdString()}, {"opts", opts}}));
}

WorkerArguments decode_worker_arguments(const QByteArray &bytes)
{
    const auto document = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    if (!document.is_object() || !document.value("url", nlohmann::ordered_json()).is_string() ||
        !document.value("opts", nlohmann::ordered_json()).is_object())
        throw std::runtime_error("the worker's arguments are incomplete");
    return {QString::fromStdString(document["url"].get<std::string>()), document["opts"]};
}

} // namespace tessel
