#include "download_panel.h"

#include "address_drop.h"
#include "console.h"
#include "dialogs.h"
#include "downloader.h"
#include "settings.h"
#include "task_table.h"
#include "task_view.h"
#include "text_box.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace tessel {
DownloadFrame::DownloadFrame(QTabWidget *nb) : page_(new QWidget(nb)), gui_(page_)
{
    nb->addTab(page_, QStringLiteral("Download"));
    auto *save_label = new QLabel(QStringLiteral("SaveTo"), page_);
    path_entry = new QLineEdit(page_);
    auto *select_button = new QPushButton(QStringLiteral("Select"), page_);
    auto *url_label = new QLabel(QStringLiteral("VideoURL"), page_);
    url_entry = text_box(page_, 10);
    tree = new TaskTable(page_);
    view = new TaskView(tree,
                        {[this](const QString &url) { return downloader_of(url) != nullptr; },
                         [this](const QString &url) { return folders_.value(url); },
                         [this](const QString &url) { stop_download(url); }},
                        page_);
    use_proxy = new QCheckBox(QStringLiteral("UseProxy"), page_);
    auto *download_button = new QPushButton(QStringLiteral("Download"), page_);
    download_button->setStyleSheet(QStringLiteral("color: white; background-color: green;"));
    QObject::connect(select_button, &QPushButton::clicked, page_, [this] { select_folder(); });
    QObject::connect(download_button, &QPushButton::clicked, page_, [this] { download_video(); });
    for (const int enter : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *press = new QShortcut(QKeySequence(Qt::CTRL | enter), url_entry);
        press->setContext(Qt::WidgetShortcut);
        QObject::connect(press, &QShortcut::activated, page_, [this] { download_video(); });
    }
    auto *drop = new AddressDrop([this](const QStringList &urls) { add_addresses(urls); }, page_);
    drop->watch(url_entry->viewport());
    drop->watch(page_->window());

    auto *grid = new QGridLayout(page_);
    grid->setContentsMargins(5, 5, 5, 5);
    const int weights[] = {1, 8, 1, 1, 1};
    for (int column = 0; column < 5; ++column)
        grid->setColumnStretch(column, weights[column]);
    grid->addWidget(url_label, 0, 0, 1, 5, Qt::AlignLeft);
    grid->addWidget(url_entry, 1, 0, 1, 5);
    save_label->setContentsMargins(0, 10, 0, 10);
    grid->addWidget(save_label, 2, 0, Qt::AlignLeft);
    grid->addWidget(path_entry, 2, 1);
    grid->addWidget(select_button, 2, 2, Qt::AlignLeft);
    grid->addWidget(use_proxy, 2, 3, Qt::AlignRight);
    grid->addWidget(download_button, 2, 4, Qt::AlignRight);
    grid->addWidget(view, 3, 0, 1, 5);
    // Extra height stays empty below the table.
    grid->setRowStretch(4, 1);
}

DownloadFrame::~DownloadFrame()
{
    shutdown();
}

void DownloadFrame::select_folder()
{
    const QString folder = choose_path(page_->window(), PathKind::folder);
    // Cancelling keeps the folder the user had.
    if (folder.isEmpty())
        return;
    settings::conf()["saveto"] = folder.toStdString();
    if (const auto error = settings::save_conf()) {
        show_save_failure(page_->window(), settings::conf_file(), *error);
        return;
    }
    path_entry->setText(folder);
}

void DownloadFrame::msgbox(const QString &title, const QString &message)
{
    auto *window = new QWidget(page_->window(), Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setGeometry(100, 100, 800, 600);
    auto *text = new QPlainTextEdit(message, window);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WordWrap);
    auto *close = new QPushButton(QStringLiteral("Close"), window);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(text);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    window->show();
}

bool DownloadFrame::is_downloading(const QString &url) const
{
    return tree->row_of(url) >= 0;
}

std::optional<DownloadFrame::DownloadRequest> DownloadFrame::prepare()
{
    QWidget *window = page_->window();
    QStringList urls;
    // A blank around an address is never part of it: the same address with a trailing blank
    // would be a second download of one file.
    for (const QString &line : url_entry->toPlainText().split(u'\n')) {
        const QString url = line.trimmed();
        if (url.startsWith(QStringLiteral("http")))
            urls << url;
    }
    if (urls.isEmpty()) {
        show_message(window, MessageKind::error, QStringLiteral("Please input VideoURL firstly!"));
        return std::nullopt;
    }
    const QString saveto = path_entry->text();
    if (saveto.isEmpty()) {
        show_message(window, MessageKind::error,
                     QStringLiteral("Please select dir to save videos firstly!"));
        return std::nullopt;
    }
    const int proxy_ticked = use_proxy->isChecked() ? 1 : 0;
    print_line(QStringLiteral("use_proxy = %1").arg(proxy_ticked));
    std::optional<QString> proxy;
    if (proxy_ticked == 1) {
        proxy = settings::conf_text("proxy");
        if (!proxy || proxy->isEmpty()) {
            show_message(window, MessageKind::error,
                         QStringLiteral("Please set proxy on tab: [setting]"));
            return std::nullopt;
        }
    }
    return DownloadRequest{urls, saveto, proxy};
}

void DownloadFrame::download_video()
{
    const std::optional<DownloadRequest> request = prepare();
    if (!request)
        return;
    QStringList duplicates;
    for (const QString &url : request->urls) {
        std::shared_ptr<Downloader> d;
        {
            const std::lock_guard lock(registry_mutex_);
            const auto entry = downloaders_.constFind(url);
            // A run that has not ended keeps its address, whatever its status: two runs of
            // one address would write one file. A failed run may go again once it has ended.
            if (entry != downloaders_.cend() &&
                (!entry->ended || entry->d->status() != QStringLiteral("error"))) {
                duplicates << url;
                continue;
            }
            if (entry != downloaders_.cend())
                d = entry->d;
        }
        if (!d)
            d = std::make_shared<Downloader>(
                tree, url, request->saveto, request->proxy.value_or(QString()), settings::ffmpeg());
        start_or_queue(d);
    }
    update_title();
    view->update_actions();
    if (!duplicates.isEmpty())
        show_message(page_->window(), MessageKind::info,
                     QStringLiteral("These URLs are downloading:\n") + first_lines(duplicates));
}

void DownloadFrame::start_or_queue(const std::shared_ptr<Downloader> &d)
{
    if (running_runs_ < settings::simultaneous_downloads() && queue_.empty()) {
        start_run(d);
        return;
    }
    {
        const std::lock_guard lock(registry_mutex_);
        downloaders_.insert(d->url, Registered{d, 0, false});
    }
    queue_.push_back(d);
    tree->show(d->url, LineRecord{QStringLiteral("Queued"), {}, {}, {}, {}});
}

void DownloadFrame::start_queued()
{
    while (!queue_.empty() && running_runs_ < settings::simultaneous_downloads()) {
        const std::shared_ptr<Downloader> d = queue_.front();
        queue_.pop_front();
        start_run(d);
    }
}

void DownloadFrame::start_run(const std::shared_ptr<Downloader> &d)
{
    quint64 run = 0;
    {
        const std::lock_guard lock(registry_mutex_);
        run = ++last_run_;
        downloaders_.insert(d->url, Registered{d, run, false});
    }
    // The folder this run saves into, for "Open Folder".
    folders_.insert(d->url, d->folder());
    ++running_runs_;
    ++running_threads_;
    try {
        std::thread([this, d, run] {
            start_downloader(d, run);
            --running_threads_;
        }).detach();
    } catch (const std::system_error &e) {
        // Out of threads: this download fails, the others go on.
        --running_runs_;
        --running_threads_;
        print_line(QStringLiteral("cannot start a thread for %1: %2")
                       .arg(d->url, QString::fromLocal8Bit(e.what())),
                   Stream::err);
        remove_downloader(d->url, run);
        tree->show(d->url, LineRecord{QStringLiteral("Failed"), {}, {}, {}, {}});
    }
}

void DownloadFrame::start_downloader(const std::shared_ptr<Downloader> &d, quint64 run)
{
    QStringList errors;
    try {
        errors = d->start();
    } catch (const std::exception &e) {
        // The worker could not be started: say so, and free the URL for another try.
        errors = QStringList{QString::fromUtf8(e.what())};
        print_line(errors.front(), Stream::err);
    }
    {
        const std::lock_guard lock(registry_mutex_);
        if (const auto entry = downloaders_.find(d->url);
            entry != downloaders_.end() && entry->run == run)
            entry->ended = true;
    }
    if (d->stopped()) {
        tree->show(d->url, LineRecord{QStringLiteral("Stopped"), {}, {}, {}, {}});
    } else {
        // A worker that could not start, or ended without a word, failed.
        if (d->status() == QStringLiteral("Start"))
            tree->show(d->url, LineRecord{QStringLiteral("Failed"), {}, {}, {}, {}});
        if (!errors.isEmpty()) {
            const QString text =
                QStringLiteral("Failed to download ") + d->url + u'\n' + errors.join(u'\n');
            gui_.run([this, &text] { report_failure(text); });
        }
    }
    remove_downloader(d->url, run);
    const bool succeeded = d->status() == QStringLiteral("Succeed");
    gui_.run([this, &d, succeeded] {
        --running_runs_;
        start_queued();
        update_title();
        view->update_actions();
        if (!d->stopped())
            notify(page_->window(), (succeeded ? QStringLiteral("Downloaded ")
                                               : QStringLiteral("Failed to download ")) +
                                        d->url);
    });
}

void DownloadFrame::report_failure(const QString &text)
{
    unshown_failures_ << text;
    if (failure_box_open_)
        return;
    // The box waits for the user; failures meanwhile make one list, not a box each.
    failure_box_open_ = true;
    while (!unshown_failures_.isEmpty())
        show_message(page_->window(), MessageKind::error,
                     first_lines(std::exchange(unshown_failures_, {})));
    failure_box_open_ = false;
}

void DownloadFrame::stop_download(const QString &url)
{
    const auto queued =
        std::find_if(queue_.begin(), queue_.end(), [&url](const auto &d) { return d->url == url; });
    if (queued != queue_.end()) {
        queue_.erase(queued);
        remove_downloader(url, 0);
        tree->show(url, LineRecord{QStringLiteral("Stopped"), {}, {}, {}, {}});
        update_title();
        return;
    }
    // A terminated worker takes its engine's whole process group with it at once.
    if (const std::shared_ptr<Downloader> d = downloader_of(url))
        d->stop();
}

void DownloadFrame::add_addresses(const QStringList &urls)
{
    QString text = url_entry->toPlainText();
    for (const QString &url : urls) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += url;
    }
    url_entry->setPlainText(text);
}

void DownloadFrame::update_title()
{
    qsizetype running = 0;
    {
        const std::lock_guard lock(registry_mutex_);
        running = downloaders_.size();
    }
    page_->window()->setWindowTitle(running > 0
                                        ? QStringLiteral("tessel - %1 downloading").arg(running)
                                        : QStringLiteral("tessel"));
}

void DownloadFrame::remove_downloader(const QString &url, quint64 run)
{
    const std::lock_guard lock(registry_mutex_);
    // A later run of the same address owns the entry now.
    if (const auto entry = downloaders_.find(url);
        entry != downloaders_.end() && entry->run == run) {
        downloaders_.erase(entry);
        print_line(QStringLiteral("xxxxx pop  ") + url);
    }
}

std::shared_ptr<Downloader> DownloadFrame::downloader_of(const QString &url) const
{
    const std::lock_guard lock(registry_mutex_);
    return downloaders_.value(url).d;
}

void DownloadFrame::shutdown()
{
    queue_.clear();
    gui_.close();
    tree->close();
    const auto stop_all = [this](bool force) {
        const std::lock_guard lock(registry_mutex_);
        for (const Registered &entry : std::as_const(downloaders_))
            entry.d->stop(force);
    };
    stop_all(false);
    if (!wait_while_closing([this] { return running_threads_ == 0; }, [&] { stop_all(true); })) {
        print_line(QStringLiteral("downloads did not stop in time"), Stream::err);
        std::quick_exit(EXIT_FAILURE);
    }
}

} // namespace tessel
