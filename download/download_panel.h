#pragma once

#include "batch_progress.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class QWidget;

namespace tessel {

class ClipboardWatch;
class Run;
class Downloads;
class SpareKeeper;
class TaskbarButton;
class TaskTable;
class TaskView;

// The "Download" tab: the addresses, the save folder, the proxy switch and the task table.
// Whether a line of the address box, the blanks around it aside, is an address a press takes.
bool is_address(QStringView line);

class DownloadFrame final
{
    Q_DISABLE_COPY_MOVE(DownloadFrame)

public:
    struct DownloadRequest
    {
        QStringList urls;
        QString saveto;
        std::optional<QString> proxy;
    };

    explicit DownloadFrame(QTabWidget *nb);
    // Stops the running downloads first.
    ~DownloadFrame();

    // Asks for the save folder, stores it in the settings and shows it.
    void select_folder();

    // Opens a window of its own with a long text; returns at once.
    void msgbox(const QString &title, const QString &message);

    bool is_downloading(const QString &url) const;

    // The inputs of a press of "Download", or nothing when a check failed and the user was told.
    std::optional<DownloadRequest> prepare();

    // Starts one download per accepted address that is not already running or queued; beyond
    // the number of simultaneous downloads, an address waits in order, its row "Queued".
    void download_video();

    // Ends every running download's worker and waits for their threads, within three seconds;
    // false when some did not end by then.
    [[nodiscard]] bool shutdown();

    std::shared_ptr<Run> run_of(const QString &url) const;

    // Ends that download's worker and engine at once, or takes it out of the queue; its row
    // reads "Stopped" and the URL can be started again. With `place`, stops that video of the
    // playlist alone.
    void stop_download(const QString &url, int place = 0);

    // Adds addresses to the address box, one per line.
    void add_addresses(const QStringList &urls);

    // Starts waiting downloads while fewer than the saved limit run: the limit may have risen.
    void start_queued_downloads();

    // Looks again whether an engine should load for the next press: the settings may have
    // changed, or `anew`, the engine on disk.
    void keep_engine_ready(bool anew = false);

    // Asks the engine which formats it offers for `url` and downloads the one the user picks,
    // into the row's folder, else the chosen one.
    void choose_format(const QString &url);

    // The address "Formats..." beside the address box is for: the one on the cursor's line,
    // else the first in the box; empty for none.
    QString address_at_cursor() const;

    // Watches the clipboard for addresses while the settings say so.
    void watch_clipboard();

    // Downloads a row's URL again into its folder, on from its partial file: of a playlist the
    // videos that did not succeed, or with `place` the one there.
    void resume_download(const QString &url, int place = 0);

    // At the first press of "Download" without an engine: offers to get one, and says whether
    // the press ends there. Unset, the downloads start and fail with the reason.
    std::function<bool()> offer_engine;

    QLineEdit *path_entry;
    QPlainTextEdit *url_entry;
    QCheckBox *use_proxy;
    TaskTable *tree;
    TaskView *view;

private:
    // Scrolls the table to the row of `url`.
    void show_row(const QString &url);
    // On the GUI thread: shows a failure, or while a failure box is open adds it to the list
    // the next box shows.
    void report_failure(const QString &text);
    // On the GUI thread: the window title counts the running downloads, and the task bar
    // button shows their progress.
    void update_title();
    void show_progress();
    // The proxy address for a download: empty without "UseProxy"; nothing, and the user told,
    // when it is ticked and no proxy is set.
    std::optional<QString> proxy_for_download();
    // The folder a download of `url` saves into: its row's, else the chosen one.
    QString folder_for(const QString &url) const;
    QWidget *page_;
    // Before the downloads, which report to them until they end.
    std::unique_ptr<TaskbarButton> taskbar_;
    BatchProgress batch_progress_;
    std::unique_ptr<Downloads> downloads_;
    std::unique_ptr<SpareKeeper> spare_keeper_;
    ClipboardWatch *clipboard_watch_;
    // Failures waiting for the open box to close.
    QStringList unshown_failures_;
    bool failure_box_open_ = false;
    bool engine_offered_ = false;
};

} // namespace tessel
