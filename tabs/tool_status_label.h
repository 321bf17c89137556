#pragma once

#include <QLabel>
#include <QString>

#include <memory>
#include <optional>

namespace tessel {

class ChildProcess;

// A label that shows `tool_status` for one program, filled in once the program has told its
// version; asking runs in the background, so the window does not wait for it, and waits for
// the label to show or for `quiet_start_ms` to pass.
class ToolStatusLabel final : public QLabel
{
    Q_OBJECT

public:
    ToolStatusLabel(const QString &name, const QString &path, QWidget *parent);
    ~ToolStatusLabel() override;

    // Shows the program at `path` instead, once it has told its version.
    void look_again(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ask_unasked();
    void ask(const QString &name, const QString &path);

    const QString name_;
    // Shows `text` and ends the asking.
    void answer(const QString &text);

    // The program to ask once the label shows or the quiet start has passed.
    std::optional<QString> unasked_path_;
    // The program asked for its version, until it has answered.
    std::unique_ptr<ChildProcess> asking_;
    // How many times a program was asked, so a late time limit ends only its own asking.
    quint64 asked_ = 0;
};

} // namespace tessel
