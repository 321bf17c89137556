#pragma once

namespace tessel {

// Tells the libraries what this platform needs of them before any of them runs: call first
// in main, which serves the window and the download worker alike.
void prepare_runtime();

} // namespace tessel
