#pragma once

#include "child_process.h"

// The platform's half of ChildProcess; nothing else includes this.
namespace tessel::platform {

// Makes the child that `process` starts follow `setup`'s rules for ending with its parent.
void prepare_child(QProcess &process, const ChildProcess::Setup &setup);

// Asks the child `pid` (and its group when it leads one) to end, or kills it with `force`.
void end_child(qint64 pid, bool leads_group, bool force);

} // namespace tessel::platform
