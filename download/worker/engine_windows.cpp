#include "engine.h"

namespace tessel {

// Windows sends no termination signals, and the engine's job ends it with the worker.
void end_on_termination(qint64) {}

void end_engine_on_termination() {}

} // namespace tessel
