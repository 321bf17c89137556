#pragma once

#include <QTreeView>

#include <functional>

class QAction;

namespace tessel {

class TaskTable;

// The task table on screen: "Percent" as progress bars, a playlist's videos under its row,
// and the row actions "Stop", "Resume", "Formats...", "Open Folder", "Copy URL", "Show Log",
// "Remove" and "Clear Finished" in a context menu and as keyboard shortcuts.
class TaskView final : public QTreeView
{
    Q_OBJECT

public:
    // What the view asks its owner to do with a row: its URL, and for a video of a playlist
    // its place there (0 for the address's own row).
    struct RowHandlers
    {
        // Ends the running download.
        std::function<void(const QString &url, int place)> stop;
        // Downloads it again into the row's folder, on from its partial file.
        std::function<void(const QString &url, int place)> resume;
        // Lists the formats the engine offers for the address and downloads the one picked.
        std::function<void(const QString &url)> formats;
        // Takes the row away, unless its download runs.
        std::function<void(const QString &url, int place)> remove;
        // Takes away every row whose download succeeded.
        std::function<void()> clear_finished;
    };

    TaskView(TaskTable *tasks, RowHandlers handlers, QWidget *parent = nullptr);

    // The URL of the current row, a video's that of its playlist, or empty.
    QString current_url() const;
    // The place of the current row's video in its playlist; 0 for an address's row.
    int current_place() const;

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

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The row actions in a menu at `at` in the viewport, over the row at `index`, made current.
    void show_menu(const QModelIndex &index, const QPoint &at);
    // Whether the current row's download ended without its file: stopped or failed.
    bool resumable() const;
    // Whether "Formats..." applies to the current row: an address's, not running.
    bool formats_apply() const;
    // What the model keeps of the current row in `role`.
    QVariant current(int role) const;

    TaskTable *tasks_;
    RowHandlers handlers_;
    bool menu_open_ = false;
};

} // namespace tessel
