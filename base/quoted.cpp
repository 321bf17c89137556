/*
 * Puts text between quotes and writes characters that would not show as escapes. Both public
 * functions share one loop over whole code points. They differ in the quote they pick and in
 * whether quotes and backslashes inside gain a backslash.
 */
#include "quoted.h"

#include <QDir>

namespace tessel {
namespace {

bool is_printable(char32_t c)
{
    // The plain space is itself a Separator_Space, so it must pass before the switch; a no-break
    // space comes out as \xa0.
    if (c == U' ')
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Separator_Space:
        return false;
    default:
        return true;
    }
}

QString escaped(char32_t c)
{
    switch (c) {
    case U'\t':
        return QStringLiteral("\\t");
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    }
    if (c <= 0xff)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    if (c <= 0xffff)
        return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
}

// `text` between `quote`s; with `doubling`, a quote or backslash in it escaped by a backslash.
QString enclosed(const QString &text, QChar quote, bool doubling)
{
    QString out = quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate without its partner stays a single unit, which is_printable refuses, so it
        // is escaped.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        if (doubling && (c == quote.unicode() || c == U'\\'))
            out += QChar(u'\\') + QString(QChar(c));
        else if (is_printable(c))
            out += text.mid(i, pair ? 2 : 1);
        else
            out += escaped(c);
        i += pair ? 1 : 0;
    }
    return out + quote;
}

} // namespace

QString quoted(const QString &text)
{
    // Text holding both kinds of quote gets single quotes, its own single ones escaped.
    return enclosed(text, text.contains(u'\'') && !text.contains(u'"') ? u'"' : u'\'', true);
}

QString shown_path(const QString &path)
{
    // Without doubling, Windows separators stay single backslashes.
    return enclosed(QDir::toNativeSeparators(path), u'"', false);
}

} // namespace tessel
