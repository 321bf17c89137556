#pragma once

#include "engine_options.h"
#include "outcome.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>

#include <optional>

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

// One line.
QByteArray encode_worker_arguments(const QString &url, const EngineOptions &opts);

// The arguments in `bytes`, or why they are no complete arguments.
Outcome<WorkerArguments> decode_worker_arguments(const QByteArray &bytes);

// A spare: a worker started ahead of a press, told first only the folder to save into. It
// starts its engine there, which loads while the address is still to come; its arguments
// follow on the next line, or its input ends and it ends with its engine. One line.
QByteArray encode_spare_request(const QString &folder);
// The folder of the spare request in `bytes`; nothing when they hold none.
std::optional<QString> decode_spare_request(const QByteArray &bytes);

// How a worker's engine ended: the last line the worker relays says it.
enum class RunResult { succeeded, failed };
QString result_line(RunResult result);
// The result a relayed line announces; nothing for any other line.
std::optional<RunResult> result_of_line(const QString &line);

// A file claim: before the engine opens a file, the claim plugin it runs (or, for an engine
// that takes no plugin folder, the program it starts with file_claim_switch) asks the window,
// over the claims socket, whether the worker may write it there.
struct ClaimRequest
{
    qint64 worker = 0;
    QString path;
    // The folder the engine saves into, which the file must not leave.
    QString folder;

    friend bool operator==(const ClaimRequest &, const ClaimRequest &) = default;
};

// Three lines: the worker's process id, then the percent-encoded path and folder.
QByteArray encode_claim_request(const ClaimRequest &request);
// Whether `bytes` hold a whole request, to be decoded.
bool holds_claim_request(const QByteArray &bytes);
// The request `bytes` begin with; nothing when it is unfinished or no request.
std::optional<ClaimRequest> decode_claim_request(const QByteArray &bytes);

// The window's answer, one line: "ok", or the "ERROR:" line the engine prints for a refused
// claim, `refusal`, so the plugin and the program say the same. Empty `refusal`: granted.
QByteArray encode_claim_answer(const QString &refusal);
// The refusal in `bytes`, empty when granted; nothing when they hold no whole answer: the
// window could not be asked.
std::optional<QString> decode_claim_answer(const QByteArray &bytes);

// Why the window refuses a claim: another download writes the file, or the same run wrote it
// for another video already.
enum class ClaimAnswer { busy, alike };
// What a refused claim prints for the engine to relay, naming the file, and the phrases by which
// the window knows it: another download writes it, another video of the run wrote it, or it
// lies outside the save folder.
inline constexpr QLatin1String claim_refused_phrase("is being written by another download");
inline constexpr QLatin1String claim_alike_phrase("another video of this playlist is named alike");
inline constexpr QLatin1String claim_outside_phrase("is outside the save folder");
QString claim_refused_line(const QString &path, ClaimAnswer answer);
QString claim_outside_line(const QString &path, const QString &folder);
// Whether `line` is one of a refused claim's.
bool is_claim_refusal(const QString &line);

} // namespace tessel
