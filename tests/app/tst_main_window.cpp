#include "main.h"
#include "settings.h"
#include "settings_panel.h"

#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

    void load_settings(const QByteArray &file_content)
    {
        qputenv("HOME", QFile::encodeName(home_.path()));
        QFile::remove(home_.filePath("tessel/settings.json"));
        tessel::settings::load();
        if (file_content.isNull())
            return;
        QFile file(tessel::settings::conf_file());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(file_content);
        file.close();
        tessel::settings::load();
    }

private slots:
    void window_geometry_and_tabs()
    {
        load_settings({});
        const tessel::MainWindow window;
        QCOMPARE(window.root->windowTitle(), QString("tessel"));
        QCOMPARE(window.root->size(), QSize(800, 600));
        QVERIFY(!window.root->windowIcon().isNull());
        QCOMPARE(window.nb->tabText(0), QString("Setting"));
        QCOMPARE(window.nb->currentIndex(), 0);

        window.root->show();
        window.root->resize(1000, 700);
        QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
        QTRY_COMPARE_WITH_TIMEOUT(window.nb->size(), QSize(980, 680), 2000);
    }

    void stored_proxy_fills_the_setting_tab_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("proxy");
        QTest::newRow("no settings file") << QByteArray() << "socks5://127.0.0.1:10808";
        QTest::newRow("file with only saveto") << QByteArray("{\"saveto\": \"/v\"}") << "";
        QTest::newRow("stored proxy")
            << QByteArray("{\"proxy\": \"http://h:3128\"}") << "http://h:3128";
        QTest::newRow("number kept as text") << QByteArray("{\"proxy\": 8080}") << "8080";
    }

    void stored_proxy_fills_the_setting_tab()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, proxy);
        load_settings(file);
        const tessel::MainWindow window;
        QCOMPARE(window.frame2->proxy_entry->text(), proxy);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
