#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

namespace tessel {

// What an update fetches from a release address: the engine for this platform (the zip
// program that runs on the system's Python on Linux, the .exe on Windows) and the release's
// SHA-256 sums.
struct EngineRelease
{
    QString file_name;
    QUrl program;
    QUrl sums;
};
EngineRelease engine_release_files(const QString &release_address);

// The SHA-256 that a sums file ("<hex>  <name>" a line) gives for `file_name`, as raw bytes;
// nothing when no line names it or its sum is not 64 hex digits.
std::optional<QByteArray> sha256_in_sums(const QByteArray &sums, const QString &file_name);

// Where an engine that an update replaced waits, beside `program`, until nothing runs it.
QString replaced_name(const QString &program);
// Removes the engine an earlier update replaced in `folder`, unless it still runs.
void remove_replaced_engine(const QString &folder);

// Fetches the latest engine and installs it into `folder`, on the thread that makes it. The
// file takes the engine's place only once it arrived whole and its checksum matched; until
// then, and after any failure or a cancel, the engine stays as it was.
class EngineUpdate final : public QObject
{
    Q_OBJECT

public:
    EngineUpdate(const QString &release_address, QString folder, QObject *parent = nullptr);
    ~EngineUpdate() override;

    void start();
    // Stops the fetch; `cancelled` follows.
    void cancel();

signals:
    // Bytes of the engine file so far, of `total` (-1 while unknown).
    void progress(qint64 received, qint64 total);
    // One of these ends the update.
    void installed(const QString &path);
    void failed(const QString &reason);
    void cancelled();

private:
    void fetch_sums();
    void fetch_program(const QByteArray &expected);
    void take_program_bytes();
    void finish_program(const QByteArray &expected);
    // Ends the update with `reason`, or as cancelled when empty, leaving nothing of the new
    // file behind.
    void fail(const QString &reason);

    const EngineRelease release_;
    const QString folder_;
    std::unique_ptr<QNetworkAccessManager> network_;
    QNetworkReply *reply_ = nullptr;
    std::unique_ptr<QSaveFile> file_;
    QCryptographicHash hash_{QCryptographicHash::Sha256};
    bool cancelling_ = false;
};

} // namespace tessel
