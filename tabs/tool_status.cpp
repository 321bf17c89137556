#include "tool_status.h"

#include <QTimer>

namespace tessel {

QString version_of(const QByteArray &output)
{
    static constexpr QLatin1StringView key(" version ");
    const QString first_line = QString::fromUtf8(output).section(u'\n', 0, 0).trimmed();
    const qsizetype at = first_line.indexOf(key);
    return at < 0 ? first_line : first_line.mid(at + key.size()).section(u' ', 0, 0);
}

QString tool_status(const QString &name, const QString &path, const QString &version)
{
    if (path.isEmpty())
        return QStringLiteral("%1: not found. Install the %1 package, or put %1 beside tessel.")
            .arg(name);
    return QStringLiteral("%1 %2 (%3)")
        .arg(name, version.isEmpty() ? QStringLiteral("of unknown version") : version, path);
}

ToolStatusLabel::ToolStatusLabel(const QString &name, const QString &path, QWidget *parent)
    : QLabel(parent)
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(true);
    if (path.isEmpty()) {
        setText(tool_status(name, path, {}));
        return;
    }
    setText(QStringLiteral("%1 (%2): reading its version...").arg(name, path));
    auto *asking = new QProcess(this);
    asking_ = asking;
    asking->setProcessChannelMode(QProcess::MergedChannels);
    asking->setStandardInputFile(QProcess::nullDevice());
    // The first line is all that is read, so a program that floods its output costs nothing.
    const auto show = [this, asking, name, path] {
        asking->disconnect(this);
        setText(tool_status(name, path, version_of(asking->read(4096))));
        if (asking->state() == QProcess::NotRunning) {
            asking->deleteLater();
            return;
        }
        connect(asking, &QProcess::finished, asking, &QObject::deleteLater);
        asking->kill();
    };
    connect(asking, &QProcess::readyRead, this, [asking, show] {
        if (asking->canReadLine() || asking->bytesAvailable() >= 4096)
            show();
    });
    connect(asking, &QProcess::finished, this, show);
    connect(asking, &QProcess::errorOccurred, this, [show](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            show();
    });
    // A program that never answers is left to end with the window.
    QTimer::singleShot(10000, asking, [asking] { asking->kill(); });
    const QString option =
        name == QStringLiteral("yt-dlp") ? QStringLiteral("--version") : QStringLiteral("-version");
    // Started once the event loop runs, after the window is on screen.
    QTimer::singleShot(0, asking, [asking, path, option] { asking->start(path, {option}); });
}

ToolStatusLabel::~ToolStatusLabel()
{
    // The process goes with the label's children, after the label has stopped being one: it
    // must not report to it then.
    if (asking_)
        asking_->disconnect(this);
}

} // namespace tessel
