#include "engine.h"

#include "console.h"
#include "file_claim.h"
#include "programs.h"
#include "quoted.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace tessel {
namespace {

// The line that has the engine claim each file for this worker.
QString own_claim_option()
{
    return file_claim_option(QCoreApplication::applicationFilePath(),
                             QCoreApplication::applicationPid());
}

} // namespace

Engine::~Engine()
{
    close();
}

bool Engine::start(const QString &folder, const QStringList &urls)
{
    const QString program = find_programs(QCoreApplication::applicationFilePath()).engine;
    if (program.isEmpty()) {
        print_line(QStringLiteral("ERROR: the download engine yt-dlp was found neither beside "
                                  "tessel nor on the search path"),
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
    // The engine saves into its working folder: the folder exactly as chosen.
    setup.working_folder = folder;
    const auto refused = [](const Outcome<void> &check) {
        if (!check)
            print_line(QStringLiteral("ERROR: ") + check.reason(), Stream::err);
        return !check;
    };
    // The folder first: asking the engine its version costs a start of it.
    if (refused(check_working_folder(folder)) ||
        (!own_claim_option().isEmpty() && refused(check_engine(program))))
        return false;
    if (!folder.isEmpty() && !QDir().mkpath(folder)) {
        print_line(QStringLiteral("ERROR: cannot create the save folder ") + quoted(folder),
                   Stream::err);
        return false;
    }
    if (const Outcome<void> started = child_.start(setup); !started) {
        print_line(QStringLiteral("ERROR: cannot start the download engine %1: %2")
                       .arg(quoted(program), started.reason()),
                   Stream::err);
        return false;
    }
    end_on_termination(child_.pid());
    started_ = true;
    return true;
}

int Engine::download(const EngineOptions &opts, const QString &url)
{
    QByteArray config = engine_config(opts);
    if (const QString claim = own_claim_option(); !claim.isEmpty())
        config += claim.toUtf8() + '\n';
    // An address given here is the engine's one argument: positional, quoted whole.
    if (!url.isEmpty())
        config += shell_quoted(url).toUtf8() + '\n';
    child_.write_input(config);

    // The engine's own error lines can quote the proxy address, password and all.
    const QStringList secrets =
        proxy_secrets(QString::fromStdString(opts.value("proxy", std::string())));
    LineCutter cutter;
    const auto write_piece = [&secrets](QByteArrayView piece) {
        if (!piece.isEmpty())
            write_text(without_secrets(QString::fromUtf8(piece), secrets));
    };
    child_.read_lines_to_end(cutter, write_piece);
    write_piece(cutter.tail());
    end_on_termination(0);

    if (child_.crashed()) {
        print_line(QStringLiteral("ERROR: the download engine stopped unexpectedly"), Stream::err);
        return 1;
    }
    return child_.exit_code();
}

void Engine::close()
{
    end_on_termination(0);
    child_.stop(0);
}

} // namespace tessel
