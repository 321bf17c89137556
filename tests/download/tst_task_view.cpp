#include "address_drop.h"
#include "dialogs.h"
#include "progress_delegate.h"
#include "task_rows.h"
#include "task_table.h"
#include "task_view.h"
#include "worker_protocol.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// The row actions the view enables, by their first letters.
QString enabled_actions(const tessel::TaskView &view)
{
    QStringList shown;
    for (const auto &[letter, action] : {std::pair{"S", view.stop_action},
                                         {"R", view.resume_action},
                                         {"F", view.formats_action},
                                         {"O", view.open_folder_action},
                                         {"C", view.copy_url_action},
                                         {"L", view.show_log_action},
                                         {"D", view.remove_action}}) {
        if (action->isEnabled())
            shown << letter;
    }
    return shown.join(' ');
}

} // namespace

// The task table on screen: progress bars, row actions, dropped addresses.
class TestTaskView : public QObject
{
    Q_OBJECT

private slots:
    void actions_follow_the_row_state_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("enabled"); // the actions enabled, by their first letters
        // A running row can be stopped but not removed, resumed or asked for formats.
        QTest::newRow("running") << 0 << "S O C L";
        QTest::newRow("stopped") << 1 << "R F O C L D";
        // O is missing because the folder does not exist, and L because no lines were logged.
        QTest::newRow("failed, folder gone, no log") << 2 << "R F C D";
        // A finished download offers no R, since there is nothing left to resume.
        QTest::newRow("succeeded") << 3 << "F O C L D";
        QTest::newRow("no row") << -1 << "";
    }

    void actions_follow_the_row_state()
    {
        QFETCH(int, row);
        QFETCH(QString, enabled);
        const QTemporaryDir folder;
        const QStringList urls = {"http://running", "http://stopped", "http://gone", "http://done"};
        const QStringList statuses = {"[download]  5.0% of 1.00MiB", "[download] 6.0% of 1.00MiB",
                                      tessel::result_line(tessel::RunResult::failed),
                                      tessel::result_line(tessel::RunResult::succeeded)};
        QStringList stopped, resumed, asked;
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        tessel::TaskView view(&tasks, {[&](const QString &url, int) { stopped << url; },
                                       [&](const QString &url, int) { resumed << url; },
                                       [&](const QString &url) { asked << url; },
                                       [](const QString &, int) {}, [] {}});
        for (int i = 0; i < urls.size(); ++i) {
            const int at =
                records.row_for(urls[i], i == 2 ? "/nonexistent" : folder.path(), i == 0);
            tessel::RunUpdate update = updates_of({statuses[i]}).constFirst();
            if (i == 2)
                update.lines.clear();
            records.show(at, update);
        }
        records.set_state(1, tessel::TaskState::stopped);
        view.setCurrentIndex(tasks.index(row, 0));

        QCOMPARE(enabled_actions(view), enabled);
        QVERIFY(view.clear_finished_action->isEnabled());
        view.stop_action->trigger();
        view.resume_action->trigger();
        view.formats_action->trigger();
        QCOMPARE(stopped, enabled.contains('S') ? QStringList{urls[row]} : QStringList());
        QCOMPARE(resumed, enabled.contains('R') ? QStringList{urls[row]} : QStringList());
        QCOMPARE(asked, enabled.contains('F') ? QStringList{urls[row]} : QStringList());
    }

    // A playlist's videos stand under its row; each video's actions are its own.
    void videos_of_a_playlist_have_rows_and_actions_of_their_own_data()
    {
        QTest::addColumn<int>("place"); // 0: the address's row
        QTest::addColumn<QString>("enabled");
        QTest::newRow("the playlist") << 0 << "S O C L";
        QTest::newRow("downloading") << 1 << "S O C L";
        QTest::newRow("failed") << 2 << "R O C L D";
        QTest::newRow("to come") << 3 << "S O C D";
    }

    void videos_of_a_playlist_have_rows_and_actions_of_their_own()
    {
        QFETCH(int, place);
        QFETCH(QString, enabled);
        const QTemporaryDir folder;
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        QList<std::pair<QString, int>> asked;
        const auto ask = [&asked](const QString &url, int place) { asked.append({url, place}); };
        tessel::TaskView view(&tasks, {ask, ask, [](const QString &) {}, ask, [] {}});
        const QAbstractItemModelTester tester(&tasks);
        const int row = records.row_for("http://list", folder.path(), true);
        for (const char *line :
             {"[download] Downloading playlist: L",
              "[generic] Playlist L: Downloading 3 items of 3",
              "[download] Downloading item 2 of 3", "ERROR: gone",
              "[download] Downloading item 1 of 3", "[download] Destination: one.mp4"})
            show_engine_line(records, row, line);
        const QModelIndex playlist = tasks.index(row, 0);
        QCOMPARE(tasks.rowCount(playlist), 3);
        QVERIFY(view.isExpanded(playlist));
        QCOMPARE(tasks.index(0, 0, playlist).data().toString(), QString("one.mp4"));
        QCOMPARE(tasks.index(2, 0, playlist).data().toString(), QString("Video 3"));
        QVERIFY(tasks.index(1, tessel::TaskTable::status_column, playlist)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(">gone<"));
        QCOMPARE(tasks.index(0, 0, playlist).data(tessel::TaskTable::url_role).toString(),
                 QString("http://list"));
        QCOMPARE(tasks.index(row, tessel::TaskTable::status_column).data().toString(),
                 QString("0/3"));

        view.setCurrentIndex(place == 0 ? playlist : tasks.index(place - 1, 0, playlist));
        QCOMPARE(enabled_actions(view), enabled);
        QList<std::pair<QString, int>> expected;
        for (const auto &[letter, action] : {std::pair{'S', view.stop_action},
                                             {'R', view.resume_action},
                                             {'D', view.remove_action}}) {
            action->trigger();
            if (enabled.contains(letter))
                expected.append({"http://list", place});
        }
        QCOMPARE(asked, expected);
    }

    // Rows taken away above a playlist: its videos, the current row among them, are found where
    // they now stand, while the view hears of each removal.
    // A single download's address starts at the table's edge, as in a table; only a playlist's
    // row has a fold marker before it, which a click folds and unfolds.
    void only_a_playlist_has_a_fold_marker()
    {
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        tessel::TaskView view(&tasks, {[](const QString &, int) {}, [](const QString &, int) {},
                                       [](const QString &) {}, [](const QString &, int) {}, [] {}});
        show_line(records, "http://single", "[download] 5.0%");
        const int row = records.row_for("http://list", {}, true);
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[generic] Playlist L: Downloading 2 items of 2"})
            show_engine_line(records, row, line);
        view.resize(600, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QModelIndex single = tasks.index(0, 0);
        const QModelIndex playlist = tasks.index(row, 0);
        QCOMPARE(view.visualRect(single).left(), 0);
        QCOMPARE(view.visualRect(playlist).left(), 0);
        QVERIFY(view.visualRect(tasks.index(0, 0, playlist)).left() > 0);
        const auto click_left_edge = [&view](const QModelIndex &index) {
            const QRect cell = view.visualRect(index);
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                              QPoint(cell.left() + 4, cell.center().y()));
        };
        QVERIFY(view.isExpanded(playlist));
        click_left_edge(playlist);
        QVERIFY(!view.isExpanded(playlist));
        click_left_edge(playlist);
        QVERIFY(view.isExpanded(playlist));
        // Elsewhere on its row, a click picks the row and folds nothing.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(playlist).center());
        QVERIFY(view.isExpanded(playlist));
        QCOMPARE(view.currentIndex().row(), row);
        // Left and Right fold and unfold it too.
        QTest::keyClick(&view, Qt::Key_Left);
        QVERIFY(!view.isExpanded(playlist));
        QTest::keyClick(&view, Qt::Key_Right);
        QVERIFY(view.isExpanded(playlist));
    }

    void rows_taken_away_above_a_playlist_leave_its_videos_found()
    {
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        tessel::TaskView view(&tasks, {[](const QString &, int) {}, [](const QString &, int) {},
                                       [](const QString &) {}, [](const QString &, int) {}, [] {}});
        const QAbstractItemModelTester tester(&tasks);
        const QString succeeded = tessel::result_line(tessel::RunResult::succeeded);
        for (const char *url : {"http://done/1", "http://kept", "http://done/2"})
            show_line(records, url, QString(url) == "http://kept" ? "[download] 5.0%" : succeeded);
        const int row = records.row_for("http://list", "/v", true);
        for (const char *line : {"[download] Downloading playlist: L",
                                 "[generic] Playlist L: Downloading 2 items of 2",
                                 "[download] Downloading item 2 of 2"})
            show_engine_line(records, row, line);
        view.setCurrentIndex(tasks.index(1, 0, tasks.index(row, 0)));
        QCOMPARE(view.current_place(), 2);
        records.remove_finished();
        QCOMPARE(tasks.rowCount(), 2);
        QCOMPARE(view.current_url(), QString("http://list"));
        QCOMPARE(view.current_place(), 2);
        QVERIFY(view.stop_action->isEnabled());
        QVERIFY(!view.remove_action->isEnabled());
    }

    void remove_and_clear_finished_are_asked_for()
    {
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        QStringList removed;
        int cleared = 0;
        tessel::TaskView view(&tasks, {[](const QString &, int) {}, [](const QString &, int) {},
                                       [](const QString &) {},
                                       [&](const QString &url, int) { removed << url; },
                                       [&] { ++cleared; }});
        show_line(records, "http://a", "[Failed] x");
        show_line(records, "http://b", "[download] 5.0%");
        records.set_running(1, true);
        for (const int row : {0, 1}) {
            view.setCurrentIndex(tasks.index(row, 0));
            view.remove_action->trigger();
        }
        view.clear_finished_action->trigger();
        QCOMPARE(removed, QStringList{"http://a"});
        QCOMPARE(cleared, 1);
    }

    void the_keyboard_opens_the_row_menu_data()
    {
        QTest::addColumn<bool>("menu_key");
        QTest::newRow("the Menu key") << true;
        QTest::newRow("Shift+F10") << false;
    }

    // The row's menu opens at the current row, as with a right click on it.
    void the_keyboard_opens_the_row_menu()
    {
        QFETCH(bool, menu_key);
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        tessel::TaskView view(&tasks, {[](const QString &, int) {}, [](const QString &, int) {},
                                       [](const QString &) {}, [](const QString &, int) {}, [] {}});
        show_line(records, "http://a", "[download] 5.0%");
        show_line(records, "http://b", "ERROR: x");
        records.set_state(1, tessel::TaskState::failed);
        view.show();
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus();
        view.setCurrentIndex(tasks.index(1, 0));
        QStringList opened;
        // Looks from within the menu's own event loop, once it is open.
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, &view, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *action : menu->actions())
                    if (action->isEnabled() && !action->isSeparator())
                        opened << action->text();
                menu->close();
            }
        });
        look.start();
        if (menu_key) {
            // The system makes the Menu key a menu event of the keyboard's, at the mouse, which
            // stands over another row.
            const QPoint mouse = view.visualRect(tasks.index(0, 0)).center();
            QContextMenuEvent asked(QContextMenuEvent::Keyboard, mouse,
                                    view.viewport()->mapToGlobal(mouse));
            QApplication::sendEvent(view.viewport(), &asked);
        } else {
            // Through the window, as the system hands keys over.
            QTest::keyClick(view.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        }
        QCOMPARE(opened, (QStringList{"Resume", "Formats...", "Copy URL", "Show Log", "Remove",
                                      "Clear Finished"}));
        QCOMPARE(view.current_url(), QString("http://b"));
    }

    void show_log_opens_the_lines_of_the_last_run()
    {
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        QWidget window;
        tessel::TaskView view(&tasks,
                              {[](const QString &, int) {}, [](const QString &, int) {},
                               [](const QString &) {}, [](const QString &, int) {}, [] {}},
                              &window);
        const QString url = "http://a";
        records.set_state(records.row_for(url, "/videos", true), tessel::TaskState::queued);
        view.setCurrentIndex(tasks.index(0, 0));
        QVERIFY(!view.show_log_action->isEnabled());

        // The current row's log grows while its download runs.
        const QStringList lines = {"[generic] Extracting URL: http://a",
                                   "ERROR: [generic] Unable to download webpage: HTTP Error 404",
                                   "[Failed] download failed!"};
        show_lines(records, url, lines);
        QTRY_VERIFY(view.show_log_action->isEnabled());
        view.show_log_action->trigger();
        const auto boxes = window.findChildren<QPlainTextEdit *>();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0]->window()->windowTitle(), "Log of " + url);
        QCOMPARE(boxes[0]->toPlainText(), lines.join('\n'));
        QVERIFY(boxes[0]->isReadOnly());
    }

    void folder_that_cannot_be_opened_is_reported()
    {
        const QTemporaryDir folder;
        tessel::TaskRecords records;
        tessel::TaskTable tasks(records);
        tessel::TaskView view(&tasks, {[](const QString &, int) {}, [](const QString &, int) {},
                                       [](const QString &) {}, [](const QString &, int) {}, [] {}});
        records.row_for("http://a", folder.path(), false);
        show_line(records, "http://a", "[download] 100% of 1.00MiB");
        view.setCurrentIndex(tasks.index(0, 0));
        QStringList shown;
        tessel::set_message_handler(
            [&](tessel::MessageKind, const QString &text) { shown << text; });
        // No program on the search path can open a folder.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder.path()));
        view.open_folder_action->trigger();
        qputenv("PATH", path);
        tessel::set_message_handler({});
        QCOMPARE(shown, QStringList{"Cannot open the folder " + folder.path()});
    }

    void dropped_addresses_data()
    {
        QTest::addColumn<QList<QUrl>>("links");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        // The query part "?id=1" belongs to the address and has to survive.
        QTest::newRow("links from a browser")
            << QList<QUrl>{QUrl("https://a.example/v?id=1"), QUrl("http://b.example/x.mp4")} << ""
            << QStringList{"https://a.example/v?id=1", "http://b.example/x.mp4"};
        // A local file is skipped without affecting the web address beside it.
        QTest::newRow("files are no addresses")
            << QList<QUrl>{QUrl::fromLocalFile("/tmp/x.mp4"), QUrl("https://c.example/")} << ""
            << QStringList{"https://c.example/"};
        // Each line is trimmed, including the carriage return of a Windows line end, and empty
        // lines yield nothing.
        QTest::newRow("lines of text") << QList<QUrl>{} << "  https://a.example \n\n\thttps://b\r\n"
                                       << QStringList{"https://a.example", "https://b"};
        QTest::newRow("nothing") << QList<QUrl>{} << " \n " << QStringList{};
    }

    void dropped_addresses()
    {
        QFETCH(QList<QUrl>, links);
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        QMimeData data;
        // A row sets either links or text, so each source is tested alone.
        if (!links.isEmpty())
            data.setUrls(links);
        else
            data.setText(text);
        QCOMPARE(tessel::dropped_addresses(data), addresses);
    }
};

// The view needs a QApplication, unlike the table's tests, which run without a GUI.
QTEST_MAIN(TestTaskView)
#include "tst_task_view.moc"
