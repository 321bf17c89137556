#include "download_panel.h"
#include "home.h"
#include "main.h"
#include "settings.h"
#include "settings_panel.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

    // Loads a settings file holding `file_content`, or none; false when it cannot be written.
    [[nodiscard]] bool load_settings(const QByteArray &file_content)
    {
        home::use(home_.path());
        QFile::remove(home_.filePath("tessel/settings.json"));
        tessel::settings::load();
        if (file_content.isNull())
            return true;
        QFile file(tessel::settings::conf_file());
        if (!file.open(QIODevice::WriteOnly) || file.write(file_content) != file_content.size())
            return false;
        file.close();
        tessel::settings::load();
        return true;
    }

private slots:
    void window_geometry_and_tabs()
    {
        QVERIFY(load_settings({}));
        const tessel::MainWindow window;
        QCOMPARE(window.root->windowTitle(), QString("tessel"));
        QCOMPARE(window.root->size(), QSize(800, 600));
        QVERIFY(!window.root->windowIcon().isNull());
        QCOMPARE(window.nb->count(), 3);
        QCOMPARE(window.nb->tabText(0), QString("Download"));
        QCOMPARE(window.nb->tabText(1), QString("Setting"));
        QCOMPARE(window.nb->tabText(2), QString("Video Tools"));
        QCOMPARE(window.nb->currentIndex(), 0);

        window.root->show();
        window.root->resize(1000, 700);
        QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
        QTRY_COMPARE_WITH_TIMEOUT(window.nb->size(), QSize(980, 680), 2000);
    }

    void stored_settings_fill_the_tabs_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("saveto");
        QTest::addColumn<QString>("videourl");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("no settings file") << QByteArray() << ""
                                          << "https://www.youtube.com/watch?v=aqz-KE-bpKQ"
                                          << "socks5://127.0.0.1:10808";
        QTest::newRow("file with only saveto") << QByteArray("{\"saveto\": \"/v\"}") << "/v"
                                               << ""
                                               << "";
        QTest::newRow("empty values") << QByteArray("{\"saveto\": \"\", \"videourl\": \"\"}") << ""
                                      << ""
                                      << "";
        QTest::newRow("stored values")
            << QByteArray("{\"proxy\": \"http://h:3128\", \"videourl\": \"http://a\\nhttp://b\", "
                          "\"saveto\": \"/dl\"}")
            << "/dl"
            << "http://a\nhttp://b"
            << "http://h:3128";
        QTest::newRow("number kept as text") << QByteArray("{\"proxy\": 8080}") << ""
                                             << ""
                                             << "8080";
    }

    void stored_settings_fill_the_tabs()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, saveto);
        QFETCH(QString, videourl);
        QFETCH(QString, proxy);
        QVERIFY(load_settings(file));
        const tessel::MainWindow window;
        QCOMPARE(window.frame1->path_entry->text(), saveto);
        QCOMPARE(window.frame1->url_entry->toPlainText(), videourl);
        QCOMPARE(window.frame2->proxy_entry->text(), proxy);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
