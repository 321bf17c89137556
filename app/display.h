#pragma once

#include <QString>

namespace tessel {

// Whether Qt can open a window with the platforms chosen (`QT_QPA_PLATFORM` or `-platform`,
// a ";" list with ":" options; empty for Qt's own choice of X or Wayland), given whether an X
// and a Wayland server are named. Platforms that need no server (offscreen, say) always can.
bool platform_can_show(const QString &chosen, bool x_named, bool wayland_named);

// The same for this process, from its arguments and environment; checked before anything of
// the window is made, since Qt without a display ends the process with an abort.
bool display_at_hand(int argc, char *argv[]);

} // namespace tessel
