#include "update_spec.h"

namespace tessel {

QString engine_identifier()
{
    return {};
}

} // namespace tessel
