// Command lines for Windows programs: the C runtime's rules split the line back into exactly
// the arguments it was made of.
#include "command_line.h"
#include "fuzz_input.h"

#include <QStringList>

namespace {

// How the Microsoft C runtime (2008 and later) splits the arguments after the program name.
QStringList split_like_windows(const QString &line)
{
    QStringList arguments;
    qsizetype i = 0;
    const auto blank = [&](qsizetype at) { return line[at] == u' ' || line[at] == u'\t'; };
    for (;;) {
        while (i < line.size() && blank(i))
            ++i;
        if (i >= line.size())
            return arguments;
        QString argument;
        bool in_quotes = false;
        while (i < line.size() && (in_quotes || !blank(i))) {
            if (line[i] == u'\\') {
                qsizetype backslashes = 0;
                while (i < line.size() && line[i] == u'\\')
                    ++backslashes, ++i;
                if (i < line.size() && line[i] == u'"') {
                    argument += QString(backslashes / 2, u'\\');
                    if (backslashes % 2 == 1) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument += QString(backslashes, u'\\');
                }
            } else if (line[i] == u'"') {
                if (in_quotes && i + 1 < line.size() && line[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                } else {
                    in_quotes = !in_quotes;
                    ++i;
                }
            } else {
                argument += line[i++];
            }
        }
        arguments << argument;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Arguments are separated by NUL, which no Windows argument can hold.
    const QString text = utf16_text(data, size);
    const QStringList arguments = text.isEmpty() ? QStringList() : text.split(QChar(0));
    if (split_like_windows(tessel::windows_command_line(arguments)) != arguments)
        broken("the command line splits back into its arguments");
    return 0;
}
