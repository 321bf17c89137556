#include "termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tessel {
namespace {

// The handler's end and the event loop's end of a socket pair.
int signal_ends[2] = {-1, -1};

void on_signal(int)
{
    // All a handler may do: wake the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signal_ends[0], &byte, 1);
}

} // namespace

void quit_on_termination_signals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_ends) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(signal_ends[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        while (::read(signal_ends[1], &byte, 1) > 0) {
        }
        request_termination();
    });
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace tessel
