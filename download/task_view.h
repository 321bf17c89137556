#pragma once

#include <QTableView>

#include <functional>

class QAction;

namespace tessel {

class TaskTable;

// The task table on screen: "Percent" as progress bars, and the row actions "Stop",
// "Resume", "Formats...", "Open Folder", "Copy URL", "Show Log", "Remove" and "Clear Finished"
// in a context menu and as keyboard shortcuts.
class TaskView final : public QTableView
{
    Q_OBJECT

public:
    // What the view asks its owner to do with a row's URL.
    struct RowHandlers
    {
        // Ends the running download.
        std::function<void(const QString &url)> stop;
        // Downloads it again into the row's folder, on from its partial file.
        std::function<void(const QString &url)> resume;
        // Lists the formats the engine offers and downloads the one picked.
        std::function<void(const QString &url)> formats;
        // Takes the row away, unless its download runs.
        std::function<void(const QString &url)> remove;
        // Takes away every row whose download succeeded.
        std::function<void()> clear_finished;
    };

    TaskView(TaskTable *tasks, RowHandlers handlers, QWidget *parent = nullptr);

    // The URL of the current row, or empty.
    QString current_url() const;

    // Enables each action as it applies to the current row. The view does so when the current
    // row changes; its owner calls it when a download starts or ends.
    void update_actions();

    QAction *stop_action;
    QAction *resume_action;
    QAction *formats_action;
    QAction *open_folder_action;
    QAction *copy_url_action;
    // Opens a window with the lines of the row's last run, as they stood then.
    QAction *show_log_action;
    // Takes the row away, unless its download runs.
    QAction *remove_action;
    // Takes away every row whose download succeeded.
    QAction *clear_finished_action;

private:
    void show_menu(const QPoint &at);
    // Whether the current row's download ended without its file: stopped or failed.
    bool resumable() const;
    // What the model keeps of the current row in `role`.
    QVariant current(int role) const;

    TaskTable *tasks_;
    RowHandlers handlers_;
};

} // namespace tessel
