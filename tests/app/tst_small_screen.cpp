/*
 * Shows the whole main window at two font sizes and fails if a visible control that takes Tab
 * focus lies outside the window or the scroll area holding it. Each data row sets the application
 * font before the window is built, then the check walks the tabs, scrolling to each control before
 * measuring it. The home folder is replaced and the settings loaded once, ahead of both rows.
 */
#include "home.h"
#include "laptop_screen.h"
#include "main.h"
#include "settings.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The window on a 1280x800 laptop screen with its text made larger: CTest runs this at 150% and
// at 200% (QT_SCALE_FACTOR).
class TestSmallScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

    static QString rect_text(const QRect &rect)
    {
        return QString("%1,%2 %3x%4")
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height());
    }

    // Every control of every tab is on screen, or in a scroll area that brings it there.
    static void check_window(const tessel::MainWindow &window)
    {
        const QScreen *screen = window.root->screen();
        // The size is in scaled pixels, so the ratio brings it back to physical ones: 853x533 at
        // 1.5 is 1279.5x799.5, which QSize rounds to 1280x800.
        QCOMPARE(screen->size() * screen->devicePixelRatio(), QSize(1280, 800));
        const QRect available = screen->availableGeometry();
        const QRect frame = window.root->frameGeometry();
        QVERIFY2(available.contains(frame),
                 qPrintable(rect_text(frame) + " on " + rect_text(available)));
        for (int tab = 0; tab < window.nb->count(); ++tab) {
            window.nb->setCurrentIndex(tab);
            // The page shown lays itself out.
            QCoreApplication::sendPostedEvents();
            QWidget *page = window.nb->widget(tab);
            // A page shorter than its layout's minimum would squeeze or overlap its controls even
            // if each stayed inside the window.
            QVERIFY2(page->minimumSizeHint().height() <= page->height(),
                     qPrintable(window.nb->tabText(tab)));
            for (QWidget *control : page->findChildren<QWidget *>()) {
                // Tab focus picks out what the user operates; labels and plain containers are
                // passed over.
                if (!control->isVisibleTo(page) || !(control->focusPolicy() & Qt::TabFocus))
                    continue;
                QWidget *shown_in = window.root.get();
                // The nearest scroll area decides; a control without one must fit in the window
                // itself.
                for (QWidget *above = control->parentWidget(); above;
                     above = above->parentWidget()) {
                    if (auto *scroll = qobject_cast<QScrollArea *>(above)) {
                        const QRect in_fields(control->mapTo(scroll->widget(), QPoint()),
                                              control->size());
                        // The margins reach from the centre past both edges, the extra 1 making up
                        // for integer division: 101 wide gives 50 + 1.
                        scroll->ensureVisible(in_fields.center().x(), in_fields.center().y(),
                                              in_fields.width() / 2 + 1,
                                              in_fields.height() / 2 + 1);
                        shown_in = scroll->viewport();
                        break;
                    }
                }
                // Mapped only now, because the scrolling above may have moved the control.
                const QRect place(control->mapTo(window.root.get(), QPoint()), control->size());
                const QRect room(shown_in->mapTo(window.root.get(), QPoint()), shown_in->size());
                QVERIFY2(
                    room.contains(place),
                    qPrintable(QString("%1 on %2: %3 outside %4")
                                   .arg(control->metaObject()->className(), window.nb->tabText(tab),
                                        rect_text(place), rect_text(room))));
            }
        }
    }

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        tessel::settings::load();
    }

    void the_whole_window_is_on_screen_data()
    {
        QTest::addColumn<qreal>("font_scale");
        QTest::newRow("the system's font") << 1.0;
        // A system whose font is larger or whose fallback is taller.
        QTest::newRow("a font a third larger") << 1.33;
    }

    void the_whole_window_is_on_screen()
    {
        QFETCH(qreal, font_scale);
        const QFont system = QApplication::font();
        QFont font = system;
        font.setPointSizeF(system.pointSizeF() * font_scale);
        QApplication::setFont(font);
        const tessel::MainWindow window;
        window.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
        // A failed check returns from check_window alone, so the font is still put back for later
        // tests.
        check_window(window);
        QApplication::setFont(system);
    }
};

int main(int argc, char *argv[])
{
    return exec_on_laptop_screen<TestSmallScreen>(argc, argv);
}
#include "tst_small_screen.moc"
