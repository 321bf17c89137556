#pragma once

#include "engine_options.h"

#include <QByteArray>
#include <QString>

namespace tessel {

class MessagePipe;

// The switch that starts the program as a download worker; no user types it.
inline constexpr char download_worker_switch[] = "--download-worker";

// Also true for the file claim that a worker's engine runs (see file_claims.h).
bool is_download_worker(int argc, char *argv[]);

// The URL and options reach the worker on its standard input, never on a command line.
QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts);

// The whole of a worker process, or of a file claim: loads the settings like every process of the
// program, reads its arguments, runs `_download` and reports any failure through its standard
// error. Returns the exit status.
int download_worker_main(int argc, char *argv[]);

// The worker body: both standard streams feed the pipe while the engine downloads `url`,
// then the result line follows.
void _download(MessagePipe &pipe, const QString &url, const EngineOptions &opts);

} // namespace tessel
