#pragma once

#include "engine_options.h"

#include <QString>

namespace tessel {

class Engine;
class MessagePipe;

// Whether this process was started as a download worker; also true for the file claim that
// a worker's engine runs (see file_claim.h).
bool is_download_worker(int argc, char *argv[]);

// The whole of a worker process, or of a file claim: loads the settings like every process of the
// program, reads its arguments, runs `_download` and reports any failure through its standard
// error. Returns the exit status.
int download_worker_main(int argc, char *argv[]);

// The worker body: both standard streams feed the pipe while `engine`, started already or
// started here, downloads `url`, then the result line follows.
void _download(MessagePipe &pipe, Engine &engine, const QString &url, const EngineOptions &opts);

} // namespace tessel
