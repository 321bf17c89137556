/*
 * Tells Downloads which folder to keep a spare engine for, or passes empty values to keep none.
 * Calls of refresh(), window state changes and the end of the quiet start all lead to the same
 * decision, while the idle timer drops the spare directly.
 */
#include "spare_keeper.h"

#include "downloads.h"
#include "settings.h"
#include "widgets.h"

#include <QEvent>
#include <QWidget>

namespace tessel {

SpareKeeper::SpareKeeper(Downloads &downloads, std::function<QString()> folder, QWidget *window)
    : downloads_(downloads), folder_(std::move(folder)), window_(window)
{
    idle_.setSingleShot(true);
    idle_.setInterval(idle_ms);
    connect(&idle_, &QTimer::timeout, this, [this] { downloads_.keep_spare({}, {}); });
    quiet_start_.setSingleShot(true);
    connect(&quiet_start_, &QTimer::timeout, this, [this] { refresh(); });
    quiet_start_.start(quiet_start_ms);
    window->installEventFilter(this);
}

void SpareKeeper::refresh(bool anew)
{
    // This comes before the quiet start test, so an outdated spare goes even then.
    if (anew)
        downloads_.keep_spare({}, {});
    // The quiet start's end looks.
    if (quiet_start_.isActive())
        return;
    const QString folder =
        settings::keep_engine_ready() && !window_->isMinimized() ? folder_() : QString();
    downloads_.keep_spare(folder, settings::engine());
    // Starting a running timer begins its interval again, so each refresh that names a folder
    // gives the spare another five minutes.
    if (folder.isEmpty())
        idle_.stop();
    else
        idle_.start();
}

bool SpareKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window_ && event->type() == QEvent::WindowStateChange)
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace tessel
