#include "display.h"

#include <QTest>

class TestDisplay : public QObject
{
    Q_OBJECT

private slots:
    void platform_can_show_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("x_named");
        QTest::addColumn<bool>("wayland_named");
        QTest::addColumn<bool>("can_show");
        QTest::newRow("Qt's choice, no server") << "" << false << false << false;
        QTest::newRow("Qt's choice, X") << "" << true << false << true;
        QTest::newRow("Qt's choice, Wayland") << "" << false << true << true;
        QTest::newRow("xcb, only Wayland") << "xcb" << false << true << false;
        QTest::newRow("xcb with options, X") << "xcb:nomitshm" << true << false << true;
        QTest::newRow("wayland-egl, only X") << "wayland-egl" << true << false << false;
        QTest::newRow("fallback list, X") << "wayland;xcb" << true << false << true;
        QTest::newRow("offscreen, no server") << "offscreen" << false << false << true;
        QTest::newRow("windows with options")
            << "windows:fontengine=freetype" << false << false << true;
    }

    void platform_can_show()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, x_named);
        QFETCH(bool, wayland_named);
        QFETCH(bool, can_show);
        QCOMPARE(tessel::platform_can_show(chosen, x_named, wayland_named), can_show);
    }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_display.moc"
