/*
 * Sets up the window's three frames and decides whether this start gets a window at all.
 * MainWindow fills the frames from the stored settings and joins them by callbacks, so a change in
 * frame2 reaches the downloads in frame1. main() depends on its order: claim the single instance,
 * build the window, take later starts, capture the streams, add this start's own addresses, run
 * the loop. Once the loop ends, frame1 is shut down before the window is destroyed.
 */
#include "main.h"

#include "accessible_names.h"
#include "console.h"
#include "cookies_file.h"
#include "dialogs.h"
#include "download_panel.h"
#include "paths.h"
#include "quoted.h"
#include "settings.h"
#include "settings_panel.h"
#include "single_instance.h"
#include "start_addresses.h"
#include "termination.h"
#include "tools_panel.h"
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace tessel {

MainWindow::MainWindow() : root(std::make_unique<QWidget>())
{
    name_combo_boxes_by_their_labels();
    root->setWindowTitle(QStringLiteral("tessel"));
    place_window(root.get(), QSize(800, 600));

    const QString this_dir = QCoreApplication::applicationDirPath();
    const QString icon_path = join_path(this_dir, QStringLiteral("ts.png"));
    const QPixmap photo(icon_path);
    if (photo.isNull())
        print_line(QStringLiteral("cannot load the window icon ") + quoted(icon_path), Stream::err);
    else
        root->setWindowIcon(photo);

    nb = new QTabWidget(root.get());
    nb->setAccessibleName(QStringLiteral("Tabs"));
    frame1 = std::make_unique<DownloadFrame>(nb);
    frame2 = std::make_unique<SettingsFrame>(nb);
    frame3 = std::make_unique<ToolsFrame>(nb);

    if (const auto saveto = settings::saveto())
        frame1->path_entry->setText(QDir::toNativeSeparators(*saveto));
    // Goes in after whatever text the box already holds; an unset value leaves the box as the
    // frame built it.
    if (const auto videourl = settings::videourl()) {
        frame1->url_entry->moveCursor(QTextCursor::End);
        frame1->url_entry->insertPlainText(*videourl);
    }
    if (const auto proxy = settings::proxy())
        frame2->proxy_entry->setText(*proxy);
    // True tells frame1 only that the update was called for, not that the engine is there: the
    // result of update_tools is not looked at. The engine's arrival is reported through
    // engine_replaced below.
    frame1->offer_engine = [this] {
        const QString question =
            QStringLiteral("yt-dlp, the download engine, was not found. Get it now with \"%1\" "
                           "on the Setting tab?")
                .arg(frame2->update_tools_btn->text());
        if (!ask_question(root.get(), question))
            return false;
        frame2->show_tools();
        frame2->update_tools();
        return true;
    };

    frame2->saved = [this] {
        frame1->start_queued_downloads();
        frame1->keep_engine_ready();
        frame1->watch_clipboard();
    };
    frame2->engine_replaced = [this] { frame1->keep_engine_ready(true); };

    describe_combo_boxes(root.get());

    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(nb);
}

// Defaulted here and not in the header, where the frames are only forward-declared: unique_ptr
// needs the full types to delete them.
MainWindow::~MainWindow() = default;

void MainWindow::come_forward(const QStringList &arguments) const
{
    // Arguments without a web address leave the box alone, yet the window still comes forward: a
    // plain second start passes an empty list.
    const QStringList addresses = addresses_of_arguments(arguments);
    if (!addresses.isEmpty())
        frame1->add_addresses(addresses);
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
    root->raise();
    root->activateWindow();
}

void main()
{
    SingleInstance instance;
    if (!instance.is_first()) {
        if (const Outcome<void> handed = instance.hand_over(QCoreApplication::arguments().mid(1));
            !handed) {
            const QString text = QStringLiteral("tessel runs already, but ") + handed.reason();
            print_line(text, Stream::err);
            show_message(nullptr, MessageKind::error, text);
        } else {
            print_line(QStringLiteral("tessel runs already: its window comes to the front"));
        }
        // Reached after a failed hand-over too: this start never opens a second window beside the
        // first.
        return;
    }
    // The only window of its user: no worker of another one still runs.
    remove_cookie_copies_left();
    // Declared after the instance, so destroyed before it: the guard below first swaps in an empty
    // handler, then the window goes, and the lock is released last.
    const MainWindow window;
    instance.serve_later_starts(
        [&window](const QStringList &arguments) { window.come_forward(arguments); });
    // Closing may run events: a later start then finds the window going and is let go.
    const auto closing =
        qScopeGuard([&instance] { instance.serve_later_starts([](const QStringList &) {}); });
    // Qt's messages and whatever else reaches the standard streams join the output area.
    capture_standard_streams();
    // A quit sent before exec() does not stop the loop that exec() then starts, so the flag has to
    // be looked at here.
    if (termination_requested())
        return;
    // A browser starts tessel with the address it hands over.
    window.come_forward(QCoreApplication::arguments().mid(1));
    QApplication::exec();
    // A download that does not end would hold the window's end up for good: the process ends
    // without it.
    if (!window.frame1->shutdown())
        std::_Exit(EXIT_FAILURE);
}

} // namespace tessel
