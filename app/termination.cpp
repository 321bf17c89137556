#include "termination.h"

#include <QCoreApplication>
#include <QEvent>

namespace tessel {
namespace {

bool requested = false;

} // namespace

bool termination_requested()
{
    return requested;
}

void request_termination()
{
    requested = true;
    // What quit() does, but also before the main loop runs, when quit() does nothing: the
    // windows close, a start-up box's included, and every loop that runs ends.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
}

} // namespace tessel
