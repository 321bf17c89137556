/*
 * Downloads a release file into a folder and installs it only once its SHA-256 matches the
 * release's own sums file. `start` fetches the sums, `fetch_file` opens the target and requests
 * the file, `take_file_bytes` hashes and writes what arrives, and `finish_file` checks the result
 * and installs it. One request runs at a time, held in `reply_`, with the unfinished target in
 * `file_`. Cancelling or exceeding the size limit sets a flag and aborts the reply; the handler of
 * its `finished` signal then reads the flag. Failures and cancels leave through `fail`, which
 * drops the target before it signals.
 */
#include "tool_update.h"

#include "programs.h"
#include "release_zip.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTemporaryFile>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QLatin1StringView engine_file("yt-dlp.exe");
#else
constexpr QLatin1StringView engine_file("yt-dlp");
#endif
// What the ffmpeg release's zip gives, kept under these names.
const QStringList ffmpeg_programs = {QStringLiteral("ffmpeg.exe"), QStringLiteral("ffprobe.exe")};

// Far above what each weighs today (yt-dlp.exe 18 MB, the ffmpeg zip 200 MB, ffmpeg.exe
// 130 MB), far below what would fill a disk or the memory.
constexpr qint64 max_engine_size = 256LL << 20;
constexpr qint64 max_ffmpeg_zip_size = 1LL << 30;
// Limits each unpacked program separately, since a zip within its own limit can unpack to far
// more.
constexpr qint64 max_ffmpeg_program_size = 512LL << 20;

// A fetch that stalls this long is given up.
constexpr int stall_ms = 30000;

QNetworkRequest request_for(const QUrl &url)
{
    QNetworkRequest request(url);
    // Counts time without any bytes moving, so a slow download that keeps going is not ended.
    request.setTransferTimeout(stall_ms);
    return request;
}

// Lets a file name be appended directly: `latest` becomes `latest/`, and `latest/` stays as it is.
QString folder_address(const QString &release_address)
{
    return release_address.endsWith(u'/') ? release_address : release_address + u'/';
}

// Puts the finished `file` in its place. A program there steps aside first: Windows renames
// one that runs but cannot replace it; it goes once nothing runs it.
std::optional<QString> replace_program(QSaveFile &file)
{
    // Added to the permissions the file has; on Unix the program could not be started without
    // them.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                        QFileDevice::ExeOther);
    const QString path = file.fileName();
    const QString replaced = replaced_name(path);
    // `QFile::rename` does not overwrite, so a leftover from an earlier update would keep the
    // program from stepping aside.
    QFile::remove(replaced);
    // False on a first install, when there is nothing to move and so nothing to put back.
    const bool stepped_aside = QFile::rename(path, replaced);
    if (!file.commit()) {
        // Puts the old program back under its name, so a failed commit does not leave the tool
        // missing.
        if (stepped_aside)
            QFile::rename(replaced, path);
        return QStringLiteral("%1 could not be written: %2")
            .arg(QDir::toNativeSeparators(path), file.errorString());
    }
    // Fails on Windows while the old program still runs; `remove_replaced_programs` can delete it
    // later.
    QFile::remove(replaced);
    return std::nullopt;
}

} // namespace

ReleaseFile engine_release_files(const QString &release_address)
{
    const QString base = folder_address(release_address);
    return {engine_file, QUrl(base + engine_file), QUrl(base + QStringLiteral("SHA2-256SUMS")),
            max_engine_size};
}

ReleaseFile ffmpeg_release_files(const QString &release_address)
{
    const QString base = folder_address(release_address);
    const QString zip = QStringLiteral("ffmpeg-master-latest-win64-gpl.zip");
    return {zip, QUrl(base + zip), QUrl(base + QStringLiteral("checksums.sha256")),
            max_ffmpeg_zip_size};
}

// Reads lines of the form `<64 hex digits>  yt-dlp.exe`. Gives nothing when the name is absent or
// its sum is malformed, and the caller treats both as a failure.
std::optional<QByteArray> sha256_in_sums(const QByteArray &sums, const QString &file_name)
{
    for (const QByteArray &line : sums.split('\n')) {
        // `simplified` turns the double space into one and drops a carriage return, so a proper
        // line splits into exactly two fields.
        const QList<QByteArray> fields = line.simplified().split(' ');
        QByteArray name = fields.value(1);
        // "*" marks a file summed in binary mode.
        if (name.startsWith('*'))
            name.remove(0, 1);
        // The whole name must match, so a search for `yt-dlp` passes over the line of
        // `yt-dlp.exe`.
        if (fields.size() != 2 || QString::fromUtf8(name) != file_name)
            continue;
        const QByteArray hex = fields[0].toLower();
        const QByteArray sum = QByteArray::fromHex(hex);
        // `fromHex` skips characters that are not hex digits, so 64 good digits with a stray `z`
        // among them would still give 32 bytes; turning the bytes back into hex exposes that.
        if (sum.size() != 32 || sum.toHex() != hex)
            return std::nullopt;
        return sum;
    }
    return std::nullopt;
}

QString replaced_name(const QString &program)
{
    return program + QStringLiteral(".replaced");
}

// Clears what `replace_program` could not delete because it was still running. A name that is not
// there is simply passed over.
void remove_replaced_programs(const QString &folder)
{
    for (const QString &program : QStringList{engine_file} + ffmpeg_programs)
        QFile::remove(replaced_name(join_path(folder, program)));
}

ToolUpdate::ToolUpdate(Tool tool, const QString &release_address, QString folder,
                       QObject *parent)
    : QObject(parent), tool_(tool),
      release_(tool == Tool::engine ? engine_release_files(release_address)
                                    : ffmpeg_release_files(release_address)),
      folder_(std::move(folder)), network_(std::make_unique<QNetworkAccessManager>())
{
}

ToolUpdate::~ToolUpdate()
{
    // Ended with its owner (the window closing): nobody is told, nothing is kept.
    if (reply_) {
        // Disconnected first, because `abort` emits `finished` and the handler would run on an
        // object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
    if (auto *saved = qobject_cast<QSaveFile *>(file_.get()))
        saved->cancelWriting();
}

void ToolUpdate::start()
{
    fetch_sums();
}

void ToolUpdate::cancel()
{
    // Set before the abort, whose `finished` handler reads it to tell a cancel from a network
    // error.
    cancelling_ = true;
    if (reply_)
        reply_->abort();
}

void ToolUpdate::fetch_sums()
{
    reply_ = network_->get(request_for(release_.sums));
    // A sums file is a few lines: one that runs on is not one.
    reply_->setReadBufferSize(1 << 20);
    connect(reply_, &QNetworkReply::finished, this, [this] {
        // Cleared at once, so a later cancel or the destructor does not abort a reply that has
        // ended.
        QNetworkReply *reply = std::exchange(reply_, nullptr);
        reply->deleteLater();
        // Asked before the reply's error, since an aborted reply carries an error as well.
        if (cancelling_)
            return fail({});
        if (reply->error() != QNetworkReply::NoError)
            return fail(QStringLiteral("the release's checksums could not be fetched from %1: %2")
                            .arg(release_.sums.toString(), reply->errorString()));
        const std::optional<QByteArray> expected =
            sha256_in_sums(reply->readAll(), release_.name);
        if (!expected)
            return fail(QStringLiteral("the release's checksums at %1 give none for %2")
                            .arg(release_.sums.toString(), release_.name));
        fetch_file(*expected);
    });
}

void ToolUpdate::fetch_file(const QByteArray &expected)
{
    if (!QDir().mkpath(folder_))
        return fail(QStringLiteral("the folder %1 could not be made")
                        .arg(QDir::toNativeSeparators(folder_)));
    // The engine is written beside its place and renamed over it once whole and checked;
    // the zip goes to a temporary file in the same folder, removed when done.
    if (tool_ == Tool::engine) {
        // `QSaveFile` leaves an existing engine untouched until it is committed.
        file_ = std::make_unique<QSaveFile>(join_path(folder_, release_.name));
    } else {
        // The X's become random characters, so the name does not clash with another file in the
        // folder.
        auto zip = std::make_unique<QTemporaryFile>(join_path(folder_, "ffmpeg-XXXXXX.zip"));
        zip->setAutoRemove(true);
        file_ = std::move(zip);
    }
    // The zip is read back to be unpacked.
    if (!file_->open(tool_ == Tool::engine ? QIODevice::WriteOnly : QIODevice::ReadWrite))
        return fail(QStringLiteral("%1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(file_->fileName()), file_->errorString()));
    hash_.reset();
    reply_ = network_->get(request_for(release_.url));
    connect(reply_, &QNetworkReply::readyRead, this, &ToolUpdate::take_file_bytes);
    connect(reply_, &QNetworkReply::finished, this, [this, expected] { finish_file(expected); });
}

void ToolUpdate::take_file_bytes()
{
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    // Tested before writing, so the file does not pass the limit even when the server declares no
    // length or a wrong one.
    if (file_->size() + bytes.size() > release_.max_size) {
        // Ends in finish_file, which tells why.
        too_large_ = true;
        // `finished` comes out of this call, so `finish_file` may already have cleared `reply_`
        // and `file_` when it returns; nothing after it may touch them.
        reply_->abort();
        return;
    }
    hash_.addData(bytes);
    // The cause stays in the file's `error()`, which `finish_file` reports.
    if (file_->write(bytes) != bytes.size()) {
        reply_->abort();
        return;
    }
    // Qt's own progress signal holds back the first ones.
    const QVariant total = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A total of -1 tells the receiver that the size is unknown.
    emit progress(file_->size(), total.isValid() ? total.toLongLong() : -1);
}

void ToolUpdate::finish_file(const QByteArray &expected)
{
    // Takes bytes that arrived with the end of the transfer and had no `readyRead` of their own.
    if (!cancelling_ && reply_->error() == QNetworkReply::NoError)
        take_file_bytes();
    QNetworkReply *reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    // Cancel, write error and size limit come before the network error, because each of them
    // aborts the reply and would otherwise be reported as a failed fetch.
    if (cancelling_)
        return fail({});
    if (file_->error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(file_->fileName()), file_->errorString()));
    if (too_large_)
        return fail(QStringLiteral("%1 is larger than the %2 MiB allowed")
                        .arg(release_.name)
                        .arg(release_.max_size >> 20));
    if (reply->error() != QNetworkReply::NoError)
        return fail(QStringLiteral("%1 could not be fetched whole from %2: %3")
                        .arg(release_.name, release_.url.toString(), reply->errorString()));
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // Gives a truncated file a clearer message than a checksum mismatch; without a declared length
    // the checksum alone decides.
    if (declared.isValid() && file_->size() != declared.toLongLong())
        return fail(QStringLiteral("%1 arrived cut short: %2 of %3 bytes")
                        .arg(release_.name)
                        .arg(file_->size())
                        .arg(declared.toLongLong()));
    // The hash was built as the bytes were written, so the file need not be read again.
    if (hash_.result() != expected)
        return fail(QStringLiteral("%1 does not match the release's SHA-256 checksum")
                        .arg(release_.name));
    const Installed done = tool_ == Tool::engine ? install_engine() : install_ffmpeg();
    if (!done.error.isEmpty())
        return fail(done.error);
    // Closes the target and removes the temporary zip before anyone is told; `done` holds its own
    // copy of the path.
    file_.reset();
    emit installed(QDir::toNativeSeparators(done.path));
}

ToolUpdate::Installed ToolUpdate::install_engine()
{
    // The cast holds because `fetch_file` opens a `QSaveFile` whenever the tool is the engine.
    auto &engine = static_cast<QSaveFile &>(*file_);
    if (const auto error = replace_program(engine))
        return {{}, *error};
    return {engine.fileName(), {}};
}

ToolUpdate::Installed ToolUpdate::install_ffmpeg()
{
    const ZipListing listing = zip_entries(*file_);
    if (!listing.error.isEmpty())
        return {{}, release_.name + QStringLiteral(" cannot be unpacked: ") + listing.error};
    // Both unpacked and checked before either takes a place.
    std::vector<std::unique_ptr<QSaveFile>> unpacked;
    for (const QString &program : ffmpeg_programs) {
        const std::optional<ZipEntry> entry = zip_entry_named(listing.entries, program);
        if (!entry)
            return {{}, release_.name + QStringLiteral(" holds no ") + program};
        // The reference stays good as the vector grows, since the vector holds pointers. Returning
        // early destroys the uncommitted files, and the installed programs stay as they were.
        auto &out = *unpacked.emplace_back(std::make_unique<QSaveFile>(join_path(folder_, program)));
        if (!out.open(QIODevice::WriteOnly))
            return {{},
                    QStringLiteral("%1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(out.fileName()), out.errorString())};
        if (const auto error = unpack_zip_entry(*file_, *entry, out, max_ffmpeg_program_size)) {
            out.cancelWriting();
            return {{}, release_.name + QStringLiteral(" cannot be unpacked: ") + *error};
        }
    }
    for (const auto &program : unpacked) {
        if (const auto error = replace_program(*program))
            return {{}, *error};
    }
    // The first entry is `ffmpeg.exe`, following the order of `ffmpeg_programs`.
    return {unpacked.front()->fileName(), {}};
}

// An empty reason means the user cancelled, so real failures must pass some text.
void ToolUpdate::fail(const QString &reason)
{
    // The cast gives null for the temporary zip and for no file at all; the zip removes itself on
    // the reset below.
    if (auto *saved = qobject_cast<QSaveFile *>(file_.get()))
        saved->cancelWriting();
    file_.reset();
    if (reason.isEmpty())
        emit cancelled();
    else
        emit failed(reason);
}

} // namespace tessel
