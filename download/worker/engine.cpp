#include "engine.h"

#include "console.h"
#include "cookies_file.h"
#include "engine_shell.h"
#include "engine_version.h"
#include "file_claim.h"
#include "paths.h"
#include "programs.h"
#include "proxy_secrets.h"
#include "quoted.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

// The engine's prompt for the options on its standard input, "Reading options from STDIN -
// EOF (Ctrl+D) to end:" (Ctrl+Z on Windows): tessel writes them, so it says nothing of the
// download, and shown it would empty the row's Status and fill its log.
bool is_options_prompt(QStringView piece)
{
    return piece.startsWith(u"Reading options from STDIN - EOF (") &&
           piece.trimmed().endsWith(u") to end:");
}

// One write of the engine is one of its messages, whatever line breaks a page put inside it:
// a title holding them would read as the engine's own lines. The line break that ends it and
// the carriage return that begins a redrawn progress line are no part of it. `part` is a piece
// of the write, its beginning and its end as told.
QByteArray as_one_line(QByteArrayView part, bool begins, bool ends)
{
    const auto is_break = [](char c) { return c == '\r' || c == '\n'; };
    qsizetype begin = 0, end = part.size();
    while (begins && begin < end && is_break(part[begin]))
        ++begin;
    while (ends && end > begin && is_break(part[end - 1]))
        --end;
    QByteArray line = part.sliced(begin, end - begin).toByteArray();
    line.replace('\r', ' ').replace('\n', ' ');
    return ends ? line + '\n' : line;
}

} // namespace

Engine::~Engine()
{
    close();
}

std::optional<EngineOptions> Engine::with_cookies_copy(const EngineOptions &opts,
                                                       QStringList &secrets)
{
    if (!opts.contains("cookiefile"))
        return opts;
    const QString path = QString::fromStdString(opts["cookiefile"].get<std::string>());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        print_line(QStringLiteral("ERROR: cannot read the cookies file %1: %2")
                       .arg(shown_path(path), file.errorString()),
                   Stream::err);
        return std::nullopt;
    }
    // Read no more than the limit, however the file grows meanwhile.
    const QByteArray text = file.read(max_cookies_file_size + 1);
    if (text.size() > max_cookies_file_size) {
        print_line(QStringLiteral("ERROR: the cookies file %1 is larger than %2 MiB; export the "
                                  "site's cookies alone to it")
                       .arg(shown_path(path))
                       .arg(max_cookies_file_size >> 20),
                   Stream::err);
        return std::nullopt;
    }
    const EngineCookies cookies = engine_cookies(text);
    if (cookies.count == 0) {
        print_line(QStringLiteral("ERROR: the cookies file %1 holds no cookie in the Netscape "
                                  "format")
                       .arg(shown_path(path)),
                   Stream::err);
        return std::nullopt;
    }
    for (const int line : cookies.left_out)
        print_line(QStringLiteral("WARNING: line %1 of the cookies file is not a cookie in the "
                                  "Netscape format; left out")
                       .arg(line),
                   Stream::err);
    secrets << cookies.secrets;
    cookies_copy_ = std::make_unique<QTemporaryFile>(
        QDir::temp().filePath(cookie_copy_name(QCoreApplication::applicationPid())));
    if (!cookies_copy_->open() || cookies_copy_->write(cookies.text) != cookies.text.size() ||
        !cookies_copy_->flush()) {
        print_line(QStringLiteral("ERROR: cannot copy the cookies file: ") +
                       cookies_copy_->errorString(),
                   Stream::err);
        return std::nullopt;
    }
    // Closed, so the engine may write it on any system; it goes with this object, or with the
    // worker when a signal ends it.
    cookies_copy_->close();
    remove_on_termination(cookies_copy_->fileName());
    const QString copy = QDir::toNativeSeparators(cookies_copy_->fileName());
    // The engine names a file it cannot read as Python writes a text, backslashes doubled.
    shown_as_ = {
        {copy, QDir::toNativeSeparators(path)},
        {QString(copy).replace(u'\\', QStringLiteral("\\\\")), QDir::toNativeSeparators(path)}};
    EngineOptions given = opts;
    given["cookiefile"] = copy.toStdString();
    return given;
}

void Engine::ask_version(const QString &program)
{
    ChildProcess::Setup setup;
    setup.program = program;
    setup.arguments = {u"--version"_s};
    // Ended with the worker, and with whatever it started, as the engine is.
    setup.leads_group = true;
    // One that cannot start says why when the download starts it.
    if (!version_probe_.start(setup)) {
        version_ = QString();
        return;
    }
    end_probe_on_termination(version_probe_.pid());
}

QString Engine::version()
{
    if (!version_ && version_probe_.pid() == 0)
        return {};
    if (!version_) {
        constexpr int version_wait_ms = 30000;
        QByteArray printed;
        const QDeadlineTimer deadline(version_wait_ms);
        while (!deadline.hasExpired() &&
               version_probe_.wait_for_output(int(deadline.remainingTime())))
            printed += version_probe_.read_output();
        version_probe_.stop(0);
        end_probe_on_termination(0);
        version_ = QString::fromUtf8(printed).section(u'\n', 0, 0).trimmed();
    }
    return *version_;
}

bool Engine::start(const QString &folder, const QStringList &urls)
{
    const Programs programs = find_programs(QCoreApplication::applicationFilePath());
    program_ = programs.engine;
    const QString &program = program_;
    deno_ = programs.deno;
    if (program.isEmpty()) {
        print_line(QStringLiteral("ERROR: the download engine yt-dlp was found neither in the "
                                  "tools folder %1, beside tessel, nor on the search path")
                       .arg(shown_path(tools_folder())),
                   Stream::err);
        return false;
    }
    // The options travel on standard input: a proxy address can hold a password. The engine
    // leads a process group, so ending it also ends what it started.
    ChildProcess::Setup setup;
    setup.program = program;
    setup.arguments = QStringList{u"--ignore-config"_s, u"--config-locations"_s, u"-"_s,
                                  u"--encoding"_s, u"utf-8"_s};
    if (!urls.isEmpty())
        setup.arguments << u"--"_s << urls;
    setup.input = true;
    setup.leads_group = true;
    setup.writes_apart = true;
    // The engine saves into its working folder: the folder exactly as chosen.
    setup.working_folder = folder;
    const auto refused = [](const Outcome<void> &check) {
        if (!check)
            print_line(QStringLiteral("ERROR: ") + check.reason(), Stream::err);
        return !check;
    };
    // The folder first: asking the engine its version costs a start of it.
    if (refused(check_working_folder(folder)))
        return false;
    // Only where the engine is told something by it. The claims where the search path cannot
    // carry the plugin, and the runtime tessel found or, on a system where the engine would look
    // for one in its working folder, that there is none, depend on what the engine takes.
    const bool claims = claims_are_asked();
    if (claims && !QFileInfo::exists(claim_plugin_package())) {
        print_line(QStringLiteral("ERROR: tessel's claim plugin %1 is missing: install tessel "
                                  "again")
                       .arg(shown_path(QDir::toNativeSeparators(claim_plugin_package()))),
                   Stream::err);
        return false;
    }
    python_path_holds_plugin_ = claims && put_on_python_path(program, claim_plugin_package());
    const bool routes_claims = claims && !python_path_holds_plugin_;
    if (!version_ && (routes_claims || !deno_.isEmpty() || engine_seeks_runtimes_in_working_folder))
        ask_version(program);
    if (routes_claims && refused(check_engine(program, [this] { return version(); })))
        return false;
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        print_line(QStringLiteral("ERROR: cannot create the save folder ") + shown_path(folder),
                   Stream::err);
        return false;
    }
    folder_identity_ = folder_identity(folder);
    if (urls.isEmpty())
        qputenv(engine_kept_ready_variable, "1");
    if (const Outcome<void> started = child_.start(setup); !started) {
        print_line(QStringLiteral("ERROR: cannot start the download engine %1: %2")
                       .arg(shown_path(program), started.reason()),
                   Stream::err);
        return false;
    }
    end_on_termination(child_.pid());
    started_ = true;
    // A spare has the time to hear the answer while it waits for its download.
    if (urls.isEmpty())
        version();
    return true;
}

bool Engine::works_in(const QString &folder) const
{
    return !folder_identity_.isEmpty() && folder_identity(folder) == folder_identity_;
}

int Engine::download(const EngineOptions &opts, const QString &url)
{
    // The engine's own error lines can quote the proxy address, password and all.
    QStringList secrets = proxy_secrets(QString::fromStdString(opts.value("proxy", std::string())));
    std::optional<EngineOptions> given = with_cookies_copy(opts, secrets);
    if (!given)
        return 1;
    given = with_js_runtime(*std::move(given), version(), deno_);
    QByteArray config = engine_config(*given);
    if (const QString claim = file_claim_options(QCoreApplication::applicationFilePath(),
                                                 QCoreApplication::applicationPid(), version(),
                                                 python_path_holds_plugin_);
        !claim.isEmpty())
        config += claim.toUtf8() + '\n';
    // An address given here is the engine's one argument: positional, quoted whole.
    if (!url.isEmpty())
        config += shell_quoted(url).toUtf8() + '\n';
    child_.write_input(config);

    // Asked for the formats, the engine prints its description of the video as one line,
    // megabytes long for a big site's; its console lines are cut much shorter.
    constexpr qsizetype max_description = 64LL << 20;
    LineCutter cutter =
        given->value("dump_single_json", false) ? LineCutter(max_description) : LineCutter();
    QString last_error;
    const bool from_start = given->value("live_from_start", false);
    refused_live_start_ = false;
    const auto write_piece = [this, &secrets, &last_error, from_start](QByteArrayView piece) {
        if (piece.isEmpty())
            return;
        QString text = QString::fromUtf8(piece);
        if (is_options_prompt(text))
            return;
        text = without_secrets(text, secrets);
        // What the engine says of its copy of the cookies file is said of the user's file.
        for (const auto &[copy, original] : std::as_const(shown_as_))
            text.replace(copy, original);
        if (text.startsWith(u"ERROR:")) {
            last_error = text.trimmed();
            // Held back: the worker downloads the stream again from now.
            if (from_start &&
                text.contains(u"--live-from-start is passed, but there are no formats")) {
                refused_live_start_ = true;
                return;
            }
        }
        write_text(text);
    };
    if (!child_.read_writes_to_end([&](QByteArrayView part, bool begins, bool ends) {
            cutter.feed(as_one_line(part, begins, ends), write_piece);
        }))
        child_.read_lines_to_end(cutter, write_piece);
    write_piece(cutter.tail());
    end_on_termination(0);

    if (child_.crashed()) {
        // A refused claim ends the engine on purpose, once it said why.
        if (!is_claim_refusal(last_error))
            print_line(QStringLiteral("ERROR: the download engine stopped unexpectedly"),
                       Stream::err);
        return 1;
    }
    if (child_.exit_code() != 0 && !is_claim_refusal(last_error) && !refused_live_start_)
        tell_age(last_error);
    return child_.exit_code();
}

void Engine::tell_age(const QString &reason)
{
    // Sites change faster than old engines: their failures are likely to be the age's.
    if (version_probe_.pid() == 0)
        ask_version(program_);
    const QString notice = engine_age_notice(version(), QDate::currentDate());
    if (notice.isEmpty())
        return;
    print_line((reason.isEmpty() ? QStringLiteral("ERROR: the download failed") : reason) +
                   QStringLiteral(" (%1 on the Setting tab)").arg(notice),
               Stream::err);
}

void Engine::close()
{
    started_ = false;
    remove_on_termination({});
    end_on_termination(0);
    child_.stop(0);
    end_probe_on_termination(0);
    version_probe_.stop(0);
}

} // namespace tessel
