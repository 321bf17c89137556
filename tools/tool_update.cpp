#include "tool_update.h"

#include "child_process.h"
#include "paths.h"
#include "release_locks.h"
#include "release_zip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>

#include <functional>

namespace tessel {
namespace {

#ifdef Q_OS_WIN
constexpr QLatin1StringView engine_file("yt-dlp.exe");
constexpr QLatin1StringView deno_file("deno.exe");
constexpr QLatin1StringView deno_zip("deno-x86_64-pc-windows-msvc.zip");
#else
constexpr QLatin1StringView engine_file("yt-dlp");
constexpr QLatin1StringView deno_file("deno");
constexpr QLatin1StringView deno_zip("deno-x86_64-unknown-linux-gnu.zip");
#endif
// What the ffmpeg release's zip gives, kept under these names.
const QStringList ffmpeg_programs = {QStringLiteral("ffmpeg.exe"), QStringLiteral("ffprobe.exe")};

// Far above what each weighs today (yt-dlp.exe 18 MB, the ffmpeg zip 200 MB, ffmpeg.exe
// 130 MB), far below what would fill a disk or the memory.
constexpr qint64 max_engine_size = 256LL << 20;
constexpr qint64 max_ffmpeg_zip_size = 1LL << 30;
constexpr qint64 max_ffmpeg_program_size = 512LL << 20;
// The deno zip weighs 45 MB today, deno itself 110 MB.
constexpr qint64 max_deno_zip_size = 512LL << 20;
constexpr qint64 max_deno_size = 1LL << 30;

// A sums file is a few lines: one that runs on is not one.
constexpr qint64 max_sums_size = 1 << 20;

// A fetch that stalls this long is given up, and so is a new engine that does not say its
// version within it.
constexpr int stall_ms = 30000;

// Plain http brings the program that will run unprotected: it is for this computer only.
Outcome<void> check_address(const QUrl &url)
{
    const bool loopback =
        url.host() == QStringLiteral("localhost") || QHostAddress(url.host()).isLoopback();
    if (url.scheme() == QStringLiteral("https") ||
        (url.scheme() == QStringLiteral("http") && loopback))
        return {};
    return Failure{
        QStringLiteral("%1 is not an https address (plain http is for this computer only)")
            .arg(url.toString())};
}

// Whether a program's answer to --version starts with a version as `tool` writes it: yt-dlp
// 2025.04.30, or a nightly's 2024.04.09.232843; "deno 2.9.6 (stable, ...)".
bool is_version_of(ToolUpdate::Tool tool, const QByteArray &answer)
{
    static const QRegularExpression engine(QStringLiteral("^\\d{4}\\.\\d{1,2}\\.\\d{1,2}\\b"));
    static const QRegularExpression deno(QStringLiteral("^deno \\d+\\.\\d+\\.\\d+\\b"));
    return (tool == ToolUpdate::Tool::deno ? deno : engine)
        .match(QString::fromUtf8(answer).section(u'\n', 0, 0).trimmed())
        .hasMatch();
}

// What a fetch of `tool` brings, from `release_address`.
ReleaseFile release_files(ToolUpdate::Tool tool, const QString &release_address)
{
    switch (tool) {
    case ToolUpdate::Tool::engine:
        return engine_release_files(release_address);
    case ToolUpdate::Tool::ffmpeg:
        return ffmpeg_release_files(release_address);
    case ToolUpdate::Tool::deno:
        return deno_release_files(release_address);
    }
    return {};
}

// Where `tool` goes in the tools folder `folder`; ffmpeg's first program for ffmpeg.
QString program_in(ToolUpdate::Tool tool, const QString &folder)
{
    switch (tool) {
    case ToolUpdate::Tool::engine:
        return engine_in(folder);
    case ToolUpdate::Tool::ffmpeg:
        return join_path(folder, ffmpeg_programs.front());
    case ToolUpdate::Tool::deno:
        return deno_in(folder);
    }
    return {};
}

// Why `file` could not be written, in words a user acts on.
QString write_failure(const QFileDevice &file)
{
    return QStringLiteral("%1 could not be written: %2")
        .arg(QDir::toNativeSeparators(file.fileName()), file.error() == QFileDevice::ResourceError
                                                            ? QStringLiteral("the disk is full")
                                                            : file.errorString());
}

QString folder_address(const QString &release_address)
{
    return release_address.endsWith(u'/') ? release_address : release_address + u'/';
}

// Puts a program at `path` with `move_in`; the one there steps aside to `aside` first
// (Windows renames a program that runs but cannot replace it), and comes back when `move_in`
// fails, which says why.
Outcome<void> put_in_place(const QString &path, const QString &aside,
                           const std::function<Outcome<void>()> &move_in)
{
    const bool stepped_aside = QFile::rename(path, aside);
    const Outcome<void> moved = move_in();
    if (moved)
        return {};
    if (stepped_aside)
        QFile::rename(aside, path);
    return Failure{QStringLiteral("%1 could not be written: %2")
                       .arg(QDir::toNativeSeparators(path), moved.reason())};
}

Outcome<void> rename_file(const QString &from, const QString &to)
{
    QFile file(from);
    if (!file.rename(to))
        return Failure{file.errorString()};
    return {};
}

// Puts the finished `file` in its place; the program there goes once nothing runs it.
Outcome<void> replace_program(QSaveFile &file)
{
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                        QFileDevice::ExeOther);
    const QString path = file.fileName();
    const QString replaced = replaced_name(path);
    QFile::remove(replaced);
    const Outcome<void> replaced_program = put_in_place(path, replaced, [&file]() -> Outcome<void> {
        if (!file.commit())
            return Failure{file.errorString()};
        return {};
    });
    QFile::remove(replaced);
    return replaced_program;
}

// Whether the files at `a` and `b` both open and hold the same bytes.
bool same_contents(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    constexpr qint64 piece = 1 << 20;
    while (!first.atEnd()) {
        if (first.read(piece) != second.read(piece))
            return false;
    }
    return true;
}

// Puts the checked program at `fresh` in `path`'s place; the one there becomes the previous
// one, and an older previous one goes (or steps aside while it runs, on Windows).
Outcome<void> put_program_in_place(const QString &fresh, const QString &path)
{
    const QString previous = previous_name(path);
    if (QFile::exists(previous) && !QFile::remove(previous)) {
        QFile::remove(replaced_name(path));
        QFile::rename(previous, replaced_name(path));
    }
    return put_in_place(path, previous, [&] { return rename_file(fresh, path); });
}

} // namespace

ReleaseFile engine_release_files(const QString &release_address)
{
    const QString base = folder_address(release_address);
    return {engine_file, QUrl(base + engine_file), QUrl(base + QStringLiteral("SHA2-256SUMS")),
            max_engine_size};
}

ReleaseFile deno_release_files(const QString &release_address)
{
    const QString base = folder_address(release_address);
    return {deno_zip, QUrl(base + deno_zip), QUrl(base + deno_zip + QStringLiteral(".sha256sum")),
            max_deno_zip_size};
}

ReleaseFile ffmpeg_release_files(const QString &release_address)
{
    const QString base = folder_address(release_address);
    const QString zip = QStringLiteral("ffmpeg-master-latest-win64-gpl.zip");
    return {zip, QUrl(base + zip), QUrl(base + QStringLiteral("checksums.sha256")),
            max_ffmpeg_zip_size};
}

std::optional<QByteArray> sha256_in_sums(const QByteArray &sums, const QString &file_name)
{
    const auto sum_of = [](const QByteArray &hex_text) -> std::optional<QByteArray> {
        const QByteArray hex = hex_text.toLower();
        const QByteArray sum = QByteArray::fromHex(hex);
        if (sum.size() != 32 || sum.toHex() != hex)
            return std::nullopt;
        return sum;
    };
    // PowerShell's block: "Algorithm : SHA256", "Hash : <hex>", "Path : C:\...\<name>".
    QByteArray block_hash;
    QString block_path;
    for (const QByteArray &line : sums.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 3 && fields[1] == ":") {
            const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
            if (fields[0] == "Hash")
                block_hash = value;
            else if (fields[0] == "Path")
                block_path = QString::fromUtf8(value);
            continue;
        }
        QByteArray name = fields.value(1);
        // "*" marks a file summed in binary mode.
        if (name.startsWith('*'))
            name.remove(0, 1);
        if (fields.size() != 2 || QString::fromUtf8(name) != file_name)
            continue;
        return sum_of(fields[0]);
    }
    const QString block_name =
        block_path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    if (!block_hash.isEmpty() && block_name == file_name)
        return sum_of(block_hash);
    return std::nullopt;
}

QString replaced_name(const QString &program)
{
    return program + QStringLiteral(".replaced");
}

QString engine_in(const QString &folder)
{
    return join_path(folder, engine_file);
}

QString deno_in(const QString &folder)
{
    return join_path(folder, deno_file);
}

QString previous_name(const QString &program)
{
    return program + QStringLiteral(".previous");
}

Outcome<void> restore_previous_engine(const QString &folder)
{
    const QString engine = engine_in(folder);
    const QString previous = previous_name(engine);
    if (!QFile::exists(previous))
        return Failure{QStringLiteral("there is no previous yt-dlp in %1")
                           .arg(QDir::toNativeSeparators(folder))};
    const QString replaced = replaced_name(engine);
    QFile::remove(replaced);
    const Outcome<void> restored =
        put_in_place(engine, replaced, [&] { return rename_file(previous, engine); });
    QFile::remove(replaced);
    return restored;
}

void remove_replaced_programs(const QString &folder)
{
    for (const QString &program : QStringList{engine_file, deno_file} + ffmpeg_programs)
        QFile::remove(replaced_name(join_path(folder, program)));
}

ToolUpdate::ToolUpdate(Tool tool, const QString &release_address, QString folder, QObject *parent)
    : QObject(parent), tool_(tool), release_address_(release_address),
      release_(release_files(tool, release_address)), folder_(std::move(folder)),
      replaces_(QFile::exists(program_in(tool, folder_))),
      network_(std::make_unique<QNetworkAccessManager>())
{
}

ToolUpdate::~ToolUpdate()
{
    trial_.reset();
    if (!fresh_program_.isEmpty())
        QFile::remove(fresh_program_);
    // Ended with its owner (the window closing): nobody is told, nothing is kept.
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void ToolUpdate::start()
{
    for (const QUrl &url : {release_.sums, release_.url}) {
        if (const Outcome<void> checked = check_address(url); !checked)
            return fail(checked.reason());
    }
    // A build of the engine's own may no longer run on this system: its release says so.
    if (tool_ == Tool::engine && !engine_identifier().isEmpty())
        return fetch_update_spec();
    fetch_sums();
}

void ToolUpdate::get(const QUrl &address)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(stall_ms);
    // Each address a redirect leads to is checked as the first was, before it is asked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    reply_ = network_->get(request);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl &target) {
        if (const Outcome<void> checked = check_address(target); !checked) {
            // Ends in the finish of the fetch, which tells why.
            refused_redirect_ = checked.reason();
            reply_->abort();
            return;
        }
        emit reply_->redirectAllowed();
    });
}

void ToolUpdate::fetch_update_spec()
{
    const QUrl address(folder_address(release_address_) + QStringLiteral("_update_spec"));
    get(address);
    connect(reply_, &QNetworkReply::finished, this, [this, address] {
        QNetworkReply *reply = std::exchange(reply_, nullptr);
        reply->deleteLater();
        if (cancelling_)
            return fail({});
        if (!refused_redirect_.isEmpty())
            return fail(refused_redirect_);
        // A release without one locks no system out.
        if (reply->error() == QNetworkReply::ContentNotFoundError)
            return fetch_sums();
        if (reply->error() != QNetworkReply::NoError)
            return fail(QStringLiteral("the release's _update_spec could not be fetched from "
                                       "%1: %2")
                            .arg(address.toString(), reply->errorString()));
        const std::optional<QString> tag =
            locked_engine_tag(reply->read(max_sums_size), engine_identifier());
        if (!tag)
            return fetch_sums();
        const std::optional<QString> tagged = release_of_tag(release_address_, *tag);
        if (!tagged)
            return fail(QStringLiteral("the release says yt-dlp %1 is the newest that runs on "
                                       "this system, and %2 names no release by its tag")
                            .arg(*tag, release_address_));
        release_ = engine_release_files(*tagged);
        fetch_sums();
    });
}

void ToolUpdate::cancel()
{
    cancelling_ = true;
    if (reply_)
        reply_->abort();
    if (trial_)
        fail({});
}

void ToolUpdate::fetch_sums()
{
    get(release_.sums);
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        sums_ += reply_->readAll();
        if (sums_.size() > max_sums_size) {
            // Ends in the finish below, which tells why.
            too_large_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        QNetworkReply *reply = std::exchange(reply_, nullptr);
        reply->deleteLater();
        if (cancelling_)
            return fail({});
        if (!refused_redirect_.isEmpty())
            return fail(refused_redirect_);
        if (too_large_)
            return fail(QStringLiteral("the release's checksums at %1 are larger than %2 MiB")
                            .arg(release_.sums.toString())
                            .arg(max_sums_size >> 20));
        if (reply->error() != QNetworkReply::NoError)
            return fail(QStringLiteral("the release's checksums could not be fetched from %1: %2")
                            .arg(release_.sums.toString(), reply->errorString()));
        sums_ += reply->readAll();
        const std::optional<QByteArray> expected = sha256_in_sums(sums_, release_.name);
        sums_.clear();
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
    // Written beside its place, under a name of its own, and read back for its checksum: the
    // engine is renamed over its place once checked and tried, a zip unpacked and removed.
    file_ = std::make_unique<QTemporaryFile>(
        join_path(folder_, QStringLiteral("new-XXXXXX-") + release_.name));
    if (!file_->open())
        return fail(write_failure(*file_));
    get(release_.url);
    connect(reply_, &QNetworkReply::readyRead, this, &ToolUpdate::take_file_bytes);
    connect(reply_, &QNetworkReply::finished, this, [this, expected] { finish_file(expected); });
}

void ToolUpdate::take_file_bytes()
{
    const QByteArray bytes = reply_->readAll();
    if (bytes.isEmpty())
        return;
    if (file_->size() + bytes.size() > release_.max_size) {
        // Ends in finish_file, which tells why.
        too_large_ = true;
        reply_->abort();
        return;
    }
    // A full disk takes part of a write, then fails the rest.
    for (qint64 written = 0, last = 0; written < bytes.size(); written += last) {
        last = file_->write(bytes.constData() + written, bytes.size() - written);
        if (last <= 0) {
            // Ends in finish_file, which tells why.
            write_failed_ = true;
            reply_->abort();
            return;
        }
    }
    // Qt's own progress signal holds back the first ones.
    const QVariant total = reply_->header(QNetworkRequest::ContentLengthHeader);
    emit progress(file_->size(), total.isValid() ? total.toLongLong() : -1);
}

void ToolUpdate::finish_file(const QByteArray &expected)
{
    if (!cancelling_ && reply_->error() == QNetworkReply::NoError)
        take_file_bytes();
    QNetworkReply *reply = std::exchange(reply_, nullptr);
    reply->deleteLater();
    if (cancelling_)
        return fail({});
    if (!refused_redirect_.isEmpty())
        return fail(refused_redirect_);
    if (write_failed_ || file_->error() != QFileDevice::NoError || !file_->flush())
        return fail(write_failure(*file_));
    if (too_large_)
        return fail(QStringLiteral("%1 is larger than the %2 MiB allowed")
                        .arg(release_.name)
                        .arg(release_.max_size >> 20));
    if (reply->error() != QNetworkReply::NoError)
        return fail(QStringLiteral("%1 could not be fetched whole from %2: %3")
                        .arg(release_.name, release_.url.toString(), reply->errorString()));
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid() && file_->size() != declared.toLongLong())
        return fail(QStringLiteral("%1 arrived cut short: %2 of %3 bytes")
                        .arg(release_.name)
                        .arg(file_->size())
                        .arg(declared.toLongLong()));
    // The sum of what is on the disk, not of what arrived.
    QCryptographicHash written(QCryptographicHash::Sha256);
    if (!file_->seek(0) || !written.addData(file_.get()) || file_->error() != QFileDevice::NoError)
        return fail(QStringLiteral("%1 could not be read back: %2")
                        .arg(QDir::toNativeSeparators(file_->fileName()), file_->errorString()));
    if (written.result() != expected)
        return fail(
            QStringLiteral("%1 does not match the release's SHA-256 checksum").arg(release_.name));
    if (tool_ == Tool::ffmpeg)
        return finish(install_ffmpeg());
    if (tool_ == Tool::deno) {
        if (const Outcome<void> unpacked = unpack_deno(); !unpacked)
            return fail(unpacked.reason());
    } else {
        // Let go of by name: Qt keeps a temporary file open even once closed, and a file open
        // for writing cannot run.
        file_->setAutoRemove(false);
        fresh_program_ = file_->fileName();
        file_.reset();
    }
    try_program();
}

Outcome<void> ToolUpdate::unpack_deno()
{
    const Outcome<QList<ZipEntry>> entries = zip_entries(*file_);
    if (!entries)
        return Failure{release_.name + QStringLiteral(" cannot be unpacked: ") + entries.reason()};
    const std::optional<ZipEntry> entry = zip_entry_named(*entries, deno_file);
    if (!entry)
        return Failure{release_.name + QStringLiteral(" holds no ") + deno_file};
    QTemporaryFile fresh(join_path(folder_, QStringLiteral("new-XXXXXX-") + deno_file));
    if (!fresh.open())
        return Failure{write_failure(fresh)};
    if (const Outcome<void> written = unpack_zip_entry(*file_, *entry, fresh, max_deno_size);
        !written)
        return Failure{release_.name + QStringLiteral(" cannot be unpacked: ") + written.reason()};
    if (!fresh.flush())
        return Failure{write_failure(fresh)};
    fresh.setAutoRemove(false);
    fresh_program_ = fresh.fileName();
    file_.reset();
    return {};
}

void ToolUpdate::try_program()
{
    QFile::setPermissions(fresh_program_, QFile::permissions(fresh_program_) |
                                              QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                              QFileDevice::ExeOther);
    ChildProcess::Setup setup;
    setup.program = fresh_program_;
    setup.arguments = QStringList{QStringLiteral("--version")};
    trial_ = std::make_unique<ChildProcess>();
    const auto refuse = [this](const QString &why) {
        fail(QStringLiteral("the fetched %1 %2")
                 .arg(tool_ == Tool::deno ? QString(deno_file) : release_.name, why));
    };
    trial_->start_watched(setup, this, [this, refuse] {
        if (!trial_)
            return;
        QString why;
        if (const Outcome<void> started = trial_->start_outcome(); !started) {
            why = QStringLiteral("does not run: ") + started.reason();
        } else {
            // Its first line is all that is read: a program that floods costs nothing.
            constexpr qint64 enough = 4096;
            const QByteArray head = trial_->peek_output(enough);
            if (!trial_->has_ended() && !head.contains('\n') && head.size() < enough)
                return;
            if (!is_version_of(tool_, head))
                why = QStringLiteral("does not answer --version");
        }
        end_trial();
        // Out of the child's own signal: whoever hears the end may run an event loop.
        QTimer::singleShot(0, this, [this, refuse, why] {
            if (cancelling_)
                fail({});
            else if (why.isEmpty())
                finish(install_program());
            else
                refuse(why);
        });
    });
    QTimer::singleShot(stall_ms, this, [this, refuse, trial = trial_.get()] {
        if (trial_.get() == trial && trial)
            refuse(
                QStringLiteral("did not answer --version within %1 seconds").arg(stall_ms / 1000));
    });
}

void ToolUpdate::finish(const Outcome<QString> &installed_path)
{
    if (!installed_path)
        return fail(installed_path.reason());
    end_trial();
    file_.reset();
    emit installed(QDir::toNativeSeparators(*installed_path), unchanged_);
}

void ToolUpdate::end_trial()
{
    // Let go once the child's own signal has been delivered, not while it is.
    QTimer::singleShot(0, [trial = std::shared_ptr<ChildProcess>(std::move(trial_))] {});
}

Outcome<QString> ToolUpdate::install_program()
{
    const QString path = program_in(tool_, folder_);
    // The release in place already: nothing moves, so the program before it stays the
    // previous one rather than a copy of this.
    if (same_contents(fresh_program_, path)) {
        QFile::remove(std::exchange(fresh_program_, {}));
        unchanged_ = true;
        return path;
    }
    if (const Outcome<void> placed = put_program_in_place(fresh_program_, path); !placed)
        return Failure{placed.reason()};
    fresh_program_.clear();
    return path;
}

Outcome<QString> ToolUpdate::install_ffmpeg()
{
    const Outcome<QList<ZipEntry>> entries = zip_entries(*file_);
    if (!entries)
        return Failure{release_.name + QStringLiteral(" cannot be unpacked: ") + entries.reason()};
    // Both unpacked and checked before either takes a place.
    std::vector<std::unique_ptr<QSaveFile>> unpacked;
    for (const QString &program : ffmpeg_programs) {
        const std::optional<ZipEntry> entry = zip_entry_named(*entries, program);
        if (!entry)
            return Failure{release_.name + QStringLiteral(" holds no ") + program};
        auto &out =
            *unpacked.emplace_back(std::make_unique<QSaveFile>(join_path(folder_, program)));
        if (!out.open(QIODevice::WriteOnly))
            return Failure{QStringLiteral("%1 could not be written: %2")
                               .arg(QDir::toNativeSeparators(out.fileName()), out.errorString())};
        if (const Outcome<void> written =
                unpack_zip_entry(*file_, *entry, out, max_ffmpeg_program_size);
            !written) {
            out.cancelWriting();
            return Failure{release_.name + QStringLiteral(" cannot be unpacked: ") +
                           written.reason()};
        }
    }
    for (const auto &program : unpacked) {
        if (const Outcome<void> replaced = replace_program(*program); !replaced)
            return Failure{replaced.reason()};
    }
    return unpacked.front()->fileName();
}

void ToolUpdate::fail(const QString &reason)
{
    end_trial();
    file_.reset();
    if (!fresh_program_.isEmpty())
        QFile::remove(std::exchange(fresh_program_, {}));
    if (reason.isEmpty())
        emit cancelled();
    else
        emit failed(reason);
}

} // namespace tessel
