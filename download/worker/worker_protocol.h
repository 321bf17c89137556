#pragma once

#include "engine_options.h"

#include <QByteArray>
#include <QString>

namespace tessel {

// The switch that starts the program as a download worker; no user types it.
inline constexpr char download_worker_switch[] = "--download-worker";

// The switch with which a worker's engine runs the program to claim a file (see file_claim.h).
inline constexpr char file_claim_switch[] = "--claim-file";

// Names the window's claims socket to its workers, and through them to their engines.
inline constexpr char claims_variable[] = "TESSEL_CLAIMS";

// What a worker is asked to do. It reaches the worker on its standard input, never on a
// command line: the options can hold a proxy password.
struct WorkerArguments
{
    QString url;
    EngineOptions opts;
};

QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts);

// Throws std::exception when `bytes` are no complete arguments.
WorkerArguments decode_worker_arguments(const QByteArray &bytes);

} // namespace tessel
