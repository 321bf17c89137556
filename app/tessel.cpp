#include "main.h"
#include "settings.h"
#include "worker.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);

    tessel::settings::load();
    const QApplication app(argc, argv);
    // The folder of the running executable, whatever the first argument says.
    tessel::settings::find_ffmpeg(QCoreApplication::applicationFilePath());
    tessel::main();
    return 0;
}
