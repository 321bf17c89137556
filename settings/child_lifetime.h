#pragma once

#include <QtGlobal>

class QProcess;

namespace tessel {

// Makes `child`, once started, die with the thread that starts it, however this process ends.
void end_with_parent(QProcess &child);

// Asks the process `pid` to end, or with `force` kills it outright.
void end_process(qint64 pid, bool force);

// Kills this process's process group outright, this process included.
[[noreturn]] void end_own_process_group();

} // namespace tessel
