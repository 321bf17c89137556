/*
 * Builds the page of one tab and stands between its inputs and the downloads object that runs
 * them. A press reads the address box, folder entry and proxy switch, checks them, turns them into
 * engine options and hands these over. Results come back through three callbacks set in the
 * constructor, which drive notifications, the failure box, the window title and the task bar
 * progress. The table shows records that the downloads object owns, so it is created after that
 * object and deleted before it. The saved limit is handed over again before each start.
 */
#include "download_panel.h"

#include "address_drop.h"
#include "clipboard_watch.h"
#include "console.h"
#include "dialogs.h"
#include "downloads.h"
#include "engine_options.h"
#include "format_dialog.h"
#include "history.h"
#include "settings.h"
#include "spare_keeper.h"
#include "task_table.h"
#include "task_view.h"
#include "taskbar_button.h"
#include "weighted_row.h"
#include "widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

namespace tessel {
namespace {

// The options of a run, with the settings as they are at the press.
EngineOptions run_options(const QString &saveto, const QString &proxy)
{
    return make_engine_options(saveto, proxy, settings::ffmpeg(), settings::download_settings());
}

// The addresses a press takes from the box's text. A blank around an address is never part of
// it: the same address with a trailing blank would be a second download of one file.
QStringList addresses_in(const QString &text)
{
    QStringList urls;
    for (const QString &line : text.split(u'\n')) {
        if (is_address(line))
            urls << line.trimmed();
    }
    return urls;
}

// Whether a press would take an address from the box's text; stops at the first.
bool holds_address(const QString &text)
{
    // Runs on each edit of the box through the spare keeper's callback, so it walks views of the
    // text instead of copying every line. The views point into `text`, which outlives the loop.
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        if (is_address(line))
            return true;
    }
    return false;
}

} // namespace

bool is_address(QStringView line)
{
    return line.trimmed().startsWith(u"http");
}

// The tab widget owns page_ as its Qt parent, and page_ owns the controls made below. The lambdas
// capture `this`, while their connections are tied to page_.
DownloadFrame::DownloadFrame(QTabWidget *nb) : page_(new QWidget(nb))
{
    nb->addTab(page_, QStringLiteral("Download"));
    auto *save_label = new QLabel(QStringLiteral("SaveTo"), page_);
    path_entry = new QLineEdit(page_);
    auto *select_button = new QPushButton(QStringLiteral("Select"), page_);
    auto *url_label = new QLabel(QStringLiteral("VideoURL"), page_);
    url_entry = text_box(page_, 10);
    // A stopped run ends without a message, since stopping was the user's own act.
    const auto ended = [this](const Downloads::RunEnd &end) {
        if (end.stopped)
            return;
        if (!end.errors.isEmpty())
            report_failure(QStringLiteral("Failed to download ") + end.url + u'\n' +
                           end.errors.join(u'\n'));
        // Looked up after report_failure, which may have waited for the user: the row can be gone
        // by then, and a negative row number leaves the notice empty.
        const int row = downloads_->records().row_of(end.url);
        const QString notice = row < 0 ? QString() : downloads_->records().at(row).notice();
        notify(page_->window(), (end.succeeded ? QStringLiteral("Downloaded ")
                                               : QStringLiteral("Failed to download ")) +
                                    end.url + (notice.isEmpty() ? QString() : u'\n' + notice));
    };
    // Uses view, which is set only further down, and taskbar_, so it must not be called before
    // both exist.
    const auto changed = [this] {
        update_title();
        view->update_actions();
    };
    const auto history_problem = [this](const QString &problem) {
        print_line(problem, Stream::err);
        show_message(page_->window(), MessageKind::error, problem);
    };
    // The window is asked for here, so the tab widget must already sit in its main window;
    // otherwise the button is tied to whatever widget is topmost now. It is made before the
    // downloads, whose reports reach it.
    taskbar_ = std::make_unique<TaskbarButton>(page_->window());
    downloads_ = std::make_unique<Downloads>(page_, history_file(),
                                             Downloads::Reports{ended, changed, history_problem});
    downloads_->set_limit(settings::simultaneous_downloads());
    tree = new TaskTable(downloads_->records(), page_);
    // The callbacks go by position: stop, resume, choose a format, remove, remove finished.
    // Swapping two with the same signature would still compile.
    view = new TaskView(tree,
                        {[this](const QString &url, int place) { stop_download(url, place); },
                         [this](const QString &url, int place) { resume_download(url, place); },
                         [this](const QString &url) { choose_format(url); },
                         [this](const QString &url, int place) {
                             // A place of 3 removes that video of the playlist alone; 0 stands for
                             // the whole address.
                             if (place > 0)
                                 downloads_->remove_video(url, place);
                             else
                                 downloads_->remove(url);
                         },
                         [this] { downloads_->remove_finished(); }},
                        page_);
    // The first callback answers whether a press could start something now: with an address in the
    // box and an existing folder it gives the folder, else an empty string. The keeper is declared
    // after downloads_ in the class, so it is destroyed before the object it refers to.
    spare_keeper_ = std::make_unique<SpareKeeper>(
        *downloads_,
        [this] {
            const QString folder = path_entry->text();
            return holds_address(url_entry->toPlainText()) && QFileInfo(folder).isDir() ? folder
                                                                                        : QString();
        },
        page_->window());
    // Connected after the keeper is made, because the slot dereferences it. Text set by code fires
    // these signals too, so a chosen folder or a dropped address needs no extra call.
    QObject::connect(url_entry, &QPlainTextEdit::textChanged, page_,
                     [this] { keep_engine_ready(); });
    QObject::connect(path_entry, &QLineEdit::textChanged, page_, [this] { keep_engine_ready(); });
    // A screen reader names each control as the eye reads it beside its label.
    save_label->setBuddy(path_entry);
    url_label->setBuddy(url_entry);
    select_button->setAccessibleName(QStringLiteral("Select SaveTo"));
    select_button->setAccessibleDescription(QStringLiteral("Choose the folder to save into"));
    view->setAccessibleName(QStringLiteral("Download list"));
    view->setAccessibleDescription(
        QStringLiteral("A row for each address: URL, Size, Percent, ETA, Speed and Status"));
    use_proxy = new QCheckBox(QStringLiteral("UseProxy"), page_);
    auto *download_button = new QPushButton(QStringLiteral("Download"), page_);
    make_go_button(download_button);
    QObject::connect(select_button, &QPushButton::clicked, page_, [this] { select_folder(); });
    QObject::connect(download_button, &QPushButton::clicked, page_, [this] { download_video(); });
    auto *formats_button = new QPushButton(QStringLiteral("Formats..."), page_);
    formats_button->setToolTip(
        QStringLiteral("The formats yt-dlp offers for the address on the cursor's line"));
    QObject::connect(formats_button, &QPushButton::clicked, page_, [this] {
        if (const QString url = address_at_cursor(); !url.isEmpty())
            choose_format(url);
        else
            show_message(page_->window(), MessageKind::error,
                         QStringLiteral("Please input VideoURL firstly!"));
    });
    // Qt has separate codes for the main Return key and the keypad's Enter, so each gets its own
    // shortcut.
    for (const int enter : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *press = new QShortcut(QKeySequence(Qt::CTRL | enter), url_entry);
        // Limits the shortcut to the time the address box itself has the focus.
        press->setContext(Qt::WidgetShortcut);
        QObject::connect(press, &QShortcut::activated, page_, [this] { download_video(); });
    }
    auto *drop = new AddressDrop([this](const QStringList &urls) { add_addresses(urls); }, page_);
    // Drag events over a text edit arrive at its viewport, so the box is watched there and the
    // window separately.
    drop->watch(url_entry->viewport());
    drop->watch(page_->window());
    clipboard_watch_ =
        new ClipboardWatch([this] { return url_entry->toPlainText(); },
                           [this](const QStringList &urls) { add_addresses(urls); }, page_);
    // Needs clipboard_watch_, so it comes after the watcher is made.
    watch_clipboard();

    auto *page_layout = new QVBoxLayout(page_);
    page_layout->setContentsMargins(5, 5, 5, 5);
    // "Formats..." stands over the box it reads, on the label's line.
    auto *url_label_row = new QHBoxLayout;
    url_label_row->addWidget(url_label, 0, Qt::AlignLeft);
    url_label_row->addStretch(1);
    url_label_row->addWidget(formats_button);
    page_layout->addLayout(url_label_row);
    page_layout->addWidget(url_entry);
    // Extra width goes 1 : 8 : 1 : 1 : 1 to the controls' cells, so the folder entry grows most.
    auto *controls = new WeightedRow;
    save_label->setContentsMargins(0, 10, 0, 10);
    controls->add(save_label, 1, Qt::AlignLeft);
    // This cell holds 8 of 12 shares: of 120 spare pixels it gets 80 and each other cell 10.
    controls->add(path_entry, 8);
    controls->add(select_button, 1, Qt::AlignLeft);
    controls->add(use_proxy, 1, Qt::AlignRight);
    controls->add(download_button, 1, Qt::AlignRight);
    page_layout->addLayout(controls);
    page_layout->addWidget(view);
    // Extra height stays empty below the table.
    page_layout->addStretch(1);
    // Qt's default tab order follows creation, which would put the folder entry before the address
    // box; this list follows the layout instead.
    set_focus_order(
        {formats_button, url_entry, path_entry, select_button, use_proxy, download_button, view});
}

// Members are destroyed after this body, so the records outlive the table deleted here. Deleting a
// child widget takes it off its parent, so page_ will not delete it again. The result of the
// shutdown is dropped, as a destructor cannot pass it on.
DownloadFrame::~DownloadFrame()
{
    (void)shutdown();
    // The table shows the downloads' records: it goes first.
    delete view;
    delete tree;
}

void DownloadFrame::select_folder()
{
    const QString folder =
        choose_path(page_->window(), {PathKind::folder,
                                      QStringLiteral("Choose the folder to save into"),
                                      path_entry->text(),
                                      {}});
    // Cancelling keeps the folder the user had.
    if (folder.isEmpty())
        return;
    settings::set_saveto(folder);
    // The entry changes only after the file is written: when saving fails, the user is told and
    // the entry keeps its old text.
    if (const Outcome<void> saved = settings::save_conf(); !saved) {
        show_save_failure(page_->window(), settings::conf_file(), saved.reason());
        return;
    }
    path_entry->setText(folder);
}

void DownloadFrame::msgbox(const QString &title, const QString &message)
{
    open_text_window(page_->window(), title, message);
}

bool DownloadFrame::is_downloading(const QString &url) const
{
    // Answers from the table: true as soon as the address has a row, whatever that row's status.
    return tree->row_of(url) >= 0;
}

// Checks addresses, folder and proxy in this order and stops at the first failure, so a press
// shows one message at most.
std::optional<DownloadFrame::DownloadRequest> DownloadFrame::prepare()
{
    QWidget *window = page_->window();
    const QStringList urls = addresses_in(url_entry->toPlainText());
    if (urls.isEmpty()) {
        show_message(window, MessageKind::error, QStringLiteral("Please input VideoURL firstly!"));
        return std::nullopt;
    }
    // The rows, the history and the engine get the folder as the system writes it.
    const QString saveto = QDir::toNativeSeparators(path_entry->text());
    // Only an empty entry is refused; whether the folder exists is not tested here.
    if (saveto.isEmpty()) {
        show_message(window, MessageKind::error,
                     QStringLiteral("Please select dir to save videos firstly!"));
        return std::nullopt;
    }
    const std::optional<QString> proxy = proxy_for_download();
    if (!proxy)
        return std::nullopt;
    // "No proxy" changes its form here: proxy_for_download says it with an empty string and keeps
    // nullopt for a refusal, while in the request nullopt means a direct download.
    return DownloadRequest{urls, saveto,
                           proxy->isEmpty() ? std::nullopt : std::optional<QString>(*proxy)};
}

std::optional<QString> DownloadFrame::proxy_for_download()
{
    const int proxy_ticked = use_proxy->isChecked() ? 1 : 0;
    print_line(QStringLiteral("use_proxy = %1").arg(proxy_ticked));
    if (proxy_ticked == 0)
        return QString();
    const std::optional<QString> proxy = settings::proxy();
    // A blank stored proxy is refused like a missing one, so an empty result can only mean that
    // the box is not ticked.
    if (!proxy || proxy->isEmpty()) {
        show_message(page_->window(), MessageKind::error,
                     QStringLiteral("Please set proxy on tab: [setting]"));
        return std::nullopt;
    }
    return proxy;
}

void DownloadFrame::download_video()
{
    const std::optional<DownloadRequest> request = prepare();
    if (!request)
        return;
    // The order of the tests matters: the flag is spent only when no engine is set and an offer
    // can be made. The first such press finds it false and offers; later ones find it true and go
    // on to download. Coming after prepare, the offer is not made for a press with missing inputs.
    if (settings::engine().isEmpty() && offer_engine && !std::exchange(engine_offered_, true) &&
        offer_engine())
        return;
    downloads_->set_limit(settings::simultaneous_downloads());
    const QStringList duplicates = downloads_->download(
        request->urls, run_options(request->saveto, request->proxy.value_or(QString())));
    // front() needs a filled list, which prepare guarantees by refusing an empty one.
    show_row(request->urls.front());
    if (!duplicates.isEmpty())
        show_message(page_->window(), MessageKind::info,
                     QStringLiteral("These URLs are downloading:\n") + first_lines(duplicates));
}

void DownloadFrame::show_row(const QString &url)
{
    // Below the rows already there, it would be out of sight; the current row stays.
    view->scrollTo(tree->index(tree->row_of(url), TaskTable::url_column));
}

void DownloadFrame::report_failure(const QString &text)
{
    // While the box waits, other runs can end and come back into this method; they add their text
    // and leave. If A fails first and B and C fail while its box is open, the next box lists B and
    // C together. The list is emptied before each box opens, so nothing added meanwhile is lost.
    unshown_failures_ << text;
    if (failure_box_open_)
        return;
    // The box waits for the user; failures meanwhile make one list, not a box each.
    failure_box_open_ = true;
    // show_progress passes the flag to the task bar button, so it is called at both changes of the
    // flag. Both calls stand outside the loop, which keeps the state steady from the first box to
    // the last.
    show_progress();
    while (!unshown_failures_.isEmpty())
        show_message(page_->window(), MessageKind::error,
                     first_lines(std::exchange(unshown_failures_, {})));
    failure_box_open_ = false;
    show_progress();
}

void DownloadFrame::stop_download(const QString &url, int place)
{
    if (place > 0)
        downloads_->stop_video(url, place);
    else
        downloads_->stop(url);
}

void DownloadFrame::start_queued_downloads()
{
    // Handing over the saved limit is all that happens here; starting what it lets through is left
    // to the downloads object.
    downloads_->set_limit(settings::simultaneous_downloads());
}

void DownloadFrame::keep_engine_ready(bool anew)
{
    spare_keeper_->refresh(anew);
}

void DownloadFrame::add_addresses(const QStringList &urls)
{
    QString text = url_entry->toPlainText();
    for (const QString &url : urls) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += url;
    }
    // Set once for the whole list rather than per address. It replaces the document, so the box's
    // undo history starts afresh.
    url_entry->setPlainText(text);
}

void DownloadFrame::watch_clipboard()
{
    clipboard_watch_->set_on(settings::watch_clipboard());
}

void DownloadFrame::update_title()
{
    // The count takes in addresses that wait in the queue: five addresses with a limit of two read
    // "tessel - 5 downloading".
    const qsizetype running = downloads_->count();
    page_->window()->setWindowTitle(running > 0
                                        ? QStringLiteral("tessel - %1 downloading").arg(running)
                                        : QStringLiteral("tessel"));
    show_progress();
}

void DownloadFrame::show_progress()
{
    // Each change looks at every row: not where nothing would show it.
    if (!taskbar_->can_show())
        return;
    // Before Windows has made the button the next change tries again.
    (void)taskbar_->show(batch_progress_.update(downloads_->records()), failure_box_open_);
}

std::shared_ptr<Run> DownloadFrame::run_of(const QString &url) const
{
    return downloads_->run_of(url);
}

bool DownloadFrame::shutdown()
{
    return downloads_->shutdown();
}

// The row's folder wins over the entry, so a row begun in one folder goes on there, beside its
// partial file, after the user has chosen another. Without a row, or with no folder in it, the
// entry decides, and the result is empty when the entry is.
QString DownloadFrame::folder_for(const QString &url) const
{
    const int row = downloads_->records().row_of(url);
    const QString folder = row >= 0 ? downloads_->records().at(row).folder : QString();
    return folder.isEmpty() ? QDir::toNativeSeparators(path_entry->text()) : folder;
}

void DownloadFrame::resume_download(const QString &url, int place)
{
    const std::optional<QString> proxy = proxy_for_download();
    if (!proxy)
        return;
    downloads_->set_limit(settings::simultaneous_downloads());
    // Only the folder comes from the earlier run; the proxy, ffmpeg and the download settings are
    // those of this moment.
    downloads_->resume(url, place, run_options(folder_for(url), *proxy));
}

QString DownloadFrame::address_at_cursor() const
{
    // A block is a line as typed, so an address wrapped over several screen lines is still read
    // whole.
    const QString line = url_entry->textCursor().block().text();
    if (is_address(line))
        return line.trimmed();
    // value(0) gives an empty string for an empty list, where front() would need a check first.
    return addresses_in(url_entry->toPlainText()).value(0);
}

void DownloadFrame::choose_format(const QString &url)
{
    const QString folder = folder_for(url);
    if (folder.isEmpty()) {
        show_message(page_->window(), MessageKind::error,
                     QStringLiteral("Please select dir to save videos firstly!"));
        return;
    }
    const std::optional<QString> proxy = proxy_for_download();
    if (!proxy)
        return;
    // A copy for this download alone: the dialog gets the options as saved, then the pick replaces
    // format and part in the copy, and the saved settings stay as they are.
    DownloadSettings chosen = settings::download_settings();
    FormatDialog dialog(url, make_engine_options(folder, *proxy, settings::ffmpeg(), chosen),
                        page_->window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    chosen.format = dialog.chosen_format();
    // The dialog returns an optional inside an optional; a missing outer one and an empty inner
    // one both become "no part", which also replaces a part taken from the settings.
    chosen.part = dialog.chosen_part().value_or(std::nullopt);
    // Accepting without a format or a part starts nothing; either one alone is enough to go on.
    if (chosen.format.isEmpty() && !chosen.part)
        return;
    downloads_->set_limit(settings::simultaneous_downloads());
    const QStringList duplicates = downloads_->download(
        {url}, make_engine_options(folder, *proxy, settings::ffmpeg(), chosen));
    show_row(url);
    // When the address is still being downloaded, the pick is not applied to that run; the user is
    // only told.
    if (!duplicates.isEmpty())
        show_message(page_->window(), MessageKind::info,
                     QStringLiteral("These URLs are downloading:\n") + first_lines(duplicates));
}

} // namespace tessel
