/*
 * Gives an empty identifier, so ToolUpdate::start skips the _update_spec fetch.
 */
#include "release_locks.h"

namespace tessel {

QString engine_identifier()
{
    return {};
}

} // namespace tessel
