#include "console.h"
#include "display.h"
#include "main.h"
#include "runtime.h"
#include "settings.h"
#include "termination.h"
#include "worker.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    tessel::prepare_runtime();
    if (tessel::is_download_worker(argc, argv))
        return tessel::download_worker_main(argc, argv);
    if (!tessel::display_at_hand(argc, argv)) {
        tessel::print_line(QStringLiteral("tessel needs a graphical session: no DISPLAY or "
                                          "WAYLAND_DISPLAY is set (to try it without one, "
                                          "start it with QT_QPA_PLATFORM=offscreen)"),
                           tessel::Stream::err);
        return 1;
    }

    tessel::settings::load();
    const QApplication app(argc, argv);
    // Taken before the tool line is printed: from then on a termination signal closes the window.
    tessel::quit_on_termination_signals();
    // The folder of the running executable, whatever the first argument says.
    tessel::settings::find_ffmpeg(QCoreApplication::applicationFilePath());
    tessel::main();
    return 0;
}
