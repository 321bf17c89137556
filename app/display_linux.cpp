#include "display.h"

#include <QtGlobal>

#include <cstring>

namespace tessel {

bool display_at_hand(int argc, char *argv[])
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Qt takes the argument over the variable, with one dash or two.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            chosen = QString::fromLocal8Bit(argv[i + 1]);
    }
    return platform_can_show(chosen, !qEnvironmentVariableIsEmpty("DISPLAY"),
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

} // namespace tessel
