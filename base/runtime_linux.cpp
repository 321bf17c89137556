#include "runtime.h"

namespace tessel {

void prepare_runtime()
{
    // The libraries' defaults serve here.
}

} // namespace tessel
