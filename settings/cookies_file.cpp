#include "cookies_file.h"

#include "cookies_file_platform.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

// Shorter values (a language, "1", "yes") are no secret, and hiding them would garble the
// engine's progress lines where the same word stands.
constexpr qsizetype shortest_secret = 8;

bool is_digits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

QString cookie_copy_name(qint64 worker)
{
    return u"tessel-cookies-%1-XXXXXX.txt"_s.arg(worker);
}

void remove_cookie_copies_of(qint64 worker)
{
    platform::remove_temporary_files(u"tessel-cookies-%1-*.txt"_s.arg(worker));
}

void remove_cookie_copies_left()
{
    // Those of earlier versions too, which named no worker.
    platform::remove_temporary_files(u"tessel-cookies-*.txt"_s);
}

EngineCookies engine_cookies(QByteArrayView file)
{
    EngineCookies cookies;
    QList<QByteArray> lines = QByteArray::fromRawData(file.data(), file.size()).split('\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    int number = 0;
    for (QByteArrayView line : std::as_const(lines)) {
        ++number;
        if (line.endsWith('\r'))
            line.chop(1);
        QByteArrayView entry = line;
        if (entry.startsWith("#HttpOnly_"))
            entry = entry.sliced(10);
        if (entry.trimmed().isEmpty() || entry.startsWith('#')) {
            cookies.text += line + '\n';
            continue;
        }
        const QList<QByteArray> fields = entry.toByteArray().split('\t');
        if (fields.size() != 7 || !is_digits(fields[4])) {
            cookies.left_out << number;
            continue;
        }
        cookies.text += line + '\n';
        ++cookies.count;
        if (const QString value = QString::fromUtf8(fields[6]); value.size() >= shortest_secret)
            cookies.secrets << value;
    }
    // The longest first, so no secret is left half shown by a shorter one inside it.
    std::stable_sort(cookies.secrets.begin(), cookies.secrets.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return cookies;
}

} // namespace tessel
