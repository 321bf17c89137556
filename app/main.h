#pragma once

#include <QStringList>

#include <memory>

class QTabWidget;
class QWidget;

namespace tessel {

class DownloadFrame;
class SettingsFrame;
class ToolsFrame;

// The main window with its notebook and tabs, filled from the stored settings.
class MainWindow final
{
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    MainWindow();
    ~MainWindow();

    // Another start of the program handed over its arguments: its addresses join the address
    // box, and the window comes to the front.
    void come_forward(const QStringList &arguments) const;

    std::unique_ptr<QWidget> root;
    QTabWidget *nb;
    // Destroyed before `root`: the Download tab stops its downloads while its widgets live.
    std::unique_ptr<DownloadFrame> frame1;
    std::unique_ptr<SettingsFrame> frame2;
    // Its output area is the process's console from here on.
    std::unique_ptr<ToolsFrame> frame3;
};

// Builds and shows the main window, then runs the event loop until it is closed; while
// another start's window is open, hands this start over to it instead. Needs a QApplication.
void main();

} // namespace tessel
