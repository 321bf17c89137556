#pragma once

#include "child_process.h"

// The platform's half of ChildProcess; nothing else includes this.
namespace tessel::platform {

// Makes the child that `process` starts follow `setup`'s rules.
void prepare_child(QProcess &process, const ChildProcess::Setup &setup);

// Once the child `pid` runs: ties it to this process, and returns what ending it needs.
qintptr tie_child(qint64 pid);

// Asks the child (and its group when it leads one) to end, or kills it with `force`.
void end_child(qint64 pid, qintptr tie, bool leads_group, bool force);

// Lets go of the tie once the child has been reaped; whatever it left running ends.
void untie_child(qintptr tie);

} // namespace tessel::platform
