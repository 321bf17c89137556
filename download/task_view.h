#pragma once

#include <QTableView>

#include <functional>

class QAction;

namespace tessel {

class TaskTable;

// The task table on screen: "Percent" as progress bars, and the row actions "Stop",
// "Open Folder", "Copy URL" and "Show Log" in a context menu and as keyboard shortcuts.
class TaskView final : public QTableView
{
    Q_OBJECT

public:
    // `stop` ends the download of a running row's URL.
    TaskView(TaskTable *tasks, std::function<void(const QString &url)> stop,
             QWidget *parent = nullptr);

    // The URL of the current row, or empty.
    QString current_url() const;

    // Enables each action as it applies to the current row. The view does so when the current
    // row changes; its owner calls it when a download starts or ends.
    void update_actions();

    QAction *stop_action;
    QAction *open_folder_action;
    QAction *copy_url_action;
    // Opens a window with the lines of the row's last run, as they stood then.
    QAction *show_log_action;

private:
    void show_menu(const QPoint &at);
    // What the model keeps of the current row in `role`.
    QVariant current(int role) const;

    TaskTable *tasks_;
    std::function<void(const QString &url)> stop_;
};

} // namespace tessel
