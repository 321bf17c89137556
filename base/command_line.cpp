#include "command_line.h"

namespace tessel {

QString windows_command_line(const QStringList &arguments)
{
    QString line;
    for (const QString &argument : arguments) {
        if (!line.isEmpty())
            line += u' ';
        const bool quote =
            argument.isEmpty() || argument.contains(u' ') || argument.contains(u'\t');
        if (quote)
            line += u'"';
        qsizetype backslashes = 0;
        for (const QChar c : argument) {
            if (c == u'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote escaped.
            line += QString(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
            line += c;
            backslashes = 0;
        }
        // Backslashes before the closing quote are doubled so they do not escape it.
        line += QString(quote ? backslashes * 2 : backslashes, u'\\');
        if (quote)
            line += u'"';
    }
    return line;
}

} // namespace tessel
