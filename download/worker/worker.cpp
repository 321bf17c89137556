#include "worker.h"

#include "console.h"
#include "engine.h"
#include "file_claim.h"
#include "message_pipe.h"
#include "settings.h"
#include "tee_out.h"
#include "worker_protocol.h"

#include <QCoreApplication>
#include <QFile>

#include <cstring>
#include <stdexcept>

namespace tessel {
namespace {

void print_failure(const QString &reason)
{
    print_line(QStringLiteral("ERROR: the download worker failed: ") + reason, Stream::err);
}

// The worker's arguments, the first line of its input; a spare starts its engine first and
// reads them from the next line. Nothing when a spare's input ends first: its download is
// not wanted.
std::optional<Outcome<WorkerArguments>> read_worker_arguments(QFile &input, Engine &engine)
{
    QByteArray line = input.readLine();
    if (const std::optional<QString> folder = decode_spare_request(line)) {
        if (!engine.start(*folder))
            return Outcome<WorkerArguments>(Failure{QStringLiteral("its engine did not start")});
        line = input.readLine();
        if (line.isEmpty())
            return std::nullopt;
        Outcome<WorkerArguments> arguments = decode_worker_arguments(line);
        if (arguments &&
            (save_folder(arguments->opts) != *folder || !fits_engine_config(arguments->url)))
            return Outcome<WorkerArguments>(
                Failure{QStringLiteral("a spare was given a download it cannot take")});
        // Another folder took the path while the engine waited: it starts afresh in that one.
        if (arguments && !engine.works_in(*folder))
            engine.close();
        return arguments;
    }
    return decode_worker_arguments(line);
}

} // namespace

bool is_download_worker(int argc, char *argv[])
{
    return (argc == 2 && std::strcmp(argv[1], download_worker_switch) == 0) ||
           is_file_claim(argc, argv);
}

int download_worker_main(int argc, char *argv[])
{
    if (is_file_claim(argc, argv))
        return file_claim_main(argc, argv);
    // Standard output is the message pipe: claim it before anything is printed.
    std::optional<MessagePipe> pipe = MessagePipe::claim_stdout();
    if (!pipe) {
        print_line(QStringLiteral("ERROR: the download worker has no message pipe"), Stream::err);
        return 1;
    }
    try {
        // First, so every thread of the worker leaves the ending signals to the waiting one.
        // Its thread may not be had when the system runs short; that ends this worker only.
        end_engine_on_termination();
        settings::load();
        const QCoreApplication app(argc, argv);
        QFile input;
        if (!input.open(stdin, QIODevice::ReadOnly)) {
            print_failure(QStringLiteral("cannot read the worker's arguments"));
            return 1;
        }
        Engine engine;
        const std::optional<Outcome<WorkerArguments>> arguments =
            read_worker_arguments(input, engine);
        if (!arguments)
            return 0;
        if (!*arguments) {
            print_failure(arguments->reason());
            return 1;
        }
        _download(*pipe, engine, (*arguments)->url, (*arguments)->opts);
        return 0;
    } catch (const std::exception &e) {
        // What still throws ends the worker: a pipe closed under the engine's output, or a
        // thread the system cannot give.
        try {
            print_failure(QString::fromUtf8(e.what()));
        } catch (const std::exception &) {
            // The pipe is gone; nobody is left to tell.
        }
        return 1;
    }
}

void _download(MessagePipe &pipe, Engine &engine, const QString &url, const EngineOptions &opts)
{
    set_stream_writer(Stream::out, [tee = TeeOut(pipe)](const QString &text) { tee.write(text); });
    set_stream_writer(Stream::err, [tee = TeeOut(pipe)](const QString &text) { tee.write(text); });
    {
        const auto run = [&engine, &url](const EngineOptions &given) {
            // A spare's engine runs already and takes the address with its options.
            const bool spare = engine.started();
            const int error_code = spare || engine.start(save_folder(given), {url})
                                       ? engine.download(given, spare ? url : QString())
                                       : 1;
            engine.close();
            return error_code;
        };
        int error_code = run(opts);
        // Most sites keep no live stream from its start: theirs comes from now.
        if (error_code != 0 && engine.refused_live_start()) {
            print_line(QStringLiteral("[live] The site keeps no start of this live stream: it "
                                      "is downloaded from now"));
            EngineOptions from_now = opts;
            from_now.erase("live_from_start");
            error_code = run(from_now);
        }
        print_line(result_line(error_code != 0 ? RunResult::failed : RunResult::succeeded));
    }
    set_stream_writer(Stream::out, {});
    set_stream_writer(Stream::err, {});
}

} // namespace tessel
