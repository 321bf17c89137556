#include "main.h"
#include "settings.h"
#include "worker.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);

    tessel::settings::load();
    tessel::settings::find_ffmpeg(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    const QApplication app(argc, argv);
    tessel::main();
    return 0;
}
