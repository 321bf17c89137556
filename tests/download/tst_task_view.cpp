#include "address_drop.h"
#include "dialogs.h"
#include "progress_delegate.h"
#include "progress_parser.h"
#include "task_table.h"
#include "task_view.h"

#include <QAction>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using tessel::ProgressBar;

// The task table on screen: progress bars, row actions, dropped addresses.
class TestTaskView : public QObject
{
    Q_OBJECT

private slots:
    void progress_bar_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("permille");
        QTest::addColumn<bool>("error");
        QTest::newRow("as the engine writes it") << " 45.3%"
                                                 << "download" << true << 453 << false;
        QTest::newRow("done") << "100%"
                              << "Succeed" << true << 1000 << false;
        QTest::newRow("error status") << "12.0%"
                                      << "Download-Error" << true << 120 << true;
        QTest::newRow("failed") << "99.9%"
                                << "Failed" << true << 999 << true;
        QTest::newRow("over the top") << "250%"
                                      << "download" << true << 1000 << false;
        QTest::newRow("no value yet") << "-"
                                      << "generic" << false << 0 << false;
        QTest::newRow("not a number") << "abc%"
                                      << "download" << false << 0 << false;
        QTest::newRow("empty") << ""
                               << "" << false << 0 << false;
    }

    void progress_bar()
    {
        QFETCH(QString, percent);
        QFETCH(QString, status);
        QFETCH(bool, drawn);
        QFETCH(int, permille);
        QFETCH(bool, error);
        const std::optional<ProgressBar> bar = tessel::progress_bar(percent, status);
        QCOMPARE(bar.has_value(), drawn);
        if (drawn)
            QCOMPARE(*bar, (ProgressBar{permille, percent, error}));
    }

    void actions_follow_the_row_state_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("open_folder");
        QTest::addColumn<bool>("copy_url");
        QTest::addColumn<bool>("show_log");
        QTest::newRow("running") << 0 << true << true << true << true;
        QTest::newRow("ended") << 1 << false << true << true << true;
        QTest::newRow("folder gone, no log") << 2 << false << false << true << false;
        QTest::newRow("no row") << -1 << false << false << false << false;
    }

    void actions_follow_the_row_state()
    {
        QFETCH(int, row);
        QFETCH(bool, stop);
        QFETCH(bool, open_folder);
        QFETCH(bool, copy_url);
        QFETCH(bool, show_log);
        const QTemporaryDir folder;
        const QStringList urls = {"http://running", "http://ended", "http://gone"};
        QStringList stopped;
        tessel::TaskTable tasks;
        tessel::TaskView view(&tasks, [&](const QString &url) { stopped << url; });
        for (const QString &url : urls) {
            tasks.start_run(url, url == urls[2] ? "/nonexistent" : folder.path());
            const QString line = "[download]  5.0% of 1.00MiB";
            tasks.show(url, tessel::parse_line(line),
                       url == urls[2] ? QStringList() : QStringList{line});
        }
        tasks.set_running(urls[0], true);
        view.setCurrentIndex(tasks.index(row, 0));

        QCOMPARE(view.stop_action->isEnabled(), stop);
        QCOMPARE(view.open_folder_action->isEnabled(), open_folder);
        QCOMPARE(view.copy_url_action->isEnabled(), copy_url);
        QCOMPARE(view.show_log_action->isEnabled(), show_log);
        view.stop_action->trigger();
        QCOMPARE(stopped, stop ? QStringList{urls[row]} : QStringList());
    }

    void show_log_opens_the_lines_of_the_last_run()
    {
        tessel::TaskTable tasks;
        QWidget window;
        tessel::TaskView view(
            &tasks, [](const QString &) {}, &window);
        const QString url = "http://a";
        tasks.start_run(url, "/videos");
        tasks.show(url, tessel::parse_line("[Queued]"));
        view.setCurrentIndex(tasks.index(0, 0));
        QVERIFY(!view.show_log_action->isEnabled());

        // The current row's log grows while its download runs.
        const QStringList lines = {"[generic] Extracting URL: http://a",
                                   "ERROR: [generic] Unable to download webpage: HTTP Error 404",
                                   "[Failed] download failed!"};
        tasks.show(url, tessel::parse_line(lines.last()), lines);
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
        tessel::TaskTable tasks;
        tessel::TaskView view(&tasks, [](const QString &) {});
        tasks.show("http://a", tessel::parse_line("[download] 100% of 1.00MiB"));
        tasks.start_run("http://a", folder.path());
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
        QTest::newRow("links from a browser")
            << QList<QUrl>{QUrl("https://a.example/v?id=1"), QUrl("http://b.example/x.mp4")} << ""
            << QStringList{"https://a.example/v?id=1", "http://b.example/x.mp4"};
        QTest::newRow("files are no addresses")
            << QList<QUrl>{QUrl::fromLocalFile("/tmp/x.mp4"), QUrl("https://c.example/")} << ""
            << QStringList{"https://c.example/"};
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
        if (!links.isEmpty())
            data.setUrls(links);
        else
            data.setText(text);
        QCOMPARE(tessel::dropped_addresses(data), addresses);
    }
};

QTEST_MAIN(TestTaskView)
#include "tst_task_view.moc"
