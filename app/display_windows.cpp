#include "display.h"

namespace tessel {

// A Windows program always starts on a desktop.
bool display_at_hand(int, char *[])
{
    return true;
}

} // namespace tessel
