#pragma once

#include "child_process.h"

// The platform's half of ChildProcess; nothing else includes this.
namespace tessel::platform {

// The pipe a child started `writes_apart` writes its output into instead of the process's.
struct WritesPipe
{
    int read = -1;
    int write = -1;
};

// Makes the child that `process` starts follow `setup`'s rules; the pipe it writes into when
// `setup.writes_apart` and this system keeps writes apart, else none.
WritesPipe prepare_child(QProcess &process, const ChildProcess::Setup &setup);

// Closes a pipe's end.
void close_end(int fd);

// Calls `part` with each part of the writes that arrive at `fd`, saying whether it begins a
// write and whether it ends one, until its writers have all closed it, or `running` turns
// false and nothing more is there.
void read_writes(int fd, const std::function<bool()> &running, const ChildProcess::WritePart &part);

// Once the child `pid` runs: ties it to this process, and returns what ending it needs.
qintptr tie_child(qint64 pid);

// Asks the child (and its group when it leads one) to end, or kills it with `force`.
void end_child(qint64 pid, qintptr tie, bool leads_group, bool force);

// Asks the child alone to finish what it does (see ChildProcess::ask_to_finish).
bool ask_child_to_finish(qint64 pid);

// Lets go of the tie once the child has been reaped; whatever it left running ends.
void untie_child(qintptr tie);

} // namespace tessel::platform
