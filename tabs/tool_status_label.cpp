#include "tool_status_label.h"

#include "child_process.h"
#include "tool_status.h"
#include "widgets.h"

#include <QTimer>

namespace tessel {

ToolStatusLabel::ToolStatusLabel(const QString &name, const QString &path, QWidget *parent)
    : QLabel(parent), name_(name)
{
    // The version is whatever the program printed.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(true);
    look_again(path);
}

void ToolStatusLabel::look_again(const QString &path)
{
    if (path.isEmpty()) {
        setText(tool_status(name_, path, {}));
        return;
    }
    setText(QStringLiteral("%1 (%2): reading its version...").arg(name_, path));
    unasked_path_ = path;
    // Asking starts the program, which costs what a first click on Download needs: a label out
    // of sight asks only after the window's first seconds, or once it is shown.
    QTimer::singleShot(isVisible() ? 0 : quiet_start_ms, this, [this] { ask_unasked(); });
}

void ToolStatusLabel::showEvent(QShowEvent *event)
{
    QLabel::showEvent(event);
    // Out of the show, so the label paints first.
    QTimer::singleShot(0, this, [this] { ask_unasked(); });
}

void ToolStatusLabel::ask_unasked()
{
    if (unasked_path_)
        ask(name_, *std::exchange(unasked_path_, std::nullopt));
}

ToolStatusLabel::~ToolStatusLabel() = default;

void ToolStatusLabel::ask(const QString &name, const QString &path)
{
    ChildProcess::Setup setup;
    setup.program = path;
    // ffmpeg and ffprobe have a dash less.
    setup.arguments = QStringList{name.startsWith(u"ff") ? QStringLiteral("-version")
                                                         : QStringLiteral("--version")};
    // The first line is all that is read, so a program that floods its output costs nothing;
    // one that never answers is stopped after ten seconds.
    constexpr qint64 enough = 4096;
    const auto answered = [this, name, path] {
        if (!asking_)
            return;
        if (!asking_->start_outcome()) {
            answer(tool_status(name, path, {}));
            return;
        }
        const QByteArray head = asking_->peek_output(enough);
        if (!head.contains('\n') && head.size() < enough && !asking_->has_ended())
            return;
        answer(tool_status(name, path, version_of(head)));
    };
    // A program asked before is let go, as in `answer`.
    if (asking_)
        answer(text());
    asking_ = std::make_unique<ChildProcess>();
    asking_->start_watched(setup, this, answered);
    QTimer::singleShot(10000, this, [this, name, path, asked = ++asked_] {
        if (asking_ && asked == asked_)
            answer(tool_status(name, path, {}));
    });
}

void ToolStatusLabel::answer(const QString &text)
{
    setText(text);
    // Let go once the child's own signal has been delivered, not while it is.
    QTimer::singleShot(0, this, [child = std::shared_ptr<ChildProcess>(std::move(asking_))] {});
}

} // namespace tessel
