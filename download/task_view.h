#pragma once

#include <QTableView>

#include <functional>

class QAction;

namespace tessel {

class TaskTable;

// The task table on screen: "Percent" as progress bars, and the row actions "Stop",
// "Open Folder" and "Copy URL" in a context menu and as keyboard shortcuts.
class TaskView final : public QTableView
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<bool(const QString &url)> is_running;
        std::function<QString(const QString &url)> folder_of;
        std::function<void(const QString &url)> stop;
    };

    TaskView(TaskTable *tasks, Hooks hooks, QWidget *parent = nullptr);

    // The URL of the current row, or empty.
    QString current_url() const;

    // Enables each action as it applies to the current row. The view does so when the current
    // row changes; its owner calls it when a download starts or ends.
    void update_actions();

    QAction *stop_action;
    QAction *open_folder_action;
    QAction *copy_url_action;

private:
    void show_menu(const QPoint &at);

    TaskTable *tasks_;
    Hooks hooks_;
};

} // namespace tessel
