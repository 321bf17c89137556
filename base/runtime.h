#pragma once

#include <QString>

namespace tessel {

// Tells the libraries what this platform needs of them before any of them runs: call first
// in main, which serves the window and the download worker alike.
void prepare_runtime();

// The path of this process's executable, known before Qt's application object is.
QString running_program();

} // namespace tessel
