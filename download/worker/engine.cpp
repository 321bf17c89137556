#include "engine.h"

#include "console.h"
#include "file_claim.h"
#include "programs.h"
#include "quoted.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace tessel {

Engine::Engine(EngineOptions opts) : opts_(std::move(opts)) {}

Engine::~Engine()
{
    close();
}

int Engine::download(const QStringList &urls)
{
    const QString program = find_programs(QCoreApplication::applicationFilePath()).engine;
    if (program.isEmpty()) {
        print_line(QStringLiteral("ERROR: the download engine yt-dlp was found neither beside "
                                  "tessel nor on the search path"),
                   Stream::err);
        return 1;
    }
    return run(program, urls);
}

int Engine::run(const QString &program, const QStringList &urls)
{
    // The options travel on standard input: a proxy address can hold a password. The engine
    // leads a process group, so ending it also ends what it started.
    ChildProcess::Setup setup;
    setup.program = program;
    setup.arguments = QStringList{u"--ignore-config"_s,
                                  u"--config-locations"_s,
                                  u"-"_s,
                                  u"--encoding"_s,
                                  u"utf-8"_s,
                                  u"--"_s} +
                      urls;
    setup.input = true;
    setup.leads_group = true;
    // The engine saves into its working folder: the folder exactly as chosen.
    setup.working_folder = save_folder(opts_);
    const QString claim = file_claim_option(QCoreApplication::applicationFilePath(),
                                            QCoreApplication::applicationPid());
    const auto refused = [](const Outcome<void> &check) {
        if (!check)
            print_line(QStringLiteral("ERROR: ") + check.reason(), Stream::err);
        return !check;
    };
    // The folder first: asking the engine its version costs a start of it.
    if (refused(check_working_folder(setup.working_folder)) ||
        (!claim.isEmpty() && refused(check_engine(program))))
        return 1;
    if (!setup.working_folder.isEmpty() && !QDir().mkpath(setup.working_folder)) {
        print_line(QStringLiteral("ERROR: cannot create the save folder ") +
                       quoted(setup.working_folder),
                   Stream::err);
        return 1;
    }
    if (const Outcome<void> started = child_.start(setup); !started) {
        print_line(QStringLiteral("ERROR: cannot start the download engine %1: %2")
                       .arg(quoted(program), started.reason()),
                   Stream::err);
        return 1;
    }
    end_on_termination(child_.pid());
    QByteArray config = engine_config(opts_);
    if (!claim.isEmpty())
        config += claim.toUtf8() + '\n';
    child_.write_input(config);

    // The engine's own error lines can quote the proxy address, password and all.
    const QStringList secrets =
        proxy_secrets(QString::fromStdString(opts_.value("proxy", std::string())));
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
