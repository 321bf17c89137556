/*
 * Quotes a text as one word for a POSIX shell or for cmd.exe, and tells by its version whether an
 * engine does the latter safely.
 */
#include "engine_shell.h"

#include "engine_version.h"

namespace tessel {

QString shell_quoted(const QString &text)
{
    QString inner = text;
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    inner.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + inner + u'\'';
}

QString cmd_quoted(const QString &text)
{
    QString quoted = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (const QChar c : text) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Held back until the next character is known: a\b keeps its one backslash, a\"b gets two.
        quoted += QString(c == u'"' ? 2 * backslashes : backslashes, u'\\');
        backslashes = 0;
        if (c == u'"')
            quoted += QStringLiteral("\"\"");
        else if (c == u'%')
            quoted += QStringLiteral("%%cd:~,%");
        else
            quoted += c;
    }
    return quoted + QString(2 * backslashes, u'\\') + u'"';
}

bool quotes_commands_safely(const QString &version)
{
    return engine_is_at_least(version, first_safe_windows_engine);
}

} // namespace tessel
