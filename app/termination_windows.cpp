#include "termination.h"

#include <QCoreApplication>

#include <windows.h>

namespace tessel {
namespace {

BOOL WINAPI on_console_event(DWORD)
{
    // Runs on a thread of its own: only a queued call reaches the event loop safely.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &request_termination,
                              Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void quit_on_termination_signals()
{
    // Windows has no termination signals; Ctrl+C and Ctrl+Break on a console stand for them.
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

} // namespace tessel
