/*
 * These tests check how a window is first placed on a screen and how visibly the go button shows
 * its focus. The placement test is pure arithmetic on rectangles, with a fixed frame added around
 * the client area. The focus test needs a real, active window: it grabs the button without and
 * with focus and compares the two images pixel by pixel.
 */
#include "widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>

#include <cmath>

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
        // With its frame the window is 816x639. Centred, that starts at 232, 60, and the client
        // area lies 8 further right and 31 further down.
        QTest::newRow("fits, centred") << QSize(800, 600) << std::optional<QPoint>()
                                       << QRect(0, 0, 1280, 760) << QRect(240, 91, 800, 600);
        // 1280x800 at 144 DPI, less a 40-pixel task bar, in Qt's logical pixels.
        QTest::newRow("144 DPI") << QSize(800, 600) << std::optional<QPoint>()
                                 << QRect(0, 0, 853, 506) << QRect(27, 31, 800, 467);
        // The place is the corner of the frame, not of the client area: 100 + 8 and 100 + 31.
        QTest::newRow("placed, fits") << QSize(800, 600) << std::optional<QPoint>(QPoint(100, 100))
                                      << QRect(0, 0, 1280, 760) << QRect(108, 131, 800, 600);
        // The frame would end at 916, 739, so it moves back to 84, 61 and the size stays.
        QTest::newRow("placed, moved in")
            << QSize(800, 600) << std::optional<QPoint>(QPoint(100, 100)) << QRect(0, 0, 900, 700)
            << QRect(92, 92, 800, 600);
        // Only y is corrected, from 0 to the available top of 40, and 40 + 31 = 71.
        QTest::newRow("task bar on top, second screen")
            << QSize(800, 600) << std::optional<QPoint>(QPoint(1300, 0))
            << QRect(1280, 40, 1024, 728) << QRect(1308, 71, 800, 600);
        // Too large both ways, so the client area gets what the frame leaves: 640 - 16 by 480 -
        // 39.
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

    // The green button shows that it has the focus as plainly as any: a ring goes round it
    // whose colour stands out from the button's as a focus mark should, by a contrast of 3:1
    // at least.
    void the_go_button_shows_its_focus()
    {
        QWidget window;
        auto *other = new QPushButton("Select", &window);
        auto *button = new QPushButton("Download", &window);
        tessel::make_go_button(button);
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(button);
        window.show();
        window.activateWindow();
        // A widget reports focus only in an active window, so the grabs have to wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Gives a null image if the focus was not taken, so a failed switch can't pass for an
        // unchanged look.
        const auto look = [button](QWidget *focused) {
            focused->setFocus();
            return focused->hasFocus() ? button->grab().toImage() : QImage();
        };
        const QImage plain = look(other);
        const QImage focused = look(button);
        QVERIFY(!plain.isNull() && !focused.isNull());
        const auto luminance = [](QRgb rgb) {
            const auto linear = [](int value) {
                const double c = value / 255.0;
                return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) +
                   0.0722 * linear(qBlue(rgb));
        };
        int changed = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const double a = luminance(plain.pixel(x, y));
                const double b = luminance(focused.pixel(x, y));
                // The comparison adds 1 for each pixel whose two states contrast by 3:1 or more,
                // whichever of them is lighter.
                changed += (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3;
            }
        }
        // About the outline of the button, one pixel thick: an image of 100x30 needs 260 changed
        // pixels. The corners count twice, so a one-pixel ring at the very edge falls four short.
        const int ring = 2 * (plain.width() + plain.height());
        QVERIFY2(changed >= ring, qPrintable(QString("%1 of %2").arg(changed).arg(ring)));
    }
};

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
