#pragma once

#include <QByteArray>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QString>

namespace tessel {

// The version an outside program gives for "--version" (yt-dlp) or "-version" (ffmpeg and
// ffprobe): the text after "version" on its first line, else that whole line.
QString version_of(const QByteArray &output);

// One line about an outside program: its version and location, or how to get it when the
// program was not found (`path` empty).
QString tool_status(const QString &name, const QString &path, const QString &version);

// A label that shows `tool_status` for one program, filled in once the program has told its
// version; asking runs in the background, so the window does not wait for it.
class ToolStatusLabel final : public QLabel
{
    Q_OBJECT

public:
    ToolStatusLabel(const QString &name, const QString &path, QWidget *parent);
    ~ToolStatusLabel() override;

private:
    // The program asked for its version, while it runs.
    QPointer<QProcess> asking_;
};

} // namespace tessel
