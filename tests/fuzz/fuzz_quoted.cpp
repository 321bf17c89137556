// The quoted form of paths in diagnostic lines: one line of printable text, between quotes,
// from which the text can be read back exactly.
#include "fuzz_input.h"
#include "quoted.h"

#include <optional>

namespace {

// Reads a quoted form back: the escapes that `quoted` writes, and nothing else.
std::optional<QString> unquoted(const QString &form)
{
    if (form.size() < 2 || form.front() != form.back() ||
        (form.front() != u'\'' && form.front() != u'"'))
        return std::nullopt;
    const QChar quote = form.front();
    QString text;
    for (qsizetype i = 1; i < form.size() - 1; ++i) {
        const QChar c = form[i];
        if (c == quote)
            return std::nullopt; // unescaped quote inside
        if (c != u'\\') {
            text += c;
            continue;
        }
        if (++i >= form.size() - 1)
            return std::nullopt;
        const QChar kind = form[i];
        const int digits = kind == u'x' ? 2 : kind == u'u' ? 4 : kind == u'U' ? 8 : 0;
        if (digits == 0) {
            const char16_t simple = kind == u't'   ? u'\t'
                                    : kind == u'n' ? u'\n'
                                    : kind == u'r' ? u'\r'
                                                   : kind.unicode();
            if (simple == kind.unicode() && kind != quote && kind != u'\\')
                return std::nullopt;
            text += QChar(simple);
            continue;
        }
        bool ok = false;
        const uint code = form.mid(i + 1, digits).toUInt(&ok, 16);
        if (!ok || i + digits >= form.size() - 1)
            return std::nullopt;
        if (code > 0xffff)
            text += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        else
            text += QChar(char16_t(code));
        i += digits;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = utf16_text(data, size);
    const QString form = tessel::quoted(text);
    for (const QChar c : form) {
        if (c.category() == QChar::Other_Control || c == u'\n' || c == u'\r')
            broken("the quoted form holds no control character");
    }
    if (unquoted(form) != text)
        broken("the quoted form reads back to the text");
    return 0;
}
