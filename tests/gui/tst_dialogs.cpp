/*
 * Checks how a long list of lines is cut, how a failed save is worded, and when boxes and notices
 * appear. Two tests set a handler that records the calls; the test of real boxes needs no message
 * handler set, and reads each box from a queued call while it is open. A handler stays set after
 * the call it was meant for, so both tests end by setting an empty one.
 */
#include "dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

// The dialogs every tab shows, answered by the tests' handlers.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void first_lines_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << 20 << "";
        QTest::newRow("one") << 1 << 20 << "l1";
        QTest::newRow("as many as shown") << 3 << 3 << "l1\nl2\nl3";
        QTest::newRow("one more") << 4 << 3 << "l1\nl2\nl3\nand 1 more";
        // The last line counts what was left out: 10000 lines less the 2 shown gives 9998. With 3
        // lines and room for 3 there is no such line.
        QTest::newRow("many more") << 10000 << 2 << "l1\nl2\nand 9998 more";
    }

    void first_lines()
    {
        QFETCH(int, count);
        QFETCH(int, shown);
        QFETCH(QString, text);
        QStringList lines;
        for (int i = 1; i <= count; ++i)
            lines << QString("l%1").arg(i);
        QCOMPARE(tessel::first_lines(lines, shown), text);
    }

    void a_failed_save_names_the_file_and_the_reason()
    {
        QList<std::pair<tessel::MessageKind, QString>> shown;
        tessel::set_message_handler([&](tessel::MessageKind kind, const QString &text) {
            shown.append({kind, text});
        });
        tessel::show_save_failure(nullptr, "/home/u/tessel/settings.json", "disk full");
        // The handler refers to the local list, so it must be gone before this test returns; the
        // next test also needs real boxes again.
        tessel::set_message_handler({});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].first, tessel::MessageKind::error);
        QCOMPARE(shown[0].second,
                 QString("Could not save the settings to /home/u/tessel/settings.json: disk full"));
    }

    void boxes_show_their_text_as_it_is()
    {
        // An engine's error line, an address or a file name may hold markup.
        const QString text = "Failed: <h1>big</h1><img src=\"/local/file.png\">";
        QStringList shown;
        const auto read_box = [&] {
            // Queued before the box opens, since the call that opens it returns only after the box
            // is closed. The timer then fires inside the box's own event loop.
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                const auto *label = box->findChild<QLabel *>("qt_msgbox_label");
                // A label left to detect its format would show the markup as a heading and an
                // image. "rich" differs from the text, so that case fails the comparison below.
                shown << (label && label->textFormat() == Qt::PlainText ? label->text() : "rich");
                box->close();
            });
        };
        read_box();
        tessel::show_message(nullptr, tessel::MessageKind::error, text);
        read_box();
        tessel::ask_question(nullptr, text);
        QCOMPARE(shown, QStringList({text, text}));
    }

    void only_an_inactive_window_is_notified()
    {
        QStringList notices;
        tessel::set_notice_handler([&](const QString &text) { notices << text; });
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        // Activation arrives later as an event, so each step waits for it before notifying.
        QTRY_VERIFY(window.isActiveWindow());
        tessel::notify(&window, "Downloaded http://a");
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!window.isActiveWindow());
        tessel::notify(&window, "Downloaded http://b");
        tessel::set_notice_handler({});
        QCOMPARE(notices, QStringList{"Downloaded http://b"});
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
