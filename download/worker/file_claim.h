#pragma once

#include <QString>

namespace tessel {

// The engine's configuration line that claims each file for the worker `worker` before it is
// written, or empty text when no window listens for claims.
QString file_claim_option(const QString &program, qint64 worker);

bool is_file_claim(int argc, char *argv[]);

// The whole of a claim, `program --claim-file <worker> <path>`: 0 when the file is this
// worker's to write; else a line naming the file on standard error, and the engine that asked
// is killed with its process group, this claim included, before it writes anything.
int file_claim_main(int argc, char *argv[]);

} // namespace tessel
