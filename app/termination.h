#pragma once

namespace tessel {

// Makes SIGTERM, SIGINT and SIGHUP close the window as its close button does, so downloads
// and conversions end with it. Call once the application object exists.
void quit_on_termination_signals();

} // namespace tessel
