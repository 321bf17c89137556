/*
 * Builds the program's real main window again and again and checks it from the outside: its size
 * and tabs, what stored settings put into the fields, how addresses arrive from a second start or
 * the clipboard, keyboard order, accessible names, and the question asked when no download engine
 * is found. Every test first calls load_settings, because a window takes its fields' contents from
 * the settings loaded before it is built. The tests share one process, and with it the loaded
 * settings, the clipboard and the message and question handlers. Those that install handlers take
 * them out again through a scope guard. Functions ending in _data supply the rows that Qt Test
 * feeds to the test of the same name.
 */
#include "converter_panel.h"
#include "dialogs.h"
#include "download_panel.h"
#include "files.h"
#include "home.h"
#include "laptop_screen.h"
#include "main.h"
#include "programs.h"
#include "settings.h"
#include "settings_panel.h"
#include "single_instance.h"
#include "task_view.h"
#include "tool_status.h"
#include "tools_panel.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// No window is kept here, only the temporary home. Each test that needs a window builds its own
// after loading its settings, so a new test must keep that order.
class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

    // Loads a settings file holding `file_content`, or none; false when it cannot be written.
    [[nodiscard]] bool load_settings(const QByteArray &file_content)
    {
        // The home is switched before anything is loaded, so that the settings come from the
        // temporary directory.
        home::use(home_.path());
        // On the first call there is no file and remove() returns false, which does no harm. Later
        // calls drop what an earlier test wrote or saved.
        QFile::remove(home_.filePath("tessel/settings.json"));
        tessel::settings::load();
        // Null and empty differ: load_settings({}) passes a null array and leaves no file, while
        // QByteArray("") would go on and write an empty one.
        if (file_content.isNull())
            return true;
        QFile file(tessel::settings::conf_file());
        // write() returns -1 on error and may return a smaller count, so only the full size counts
        // as written.
        if (!file.open(QIODevice::WriteOnly) || file.write(file_content) != file_content.size())
            return false;
        // QFile buffers its writes; without closing first, load() could read an empty or partial
        // file.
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
        // The screen holds 800x600 and the frame: the window opens at that size, all of it on
        // screen.
        QCOMPARE(window.root->size(), QSize(800, 600));
        // The frame's size is known only once the window system has shown the window, so the
        // position check waits for exposure.
        window.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
        QVERIFY(window.root->screen()->availableGeometry().contains(window.root->frameGeometry()));
        QVERIFY(!window.root->windowIcon().isNull());
        QCOMPARE(window.nb->count(), 3);
        QCOMPARE(window.nb->tabText(0), QString("Download"));
        QCOMPARE(window.nb->tabText(1), QString("Setting"));
        QCOMPARE(window.nb->tabText(2), QString("Video Tools"));
        QCOMPARE(window.nb->currentIndex(), 0);

        // The tabs follow the window at 20 pixels less each way, 1000x700 giving 980x680. A layout
        // may settle after resize() returns, hence the retrying comparison.
        window.root->resize(1000, 700);
        QTRY_COMPARE_WITH_TIMEOUT(window.nb->size(), QSize(980, 680), 2000);
    }

    // Of the three arguments only the address is taken, with its blanks trimmed, and it goes on a
    // line of its own below the one already there. The window starts minimized so that the last
    // check shows it was really restored.
    void a_later_start_adds_its_addresses_and_raises_the_window()
    {
        QVERIFY(load_settings("{\"videourl\": \"http://a\"}"));
        const tessel::MainWindow window;
        window.root->showMinimized();
        window.come_forward({"--verbose", " https://b/c ", "notes.txt"});
        QCOMPARE(window.frame1->url_entry->toPlainText(), QString("http://a\nhttps://b/c"));
        QVERIFY(window.root->isVisible());
        QVERIFY(!window.root->isMinimized());
    }

    // Off unless chosen; on, an address copied anywhere joins the box once.
    void copied_addresses_join_the_box_while_watched()
    {
        QVERIFY(load_settings("{\"videourl\": \"http://a\"}"));
        const tessel::MainWindow window;
        QPlainTextEdit *box = window.frame1->url_entry;
        QClipboard *clipboard = QGuiApplication::clipboard();
        QVERIFY(!clipboard->ownsClipboard());
        clipboard->setText("http://copied/1");
        // Watching is still off here, so the copied address must not reach the box.
        QCOMPARE(box->toPlainText(), QString("http://a"));

        QStringList shown;
        tessel::set_message_handler(
            [&shown](tessel::MessageKind, const QString &text) { shown << text; });
        // A failing check returns from the test early, and the handler refers to the local list;
        // the guard removes it on every way out, before that list is gone.
        const auto restore = qScopeGuard([] { tessel::set_message_handler({}); });
        // Goes through the check box and save() as a user would. A failed QCOMPARE in here leaves
        // only the lambda: the test is marked as failed but runs on.
        const auto save_watching = [&](bool on) {
            window.frame2->watch_clipboard_box->setChecked(on);
            window.frame2->save();
            QCOMPARE(tessel::settings::watch_clipboard(), on);
        };
        save_watching(true);
        QCOMPARE(box->toPlainText(), QString("http://a"));
        clipboard->setText("see http://x\nhttp://copied/2\n http://a \nhttp://copied/3\n");
        QCOMPARE(box->toPlainText(), QString("http://a\nhttp://copied/2\nhttp://copied/3"));
        // Offered again, by a clipboard manager or after the user took it out: not again.
        clipboard->setText("http://copied/2");
        // Taking copied/2 and copied/3 out of the box must not make them new again, so what was
        // offered is remembered apart from the box's text.
        box->setPlainText("http://a");
        clipboard->setText("http://copied/3");
        QCOMPARE(box->toPlainText(), QString("http://a"));
        // A new address still joins, which shows that the refusals above did not come from
        // watching having stopped.
        clipboard->setText("http://copied/4");
        QCOMPARE(box->toPlainText(), QString("http://a\nhttp://copied/4"));

        save_watching(false);
        clipboard->setText("http://copied/5");
        QCOMPARE(box->toPlainText(), QString("http://a\nhttp://copied/4"));
        // Off is the default, and saving it leaves the key out of the file instead of storing
        // false.
        QVERIFY(!read_all(tessel::settings::conf_file()).contains("watch_clipboard"));
        QVERIFY(shown.size() == 2 && shown[1].startsWith("Save settings successfully!"));
    }

    // This process plays the running program that has no window yet, and a real second process is
    // started against it. That one must hand over its arguments and exit with 0 although nobody
    // has asked for them so far.
    void a_later_start_waits_for_the_window()
    {
        QVERIFY(load_settings({}));
        tessel::SingleInstance first;
        QVERIFY(first.is_first());
        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The second process gets the same temporary home as this one.
        home::use(env, home_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        later.setProcessEnvironment(env);
        later.start(TESSEL_EXE, {"http://127.0.0.1:9/a.mp4"});
        // Answered while the window is still being built: its addresses wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
        QCOMPARE(later.exitCode(), 0);
        QStringList handed;
        first.serve_later_starts([&handed](const QStringList &arguments) { handed = arguments; });
        // Compared without returning to the event loop: arguments that came earlier must be
        // delivered during the serve_later_starts call itself.
        QCOMPARE(handed, QStringList{"http://127.0.0.1:9/a.mp4"});
    }

    // The file column needs an explicit QByteArray, since Qt Test stores a plain literal as a
    // QString. The null array of the first row means no file at all.
    void stored_settings_fill_the_tabs_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("saveto");
        QTest::addColumn<QString>("videourl");
        QTest::addColumn<QString>("proxy");
        // Example values appear only when there is no file. As the next row shows, a file that
        // lacks a key leaves that field empty.
        QTest::newRow("no settings file") << QByteArray() << ""
                                          << "https://www.youtube.com/watch?v=aqz-KE-bpKQ"
                                          << "socks5://127.0.0.1:10808";
        QTest::newRow("file with only saveto") << QByteArray("{\"saveto\": \"/v\"}") << "/v"
                                               << ""
                                               << "";
        QTest::newRow("empty values") << QByteArray("{\"saveto\": \"\", \"videourl\": \"\"}") << ""
                                      << ""
                                      << "";
        // The doubled backslash reaches the file as JSON's \n, so the one stored string becomes
        // two lines in the address box.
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
        // SaveTo shows the folder as the system writes it.
        QCOMPARE(window.frame1->path_entry->text(), QDir::toNativeSeparators(saveto));
        QCOMPARE(window.frame1->url_entry->toPlainText(), videourl);
        QCOMPARE(window.frame2->proxy_entry->text(), proxy);
    }

    // Tab walks each tab's controls in the order they stand, top to bottom and left to right,
    // and comes back to the tab bar; no multi-line box keeps it.
    void tab_walks_every_control_in_layout_order()
    {
        QVERIFY(load_settings({}));
        const tessel::MainWindow window;
        window.root->show();
        window.root->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // key presses below are sent to it.
        QVERIFY(QTest::qWaitForWindowActive(window.root.get()));
        // Finds buttons by their text within one tab; nth tells apart equal texts, such as the two
        // "Select" buttons of Video Tools. A missing button gives a null pointer, which then fails
        // the comparison of the walk.
        const auto button = [&](int tab, const QString &text, int nth = 0) -> QWidget * {
            QList<QPushButton *> found;
            for (QPushButton *candidate : window.nb->widget(tab)->findChildren<QPushButton *>())
                if (candidate->text() == text)
                    found << candidate;
            return found.value(nth);
        };
        const tessel::SettingsFrame &settings = *window.frame2;
        const tessel::FrameConverter &converter = window.frame3->converter();
        using Order = QList<QWidget *>;
        // One list for each tab, in tab order, as the loop uses the same index for both. A control
        // added to a tab has to be entered here at its place.
        const QList<Order> orders = {
            Order{button(0, "Formats..."), window.frame1->url_entry, window.frame1->path_entry,
                  button(0, "Select"), window.frame1->use_proxy, button(0, "Download"),
                  window.frame1->view},
            Order{settings.proxy_entry,
                  settings.sponsor_server_entry,
                  settings.downloads_entry,
                  settings.quality_entry,
                  settings.playlist_entry,
                  settings.download_archive_box,
                  settings.retries_entry,
                  settings.live_from_start_box,
                  settings.wait_for_stream_box,
                  settings.speed_limit_entry,
                  settings.watch_clipboard_box,
                  settings.subtitles_entry,
                  settings.auto_subtitles_box,
                  settings.embed_subtitles_box,
                  settings.embed_metadata_box,
                  settings.embed_thumbnail_box,
                  settings.embed_chapters_box,
                  settings.sponsor_action_entry,
                  settings.sponsor_categories_entry,
                  settings.output_template_entry,
                  settings.cookies_source_entry,
                  settings.cookies_path_entry,
                  settings.cookies_choose_btn,
                  settings.update_tools_btn,
                  button(1, "Save")},
            Order{converter.file_entry, button(2, "Select", 0), converter.path_entry,
                  button(2, "Select", 1), converter.format_menu, converter.btn_convert,
                  converter.output},
        };
        // The cookies' path and button, and SponsorBlock's categories, take part once a source
        // or an action is chosen.
        window.frame2->sponsor_action_entry->setCurrentIndex(1);
        window.frame2->cookies_source_entry->setCurrentIndex(1);
        // Tab skips disabled widgets. Both are enabled by hand, so that they take part whichever
        // source index 1 selects.
        window.frame2->cookies_path_entry->setEnabled(true);
        window.frame2->cookies_choose_btn->setEnabled(true);
        for (int tab = 0; tab < orders.size(); ++tab) {
            window.nb->setCurrentIndex(tab);
            window.nb->tabBar()->setFocus();
            QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), window.nb->tabBar(), 2000);
            QList<QWidget *> walked;
            // One press more than there are controls: the seven of Video Tools take eight, the
            // last of which must land on the tab bar again.
            for (int step = 0; step <= orders[tab].size(); ++step) {
                // The key goes to whatever holds the focus, so a box that swallowed Tab would
                // appear twice in a row in the walk.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                walked << QApplication::focusWidget();
            }
            QCOMPARE(walked, orders[tab] + Order{window.nb->tabBar()});
        }
    }

    // A screen reader names every control of a tab by what it is for, each by a name of its
    // own: its label's text, not the value it holds, nor the group it stands in.
    void every_control_has_a_name_of_its_own()
    {
        QVERIFY(load_settings({}));
        const tessel::MainWindow window;
        window.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
        // Offenders are collected over all tabs, so that one failure lists them together.
        QStringList unnamed;
        for (int tab = 0; tab < window.nb->count(); ++tab) {
            window.nb->setCurrentIndex(tab);
            QWidget *page = window.nb->widget(tab);
            // Started afresh for each tab: a name has to be unique within its tab only.
            QHash<QString, QWidget *> named;
            for (QWidget *control : page->findChildren<QWidget *>()) {
                // Parts of a control (a spin box's text, a view's viewport) are named with it.
                if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisibleTo(page) ||
                    control->focusProxy() ||
                    qobject_cast<QAbstractScrollArea *>(control->parentWidget()))
                    continue;
                // A control without an accessible interface gets an empty name and is reported
                // like an unnamed one.
                const QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
                const QString name = face ? face->text(QAccessible::Name) : QString();
                const QString value = face ? face->text(QAccessible::Value) : QString();
                const QString which = window.nb->tabText(tab) + ": " +
                                      control->metaObject()->className() + " \"" + name +
                                      "\" = \"" + value + '"';
                bool group_title = false;
                // Climbs through all the ancestors, because the group box may stand several levels
                // above the control.
                for (QWidget *above = control->parentWidget(); above; above = above->parentWidget())
                    if (auto *group = qobject_cast<QGroupBox *>(above))
                        group_title = group_title || group->title() == name;
                // A combo box is the control Qt would name by the choice it shows.
                const bool named_by_value = qobject_cast<QComboBox *>(control) && name == value;
                // For a name used twice, the control met second is the one reported.
                if (name.isEmpty() || named_by_value || group_title || named.contains(name))
                    unnamed << which;
                named.insert(name, control);
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("; ")));
    }

    void a_first_press_without_an_engine_offers_one_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted: the Setting tab fetches it") << true;
        QTest::newRow("declined: the download goes on") << false;
    }

    // Accepting leads to the Setting tab and starts the fetch instead of the download; declining
    // starts the download at once. Either way a second press asks nothing.
    void a_first_press_without_an_engine_offers_one()
    {
        QFETCH(bool, accepted);
        QVERIFY(load_settings({}));
        // No engine anywhere, and a release address that refuses at once.
        const QByteArray path = qgetenv("PATH");
        // The search path is emptied only for the lookup and put back right after it, so the rest
        // of the test runs with the usual one.
        qputenv("PATH", "/nonexistent");
        tessel::settings::find_ffmpeg("/nonexistent/tessel");
        qputenv("PATH", path);
        // Without this precondition the question would not come up, and the checks below would
        // fail for the wrong reason.
        QVERIFY(tessel::settings::engine().isEmpty());
        // Set after load_settings and before the window is built, in the loaded settings only; the
        // file is not written.
        tessel::settings::conf()["engine_release"] = "http://127.0.0.1:9/releases";
        QStringList asked, shown;
        tessel::set_question_handler([&](const QString &text) {
            asked << text;
            return accepted;
        });
        tessel::set_message_handler(
            [&](tessel::MessageKind, const QString &text) { shown << text; });
        const auto restore = qScopeGuard([] {
            tessel::set_question_handler({});
            tessel::set_message_handler({});
        });
        QTemporaryDir saveto;
        const QString url = "http://127.0.0.1:9/a.mp4";
        {
            // The inner block destroys the window while the handlers, the lists they fill and the
            // target folder still exist.
            tessel::MainWindow window;
            window.frame1->url_entry->setPlainText(url);
            window.frame1->path_entry->setText(saveto.path());
            window.frame1->download_video();
            // The button is the platform's: "Update yt-dlp", or "Get yt-dlp and ffmpeg" on Windows.
            QCOMPARE(asked, QStringList{"yt-dlp, the download engine, was not found. Get it now "
                                        "with \"" +
                                        tessel::tools_button_label() + "\" on the Setting tab?"});
            QCOMPARE(bool(window.frame1->run_of(url)), !accepted);
            if (accepted) {
                QCOMPARE(window.nb->currentIndex(), 1);
                // The button stays disabled while the fetch is under way; the message awaited next
                // reports that it failed.
                QVERIFY(!window.frame2->update_tools_btn->isEnabled());
                QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 1, 10000);
                QVERIFY2(shown[0].startsWith("yt-dlp was not installed: "), qPrintable(shown[0]));
            }
            // Asked once: the next press starts the download as it is.
            QTRY_VERIFY_WITH_TIMEOUT(!window.frame1->run_of(url), 10000);
            window.frame1->download_video();
            QCOMPARE(asked.size(), 1);
        }
    }
};

int main(int argc, char *argv[])
{
    // The helper supplies the screen that the geometry test measures the window against.
    return exec_on_laptop_screen<TestMainWindow>(argc, argv);
}
#include "tst_main_window.moc"
