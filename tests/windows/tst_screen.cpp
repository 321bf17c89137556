#include "home.h"
#include "main.h"
#include "settings.h"
#include "taskbar_button.h"

#include <QApplication>
#include <QFontInfo>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

// The window on a real Windows screen: run by tests/windows/check_screen.sh on a 1280x800
// display at 144 DPI, with Qt's Windows platform rather than the offscreen one.
class TestScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<tessel::MainWindow> window_;

private slots:
    void initTestCase()
    {
        // The order counts: the home folder is chosen first, the settings are loaded next, and the
        // window is built after both.
        home::use(home_.path());
        tessel::settings::load();
        window_ = std::make_unique<tessel::MainWindow>();
        window_->root->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_->root.get()));
    }

    void the_whole_window_is_on_screen()
    {
        const QScreen *screen = window_->root->screen();
        // 144 DPI, else the case below would prove nothing: Qt scales 96 DPI's pixels by 1.5.
        QCOMPARE(screen->devicePixelRatio(), 1.5);
        QCOMPARE(screen->size() * screen->devicePixelRatio(), QSize(1280, 800));
        // Windows' own font (windows_fonts.sh), not the first of whatever the machine has.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QString("Tahoma"));
        const QRect frame = window_->root->frameGeometry();
        QVERIFY2(screen->availableGeometry().contains(frame),
                 qPrintable(QString("frame %1,%2 %3x%4 on %5x%6")
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(screen->availableGeometry().width())
                                .arg(screen->availableGeometry().height())));
    }

    void the_task_bar_button_takes_the_progress()
    {
        tessel::TaskbarButton button(window_->root.get());
        QVERIFY(button.can_show());
        // One button goes through all five states in turn, so each call also has to replace what
        // the one before it set.
        for (const auto &[permille, failure] : {std::pair{std::optional<int>(0), false},
                                                {std::optional<int>(500), false},
                                                {std::optional<int>(500), true},
                                                {std::optional<int>(), true},
                                                {std::optional<int>(), false}}) {
            const tessel::Outcome<void> shown = button.show(permille, failure);
            QVERIFY2(shown, qPrintable(shown.reason()));
        }
    }

    void cleanupTestCase() { window_.reset(); }
};

QTEST_MAIN(TestScreen)
#include "tst_screen.moc"
