#include "main.h"
#include "message_pipe.h"
#include "settings.h"
#include "worker.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    // A worker's standard output is its message pipe: claim it before anything is printed.
    std::optional<tessel::MessagePipe> worker_pipe;
    if (tessel::is_download_worker(argc, argv))
        worker_pipe.emplace(tessel::MessagePipe::claim_stdout());

    tessel::settings::load();
    if (worker_pipe)
        return tessel::run_download_worker(*worker_pipe, argc, argv);

    tessel::settings::find_ffmpeg(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    const QApplication app(argc, argv);
    tessel::main();
    return 0;
}
