#pragma once

#include "outcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QTemporaryFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace tessel {

class ChildProcess;

// What an update fetches from a release address: one file, at most `max_size` bytes, and the
// release's SHA-256 sums ("<hex>  <name>" a line) beside it.
struct ReleaseFile
{
    QString name;
    QUrl url;
    QUrl sums;
    qint64 max_size = 0;
};
// The engine for this platform: the zip program that runs on the system's Python on Linux,
// the .exe on Windows; with SHA2-256SUMS.
ReleaseFile engine_release_files(const QString &release_address);
// A Windows build of ffmpeg: a zip holding ffmpeg.exe and ffprobe.exe; with checksums.sha256.
ReleaseFile ffmpeg_release_files(const QString &release_address);
// deno for this platform: a zip holding the one program, with its own "<zip>.sha256sum".
ReleaseFile deno_release_files(const QString &release_address);

// The SHA-256 that a sums file gives for `file_name`, as raw bytes: from a line
// "<hex>  <name>", or from the block PowerShell's Get-FileHash writes (deno's on Windows),
// "Hash : <hex>" with a "Path : " that ends in the name. Nothing when neither names it or its
// sum is not 64 hex digits.
std::optional<QByteArray> sha256_in_sums(const QByteArray &sums, const QString &file_name);

// Where updates put the engine, and deno, in the tools folder `folder`.
QString engine_in(const QString &folder);
QString deno_in(const QString &folder);

// Where a program that an update replaced waits, beside `program`, until nothing runs it.
QString replaced_name(const QString &program);
// Where the engine that the last update replaced is kept, for one step back.
QString previous_name(const QString &program);
// Puts the previous engine of the tools folder `folder` back in place.
Outcome<void> restore_previous_engine(const QString &folder);
// Removes the programs that updates replaced in `folder`, unless they still run.
void remove_replaced_programs(const QString &folder);

// Fetches the latest engine, ffmpeg with ffprobe, or deno, and installs it into the tools
// folder `folder`, on the thread that makes it. Nothing takes a tool's place before the
// release file arrived whole over https (plain http only from this computer), within its
// size, the checksum of what was written matched, and a new engine or deno said its version
// (on Windows an engine of the newest release that runs on the system, as the release's
// _update_spec says); then only whole, the engine or deno it replaces kept as the previous one.
// Until then, and after any failure or a cancel, the tools stay as they were.
class ToolUpdate final : public QObject
{
    Q_OBJECT

public:
    enum class Tool { engine, ffmpeg, deno };

    ToolUpdate(Tool tool, const QString &release_address, QString folder,
               QObject *parent = nullptr);
    ~ToolUpdate() override;

    void start();
    // Stops the fetch; `cancelled` follows.
    void cancel();
    // Whether the tools folder held the tool before: an update replaces it, else installs it.
    bool replaces() const { return replaces_; }

signals:
    // Bytes of the release file so far, of `total` (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // One of these ends the update; `path` is the engine's, ffmpeg's or deno's, and
    // `unchanged` says the release was the program in place already, which stays as it was.
    void installed(const QString &path, bool unchanged);
    void failed(const QString &reason);
    void cancelled();

private:
    // Asks for `address` in `reply_`, following the redirects that pass the check of addresses.
    void get(const QUrl &address);
    // The engine's locks of older systems to older engines, before its sums.
    void fetch_update_spec();
    void fetch_sums();
    void fetch_file(const QByteArray &expected);
    void take_file_bytes();
    void finish_file(const QByteArray &expected);
    // Puts the checked file's contents in place: the installed path.
    Outcome<QString> install_program();
    Outcome<QString> install_ffmpeg();
    // Takes deno out of the checked zip, to be tried.
    Outcome<void> unpack_deno();
    // Runs the checked engine or deno with --version before it takes a place.
    void try_program();
    void finish(const Outcome<QString> &installed_path);
    void end_trial();
    // Ends the update with `reason`, or as cancelled when empty, leaving nothing of the new
    // files behind.
    void fail(const QString &reason);

    const Tool tool_;
    const QString release_address_;
    ReleaseFile release_;
    const QString folder_;
    const bool replaces_;
    bool unchanged_ = false;
    std::unique_ptr<QNetworkAccessManager> network_;
    QNetworkReply *reply_ = nullptr;
    QByteArray sums_;
    std::unique_ptr<QTemporaryFile> file_;
    // A checked engine or deno on trial: the trial holds it by name.
    QString fresh_program_;
    std::unique_ptr<ChildProcess> trial_;
    bool cancelling_ = false;
    bool too_large_ = false;
    bool write_failed_ = false;
    QString refused_redirect_; // why a redirect was not followed
};

} // namespace tessel
