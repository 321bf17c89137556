// The floor a start of tessel is measured against: a bare Qt window of the widgets its first
// paint shows, three tabs, a text area and a tree, and nothing else.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(800, 600);
    auto *tabs = new QTabWidget(&window);
    for (const char *name : {"Download", "Setting", "Video Tools"})
        tabs->addTab(new QWidget, QString::fromLatin1(name));
    auto *page = new QVBoxLayout(tabs->widget(0));
    page->addWidget(new QPlainTextEdit);
    page->addWidget(new QTreeView);
    (new QVBoxLayout(&window))->addWidget(tabs);
    window.show();
    return app.exec();
}
