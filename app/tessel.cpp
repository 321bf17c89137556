#include "main.h"
#include "settings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    tessel::settings::load();
    tessel::settings::find_ffmpeg(argc > 0 ? QString::fromLocal8Bit(argv[0]) : QString());
    const QApplication app(argc, argv);
    tessel::main();
    return 0;
}
