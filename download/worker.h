#pragma once

#include "engine_options.h"

#include <QByteArray>
#include <QString>

namespace tessel {

class MessagePipe;

// The switch that starts the program as a download worker; no user types it.
inline constexpr char download_worker_switch[] = "--download-worker";

bool is_download_worker(int argc, char *argv[]);

// The URL and options reach the worker on its standard input, never on a command line.
QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts);

// The worker process after the settings are loaded: reads its arguments, runs `_download`,
// and reports any failure through its standard error. Returns the exit status.
int run_download_worker(MessagePipe &pipe, int argc, char *argv[]);

// The worker body: both standard streams feed the pipe while the engine downloads `url`,
// then the result line follows.
void _download(MessagePipe &pipe, const QString &url, const EngineOptions &opts);

} // namespace tessel
