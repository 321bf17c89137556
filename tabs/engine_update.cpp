/*
 * Downloads an engine release and swaps it in for the installed program. start() fetches the sums
 * file, picks the SHA-256 for this platform's file name, then streams the program into a QSaveFile
 * while hashing it. finish_program() checks the transfer, the length and the hash, in that order,
 * before the old file is touched. reply_ holds the one request in flight and is cleared as it
 * finishes, so cancel() and the destructor know whether there is something to abort. Errors and
 * cancels both leave through fail().
 */
#include "engine_update.h"

#include "programs.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QLatin1StringView engine_file("yt-dlp.exe");
#else
constexpr QLatin1StringView engine_file("yt-dlp");
#endif

// A fetch that stalls this long is given up.
constexpr int stall_ms = 30000;

QNetworkRequest request_for(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(stall_ms);
    return request;
}

} // namespace

EngineRelease engine_release_files(const QString &release_address)
{
    QString base = release_address;
    // The file name is simply appended, so without the slash "latest/download" would become
    // "latest/downloadyt-dlp".
    if (!base.endsWith(u'/'))
        base += u'/';
    return {engine_file, QUrl(base + engine_file), QUrl(base + QStringLiteral("SHA2-256SUMS"))};
}

std::optional<QByteArray> sha256_in_sums(const QByteArray &sums, const QString &file_name)
{
    for (const QByteArray &line : sums.split('\n')) {
        // simplified() folds runs of blanks and drops a trailing carriage return, so the two
        // spaces between sum and name still give exactly two fields. Blank lines are passed over.
        const QList<QByteArray> fields = line.simplified().split(' ');
        QByteArray name = fields.value(1);
        // "*" marks a file summed in binary mode.
        if (name.startsWith('*'))
            name.remove(0, 1);
        if (fields.size() != 2 || QString::fromUtf8(name) != file_name)
            continue;
        const QByteArray hex = fields[0].toLower();
        // fromHex() skips characters that are not hex digits, so the bytes are turned back and
        // compared: 64 good digits with a stray "x" among them decode to 32 bytes but fail the
        // comparison.
        const QByteArray sum = QByteArray::fromHex(hex);
        if (sum.size() != 32 || sum.toHex() != hex)
            return std::nullopt;
        return sum;
    }
    return std::nullopt;
}

EngineUpdate::EngineUpdate(const QString &release_address, QString folder, QObject *parent)
    : QObject(parent), release_(engine_release_files(release_address)), folder_(std::move(folder)),
      network_(std::make_unique<QNetworkAccessManager>())
{
}

EngineUpdate::~EngineUpdate()
{
    // Ended with its owner (the window closing): nobody is told, nothing is kept.
    if (reply_) {
        // Disconnected first, because abort() emits finished, which would run a handler and send
        // an ending signal from the destructor.
        reply_->disconnect(this);
        reply_->abort();
    }
    if (file_)
        file_->cancelWriting();
}

void EngineUpdate::start()
{
    fetch_sums();
}

void EngineUpdate::cancel()
{
    // Set before abort(), which can emit finished at once; the handler then reports a cancel
    // instead of a network error.
    cancelling_ = true;
    if (reply_)
        reply_->abort();
}

void EngineUpdate::fetch_sums()
{
    reply_ = network_->get(request_for(release_.sums));
    connect(reply_, &QNetworkReply::finished, this, [this] {
        // Cleared before the outcome is handled, since fetch_program() puts the next request in
        // reply_. The reply is still emitting, hence deleteLater().
        QNetworkReply *reply = std::exchange(reply_, nullptr);
        reply->deleteLater();
        if (cancelling_)
            return fail({});
        if (reply->error() != QNetworkReply::NoError)
            return fail(QStringLiteral("the release's checksums could not be fetched from %1: %2")
                            .arg(release_.sums.toString(), reply->errorString()));
        const std::optional<QByteArray> expected =
            sha256_in_sums(reply->readAll(), release_.file_name);
        if (!expected)
            return fail(QStringLiteral("the release's checksums at %1 give none for %2")
                            .arg(release_.sums.toString(), release_.file_name));
        fetch_program(*expected);
    });
}

QString replaced_name(const QString &program)
{
    return program + QStringLiteral(".replaced");
}

void remove_replaced_engine(const QString &folder)
{
    QFile::remove(replaced_name(join_path(folder, engine_file)));
}

void EngineUpdate::fetch_program(const QByteArray &expected)
{
    if (!QDir().mkpath(folder_))
        return fail(QStringLiteral("the folder %1 could not be made").arg(folder_));
    // Written beside its place and renamed over it once whole and checked.
    file_ = std::make_unique<QSaveFile>(join_path(folder_, release_.file_name));
    if (!file_->open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1 could not be written: %2")
                        .arg(file_->fileName(), file_->errorString()));
    hash_.reset();
    reply_ = network_->get(request_for(release_.program));
    connect(reply_, &QNetworkReply::readyRead, this, &EngineUpdate::take_program_bytes);
    connect(reply_, &QNetworkReply::finished, this, [this, expected] { finish_program(expected); });
}

// The hash and the file get the same bytes in the same order, so one pass over the download serves
// both.
void EngineUpdate::take_program_bytes()
{
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    hash_.addData(bytes);
    file_->write(bytes);
    // Qt's own progress signal holds back the first ones.
    const QVariant total = reply_->header(QNetworkRequest::ContentLengthHeader);
    emit progress(file_->size(), total.isValid() ? total.toLongLong() : -1);
}

void EngineUpdate::finish_program(const QByteArray &expected)
{
    // Takes what is left after the last readyRead. It reads through reply_, so it has to come
    // before the exchange below.
    if (!cancelling_)
        take_program_bytes();
    QNetworkReply *reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    if (cancelling_)
        return fail({});
    if (reply->error() != QNetworkReply::NoError)
        return fail(
            QStringLiteral("%1 could not be fetched whole from %2: %3")
                .arg(release_.file_name, release_.program.toString(), reply->errorString()));
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    // Skipped when the server declared no length; the checksum then has to catch a short file.
    if (declared.isValid() && file_->size() != declared.toLongLong())
        return fail(QStringLiteral("%1 arrived cut short: %2 of %3 bytes")
                        .arg(release_.file_name)
                        .arg(file_->size())
                        .arg(declared.toLongLong()));
    if (hash_.result() != expected)
        return fail(QStringLiteral("%1 does not match the release's SHA-256 checksum")
                        .arg(release_.file_name));
    // Set before commit(), so the program is executable from the moment it is in place.
    file_->setPermissions(file_->permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                          QFileDevice::ExeOther);
    // Windows replaces no program that runs, but renames one: the engine a download runs
    // steps aside, and goes once nothing runs it.
    const QString path = file_->fileName();
    const QString replaced = replaced_name(path);
    // QFile::rename() does not overwrite, so a leftover from an earlier update would block the
    // step aside.
    QFile::remove(replaced);
    // False on a first install, when there is no engine to move.
    const bool stepped_aside = QFile::rename(path, replaced);
    if (!file_->commit()) {
        if (stepped_aside)
            QFile::rename(replaced, path);
        return fail(QStringLiteral("%1 could not be written: %2")
                        .arg(QDir::toNativeSeparators(path), file_->errorString()));
    }
    file_.reset();
    // Fails on Windows while the old engine still runs; remove_replaced_engine() is there to try
    // again later.
    QFile::remove(replaced);
    emit installed(QDir::toNativeSeparators(path));
}

// An empty reason means cancelled, so an error has to bring text. Callers build that text before
// the call, as it may quote file_, which is dropped here before the signal goes out.
void EngineUpdate::fail(const QString &reason)
{
    if (file_) {
        file_->cancelWriting();
        file_.reset();
    }
    if (reason.isEmpty())
        emit cancelled();
    else
        emit failed(reason);
}

} // namespace tessel
