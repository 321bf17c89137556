#include "output_view.h"

#include "child_process.h"
#include "console.h"
#include "gui_thread.h"
#include "line_cutter.h"
#include "quoted.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <deque>
#include <mutex>
#include <vector>

namespace tessel {

TextRedirector::TextRedirector(QPlainTextEdit *widget, QString tag)
    : widget_(widget), tag_(std::move(tag))
{
    if (widget_)
        widget_->setReadOnly(true);
}

void TextRedirector::write(const QString &text) const
{
    write_all({text});
}

void TextRedirector::write_all(const QStringList &texts) const
{
    if (!widget_ || texts.isEmpty())
        return;
    QString lines;
    for (const QString &text : texts)
        lines += text.trimmed() + u'\n';
    QTextCharFormat format;
    format.setProperty(QTextFormat::UserProperty, tag_);
    // A cursor of its own, so the user's selection survives; the view follows new text only
    // while it shows the end.
    QScrollBar *scroll = widget_->verticalScrollBar();
    const bool following = scroll->value() == scroll->maximum();
    QTextCursor cursor(widget_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(lines, format);
    if (following)
        scroll->setValue(scroll->maximum());
}

namespace {

// What the widget's thread writes in one turn of its event loop, so a flood never holds it long.
constexpr qsizetype slice_characters = 64 * 1024;
constexpr int slice_writes = 2000;

// Removes the oldest lines until `output` holds no more than `limit` characters.
void keep_last_characters(QPlainTextEdit *output, qsizetype limit)
{
    QTextDocument *document = output->document();
    const qsizetype excess = document->characterCount() - limit;
    if (excess <= 0)
        return;
    QTextBlock first_kept = document->findBlock(int(excess));
    if (first_kept.position() < excess)
        first_kept = first_kept.next();
    QTextCursor cursor(document);
    if (first_kept.isValid())
        cursor.setPosition(first_kept.position(), QTextCursor::KeepAnchor);
    else
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace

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
        const std::lock_guard lock(mutex);
        writes.emplace_back(stream, text);
        ++added;
        characters += text.size();
        // The widget keeps no more than this; older writes would scroll away unseen.
        while (writes.size() > kept_lines || characters > kept_characters) {
            characters -= writes.front().second.size();
            writes.pop_front();
        }
        post_drain();
    }

    // Runs `step` on the widget's thread once every write made before is in the widget.
    void after_writes(std::function<void()> step)
    {
        const std::lock_guard lock(mutex);
        steps.emplace_back(added, std::move(step));
        post_drain();
    }

    // Asks the widget's thread for a drain, unless one is asked for already. Call locked.
    // Writes made on the widget's thread wait for it too: a press that prints thousands of
    // lines then costs a few edits, not one layout a line.
    void post_drain()
    {
        if (drain_posted)
            return;
        // Without the widget, its steps still run on the GUI thread.
        QObject *context = output ? static_cast<QObject *>(output) : QCoreApplication::instance();
        if (!context)
            return;
        drain_posted = true;
        QMetaObject::invokeMethod(
            context,
            [self = shared_from_this()] {
                {
                    const std::lock_guard lock(self->mutex);
                    self->drain_posted = false;
                }
                self->drain();
            },
            Qt::QueuedConnection);
    }

    // On the widget's thread: carries out the oldest waiting writes, in order, and leaves the
    // rest for the next turn of the event loop.
    void drain()
    {
        std::vector<std::pair<Stream, QString>> taken;
        std::vector<std::function<void()>> due;
        {
            const std::lock_guard lock(mutex);
            qsizetype taken_characters = 0;
            while (!writes.empty() && taken.size() < slice_writes &&
                   taken_characters < slice_characters) {
                taken_characters += writes.front().second.size();
                taken.push_back(std::move(writes.front()));
                writes.pop_front();
            }
            characters -= taken_characters;
            // Writes dropped unseen count as written.
            const quint64 written = added - writes.size();
            while (!steps.empty() && steps.front().first <= written) {
                due.push_back(std::move(steps.front().second));
                steps.pop_front();
            }
            if (!writes.empty() || !steps.empty())
                post_drain();
        }
        // Consecutive writes to one stream go in as one edit.
        for (auto run = taken.begin(); run != taken.end();) {
            QStringList texts;
            const Stream stream = run->first;
            for (; run != taken.end() && run->first == stream; ++run)
                texts << run->second;
            (stream == Stream::out ? out : err).write_all(texts);
        }
        if (output && !taken.empty())
            keep_last_characters(output, kept_characters);
        for (const auto &step : due)
            step();
    }

    std::mutex mutex;
    std::deque<std::pair<Stream, QString>> writes;
    // Writes ever added, and steps waiting for the writes added before them.
    quint64 added = 0;
    std::deque<std::pair<quint64, std::function<void()>>> steps;
    qsizetype characters = 0;
    bool drain_posted = false;
    QPointer<QPlainTextEdit> output;
    TextRedirector out;
    TextRedirector err;
};

namespace {

// The console that `run_cmd` orders its last step behind.
std::mutex live_console_mutex;
std::weak_ptr<ConsoleRedirection::Pending> live_console;

} // namespace

ConsoleRedirection::ConsoleRedirection(QPlainTextEdit *output)
    : pending_(std::make_shared<Pending>(output))
{
    {
        const std::lock_guard lock(live_console_mutex);
        live_console = pending_;
    }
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
    {
        const std::lock_guard lock(live_console_mutex);
        live_console.reset();
    }
    set_stream_writer(Stream::out, {});
    set_stream_writer(Stream::err, {});
}

void ConsoleRedirection::clear()
{
    {
        const std::lock_guard lock(pending_->mutex);
        pending_->writes.clear();
        pending_->characters = 0;
    }
    if (QPlainTextEdit *output = pending_->output)
        output->clear();
}

void run_cmd(const GuiThread &gui, QPushButton *button, const QStringList &cmd,
             const std::function<void(const QString &line)> &on_line,
             const std::function<void(const Outcome<void> &ran)> &on_end,
             const std::function<void(const ChildProcess *child)> &on_started)
{
    // Watched from the GUI thread, where the button may go away.
    QPointer<QPushButton> guarded;
    gui.run([&guarded, button] {
        guarded = button;
        button->setEnabled(false);
    });

    ChildProcess::Setup setup;
    setup.program = cmd.value(0);
    setup.arguments = cmd.mid(1);
    ChildProcess child;
    Outcome<void> ran = child.start(setup);
    if (!ran) {
        print_line(QStringLiteral("cannot start %1: %2").arg(quoted(cmd.value(0)), ran.reason()));
    } else {
        if (on_started)
            on_started(&child);
        LineCutter cutter;
        const auto print_piece = [&on_line](QByteArrayView piece) {
            const QString line = QString::fromUtf8(piece).trimmed();
            if (line.isEmpty())
                return;
            print_line(line);
            if (on_line)
                on_line(line);
        };
        // Bytes after the last line end are never shown.
        child.read_lines_to_end(cutter, print_piece);
        ran = child.end_outcome();
        if (on_started)
            on_started(nullptr);
    }
    print_line(QStringLiteral("done!"));
    // The button comes back once "done!" shows, however much output is still on its way.
    std::shared_ptr<ConsoleRedirection::Pending> console;
    {
        const std::lock_guard lock(live_console_mutex);
        console = live_console.lock();
    }
    auto last_step = [button = guarded, on_end, ran] {
        if (on_end)
            on_end(ran);
        if (button)
            button->setEnabled(true);
    };
    if (console)
        console->after_writes(std::move(last_step));
    else
        gui.run(last_step);
}

} // namespace tessel
