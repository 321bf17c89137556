// The floor of starting a Qt program: a Qt Core process that exits at once.
#include <QCoreApplication>

int main(int argc, char *argv[])
{
    const QCoreApplication app(argc, argv);
    return 0;
}
