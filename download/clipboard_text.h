#pragma once

#include <QString>

#include <optional>

namespace tessel {

// Whether the clipboard is read aside, off the GUI thread: on X11 and Windows, where the
// program that holds it may never answer, and Qt's own read would hold the window for seconds.
bool reads_clipboard_aside();

// The clipboard's text, read on the calling thread, for at most `wait_ms`; empty text when it
// holds none, nothing when its owner did not answer or it could not be asked.
std::optional<QString> clipboard_text(int wait_ms);

} // namespace tessel
