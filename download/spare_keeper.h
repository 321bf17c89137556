#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QWidget;

namespace tessel {

class Downloads;

// Keeps one engine loaded for the next press of Download (see Downloads::keep_spare) in the
// folder `folder` names, while it names one and the settings allow it; none while the window
// is minimized, nor once `idle_ms` passed without a change, nor in the window's quiet start.
// Goes before the downloads.
class SpareKeeper final : public QObject
{
    Q_OBJECT

public:
    // `folder`: the folder the next press would save into, or empty text when a press would
    // start nothing.
    SpareKeeper(Downloads &downloads, std::function<QString()> folder, QWidget *window);

    // Looks again: the addresses, the folder or the settings changed; `anew`, the engine on
    // disk changed, so a spare that loaded the one before goes.
    void refresh(bool anew = false);

    static constexpr int idle_ms = 5 * 60 * 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Downloads &downloads_;
    const std::function<QString()> folder_;
    QWidget *const window_;
    QTimer idle_;
    QTimer quiet_start_;
};

} // namespace tessel
