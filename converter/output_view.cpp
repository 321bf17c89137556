#include "output_view.h"

#include "console.h"
#include "gui_thread.h"
#include "line_cutter.h"
#include "quoted.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QThread>

#include <deque>
#include <mutex>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace tessel {

TextRedirector::TextRedirector(QPlainTextEdit *widget, QString tag)
    : widget_(widget), tag_(std::move(tag))
{
}

void TextRedirector::write(const QString &text) const
{
    if (!widget_)
        return;
    widget_->setReadOnly(false);
    QTextCharFormat format;
    format.setProperty(QTextFormat::UserProperty, tag_);
    QTextCursor cursor = widget_->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text.trimmed() + u'\n', format);
    widget_->setTextCursor(cursor);
    widget_->ensureCursorVisible();
    widget_->setReadOnly(true);
}

// Writes on their way to the widget's thread, oldest first. They are queued, not handed over
// and waited for: a writer runs under the console lock, which the GUI thread may be waiting for.
struct ConsoleRedirection::Pending : std::enable_shared_from_this<Pending>
{
    explicit Pending(QPlainTextEdit *output)
        : output(output), out(output, QStringLiteral("stdout")),
          err(output, QStringLiteral("stderr"))
    {
    }

    void add(Stream stream, const QString &text)
    {
        std::unique_lock lock(mutex);
        // The widget keeps no more lines than this; older writes would scroll away unseen.
        if (writes.size() >= kept_lines)
            writes.pop_front();
        writes.emplace_back(stream, text);
        if (output && output->thread() == QThread::currentThread()) {
            lock.unlock();
            drain();
        } else if (!drain_posted && output) {
            drain_posted = true;
            QMetaObject::invokeMethod(
                output, [self = shared_from_this()] { self->drain(); }, Qt::QueuedConnection);
        }
    }

    // On the widget's thread: carries out every waiting write, in order.
    void drain()
    {
        std::deque<std::pair<Stream, QString>> taken;
        {
            const std::lock_guard lock(mutex);
            taken.swap(writes);
            drain_posted = false;
        }
        for (const auto &[stream, text] : taken)
            (stream == Stream::out ? out : err).write(text);
    }

    std::mutex mutex;
    std::deque<std::pair<Stream, QString>> writes;
    bool drain_posted = false;
    QPointer<QPlainTextEdit> output;
    TextRedirector out;
    TextRedirector err;
};

ConsoleRedirection::ConsoleRedirection(QPlainTextEdit *output)
    : pending_(std::make_shared<Pending>(output))
{
    output->setMaximumBlockCount(kept_lines);
    set_stream_writer(Stream::out, [pending = pending_](const QString &text) {
        pending->add(Stream::out, text);
    });
    set_stream_writer(Stream::err, [pending = pending_](const QString &text) {
        pending->add(Stream::err, text);
    });
}

ConsoleRedirection::~ConsoleRedirection()
{
    set_stream_writer(Stream::out, {});
    set_stream_writer(Stream::err, {});
}

void ConsoleRedirection::clear()
{
    pending_->drain();
    if (QPlainTextEdit *output = pending_->output) {
        output->setReadOnly(false);
        output->clear();
        output->setReadOnly(true);
    }
}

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

void run_cmd(QPushButton *button, const QStringList &cmd)
{
    const GuiThread gui(button);
    const auto set_enabled = [&gui, button](bool enabled) {
        gui.run([button, enabled] { button->setEnabled(enabled); });
    };
    set_enabled(false);

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    // A child reading the terminal could stop or steal its input.
    child.setStandardInputFile(QProcess::nullDevice());
    child.setProgram(cmd.value(0));
#ifdef Q_OS_WIN
    child.setNativeArguments(windows_command_line(cmd.mid(1)));
    child.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments *arguments) { arguments->flags |= CREATE_NO_WINDOW; });
#else
    child.setArguments(cmd.mid(1));
#endif
    child.start();
    if (!child.waitForStarted(-1)) {
        print_line(
            QStringLiteral("cannot start %1: %2").arg(quoted(cmd.value(0)), child.errorString()));
    } else {
        LineCutter cutter;
        const auto print_piece = [](QByteArrayView piece) {
            const QString line = QString::fromUtf8(piece).trimmed();
            if (!line.isEmpty())
                print_line(line);
        };
        // Bytes after the last line end are never shown.
        read_to_end(child, cutter, print_piece);
    }
    print_line(QStringLiteral("done!"));
    set_enabled(true);
}

} // namespace tessel
