#pragma once

namespace tessel {

// Makes SIGTERM, SIGINT and SIGHUP close the window as its close button does, so downloads
// and conversions end with it. Call once the application object exists.
void quit_on_termination_signals();

// Whether a termination signal came: one that came before the event loop ran (while a
// start-up box was open, say) ends the program before the loop starts.
bool termination_requested();

// On the GUI thread: closes the windows, open boxes included, ends every event loop and
// marks the request.
void request_termination();

} // namespace tessel
