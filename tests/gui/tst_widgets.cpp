/*
 * Checks where a new window's client area goes, given its wanted size, an optional place, the
 * frame around it and the free part of the screen. Each row is compared exactly, then the geometry
 * with its frame added must lie inside the free area.
 */
#include "widgets.h"

#include <QTest>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Every row's frame is 8 pixels at the sides and bottom and 31 on top.
    void first_geometry_fits_the_screen_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::addColumn<std::optional<QPoint>>("place");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("expected");
        // With its frame the window is 816x639. Centred in 1280x760 that leaves 232 at the left
        // and 60 on top; adding the frame's 8 and 31 gives 240, 91.
        QTest::newRow("fits, centred") << QSize(800, 600) << std::optional<QPoint>()
                                       << QRect(0, 0, 1280, 760) << QRect(240, 91, 800, 600);
        // 1280x800 at 144 DPI, less a 40-pixel task bar, in Qt's logical pixels.
        QTest::newRow("144 DPI") << QSize(800, 600) << std::optional<QPoint>()
                                 << QRect(0, 0, 853, 506) << QRect(27, 31, 800, 467);
        // The place is the frame's corner, not the client's: 100 + 8 and 100 + 31.
        QTest::newRow("placed, fits") << QSize(800, 600) << std::optional<QPoint>(QPoint(100, 100))
                                      << QRect(0, 0, 1280, 760) << QRect(108, 131, 800, 600);
        // The frame may start no further than 900 - 816 = 84 and 700 - 639 = 61, so the client
        // lands on 92, 92.
        QTest::newRow("placed, moved in")
            << QSize(800, 600) << std::optional<QPoint>(QPoint(100, 100)) << QRect(0, 0, 900, 700)
            << QRect(92, 92, 800, 600);
        QTest::newRow("task bar on top, second screen")
            << QSize(800, 600) << std::optional<QPoint>(QPoint(1300, 0))
            << QRect(1280, 40, 1024, 728) << QRect(1308, 71, 800, 600);
        // Too small for the window, so the client shrinks to 640 - 16 by 480 - 39.
        QTest::newRow("narrow and low") << QSize(800, 600) << std::optional<QPoint>()
                                        << QRect(0, 0, 640, 480) << QRect(8, 31, 624, 441);
    }

    void first_geometry_fits_the_screen()
    {
        QFETCH(QSize, client);
        QFETCH(std::optional<QPoint>, place);
        QFETCH(QRect, available);
        QFETCH(QRect, expected);
        const QMargins frame(8, 31, 8, 8);
        const QRect geometry = tessel::fitted_geometry(client, place, frame, available);
        QCOMPARE(geometry, expected);
        QVERIFY(available.contains(geometry.marginsAdded(frame)));
    }
};

QTEST_APPLESS_MAIN(TestWidgets)
#include "tst_widgets.moc"
