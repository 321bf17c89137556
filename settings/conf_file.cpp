#include "conf_file.h"

#include "saved_file.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace tessel {
namespace {

// Deeper documents are refused rather than risk the stack when they are written back.
constexpr int max_depth = 1000;

#ifdef Q_OS_WIN
constexpr char line_end[] = "\r\n";
#else
constexpr char line_end[] = "\n";
#endif

Conf parse(const QByteArray &bytes)
{
    const auto limit_depth = [](int depth, Conf::parse_event_t event, Conf &) {
        if (depth >= max_depth && (event == Conf::parse_event_t::object_start ||
                                   event == Conf::parse_event_t::array_start))
            throw std::runtime_error("the settings file is nested too deeply");
        return true;
    };
    return Conf::parse(bytes.constBegin(), bytes.constEnd(), limit_depth);
}

} // namespace

Conf default_conf()
{
    return Conf{
        {keys::proxy, "socks5://127.0.0.1:10808"},
        {keys::saveto, ""},
        {keys::videourl, "https://www.youtube.com/watch?v=aqz-KE-bpKQ"},
    };
}

QString text_of(const Conf &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

QString text_in(const Conf &conf, const char *key)
{
    const auto it = conf.find(key);
    return it != conf.end() ? text_of(*it) : QString();
}

bool true_in(const Conf &conf, const char *key)
{
    const auto it = conf.find(key);
    return it != conf.end() && it->is_boolean() && it->get<bool>();
}

std::string one_line_json(const Conf &value)
{
    return value.dump(-1, ' ', false, Conf::error_handler_t::replace);
}

Outcome<Conf> read_conf(const QString &path)
{
    // Opening a FIFO would wait for a writer, and a device can be endless.
    if (!QFileInfo(path).isFile())
        return Failure{QStringLiteral("the settings file is not a regular file")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    const QByteArray bytes = file.read(max_conf_size + 1);
    if (file.error() != QFileDevice::NoError)
        return Failure{file.errorString()};
    if (bytes.size() > max_conf_size)
        return Failure{QStringLiteral("the settings file is larger than 16 MiB")};
    return parse_conf(bytes);
}

Outcome<Conf> parse_conf(const QByteArray &bytes)
{
    try {
        Conf conf = parse(bytes);
        if (!conf.is_object())
            return Failure{QStringLiteral("the settings file does not hold a JSON object")};
        return conf;
    } catch (const std::exception &e) {
        return Failure{QString::fromUtf8(e.what())};
    }
}

QByteArray format_conf(const Conf &conf)
{
    const std::string text = conf.dump(2, ' ', true, Conf::error_handler_t::replace);
    // Strings are escaped, so every raw line feed is a line break of the layout.
    return QByteArray::fromStdString(text).replace('\n', line_end);
}

Outcome<void> write_conf(const QString &path, const Conf &conf)
{
    // The file can hold a proxy password: its owner's only.
    return save_file(path, format_conf(conf));
}

} // namespace tessel
