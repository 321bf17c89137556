/*
 * Checks that work asked for on a background thread runs on the context object's thread while the
 * asker is blocked, that it is refused once the handle is closed or the context is gone, and that
 * a bounded wait forces an end just once. The contexts belong to the test thread, so a request
 * gets through only while that thread takes events, and each test steers the outcome by taking
 * them or not.
 */
#include "gui_thread.h"
#include "timing.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

// The hand-over from background threads to the GUI thread.
class TestGuiThread : public QObject
{
    Q_OBJECT

private slots:
    void work_runs_on_the_context_thread_while_the_asker_waits()
    {
        QObject context;
        const tessel::GuiThread gui(&context);
        std::atomic<bool> returned = false;
        bool ran = false;
        QThread *ran_on = nullptr;
        std::thread asker([&, gui] {
            returned = gui.run([&] {
                ran = true;
                ran_on = QThread::currentThread();
            });
        });
        // This wait takes events, which lets the request run. Joining first would block this
        // thread while the asker waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(returned, time_bound(5000));
        asker.join();
        QVERIFY(ran);
        QCOMPARE(ran_on, QThread::currentThread());
    }

    void nothing_runs_once_closed_or_gone()
    {
        // Closing one copy closes them all.
        auto context = std::make_unique<QObject>();
        const tessel::GuiThread gui(context.get());
        tessel::GuiThread copy = gui;
        copy.close();
        bool ran = false;
        bool returned = true;
        // With this thread blocked in join(), run() has to refuse by itself.
        std::thread([&] { returned = gui.run([&] { ran = true; }); }).join();
        QVERIFY(!returned);

        // A request still waiting when its context goes wakes its asker.
        const tessel::GuiThread open(context.get());
        std::atomic<bool> waiting = false;
        std::atomic<bool> answered = true;
        std::thread asker([&] {
            waiting = true;
            answered = open.run([&] { ran = true; });
        });
        // Without taking events, so the request stays waiting.
        while (!waiting)
            QThread::msleep(1);
        // The flag is set just before run() is called, so this pause gives the request time to be
        // queued.
        QThread::msleep(50);
        context.reset();
        asker.join();
        QCoreApplication::processEvents();
        QVERIFY(!answered);
        QVERIFY(!ran);
    }

    void closing_waits_forces_and_gives_up()
    {
        int forced = 0;
        // The condition turns true only through the force callback, so success shows that forcing
        // came before giving up.
        QVERIFY(tessel::wait_while_closing([&] { return forced > 0; }, [&] { ++forced; }, 200));
        QCOMPARE(forced, 1);
        forced = 0;
        QVERIFY(!tessel::wait_while_closing([] { return false; }, [&] { ++forced; }, 200));
        QCOMPARE(forced, 1);
    }
};

QTEST_GUILESS_MAIN(TestGuiThread)
#include "tst_gui_thread.moc"
