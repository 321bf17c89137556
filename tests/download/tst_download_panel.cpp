#include "dialogs.h"
#include "download_panel.h"
#include "history.h"
#include "home.h"
#include "settings.h"
#include "task_table.h"
#include "task_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Request = tessel::DownloadFrame::DownloadRequest;

class TestDownloadPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    // Declared before the frame, so that the frame, built with a pointer to this widget, is
    // destroyed first.
    std::unique_ptr<QTabWidget> nb_;
    std::unique_ptr<tessel::DownloadFrame> frame_;
    // Texts passed to the message handler since init(), in order; an empty list means that nothing
    // was refused.
    QStringList shown_;

private slots:
    void init()
    {
        // The order matters: the home is switched before any path is used, the old files go before
        // the settings are loaded, and the frame comes last because it takes its rows from the
        // history file when built.
        home::use(home_.path());
        QFile::remove(home_.filePath("tessel/settings.json"));
        QFile::remove(home_.filePath("tessel/history.json"));
        tessel::settings::load();
        nb_ = std::make_unique<QTabWidget>();
        frame_ = std::make_unique<tessel::DownloadFrame>(nb_.get());
        shown_.clear();
        // Catches messages that would otherwise go to the default handler; the lambda holds this
        // object, so cleanup() takes it out again.
        tessel::set_message_handler(
            [this](tessel::MessageKind, const QString &text) { shown_ << text; });
    }

    void cleanup()
    {
        tessel::set_message_handler({});
        tessel::set_path_chooser({});
        // The frame goes while the tab widget it was built on still exists.
        frame_.reset();
        nb_.reset();
    }

    void fresh_tab()
    {
        QCOMPARE(nb_->tabText(0), QString("Download"));
        QVERIFY(frame_->url_entry->toPlainText().isEmpty());
        QVERIFY(frame_->path_entry->text().isEmpty());
        QVERIFY(!frame_->use_proxy->isChecked());
        QCOMPARE(frame_->tree->rowCount(), 0);
        QVERIFY(!frame_->is_downloading("http://a"));
    }

    void widening_shares_the_controls_row_1_8_1_1_1()
    {
        nb_->resize(800, 600);
        nb_->show();
        QVERIFY(QTest::qWaitForWindowExposed(nb_.get()));
        const QWidget *page = frame_->path_entry->parentWidget();
        // Finds a child by its visible text, buttons before labels, and gives null when there is
        // none, which the QVERIFY below turns into a failure instead of a crash.
        const auto named = [page](const QString &text) -> const QWidget * {
            for (const auto *button : page->findChildren<QPushButton *>())
                if (button->text() == text)
                    return button;
            for (const auto *label : page->findChildren<QLabel *>())
                if (label->text() == text)
                    return label;
            return nullptr;
        };
        const QWidget *save_label = named("SaveTo");
        const QWidget *select = named("Select");
        const QWidget *download = named("Download");
        QVERIFY(save_label && select && download);
        // Where each cell's widget sits: the label and Select keep to their cells' left,
        // UseProxy and Download to their right, and the folder entry fills its cell.
        const auto edges = [&] {
            // The order here is the order of the expected list at the end; index 6, the table's
            // width, is also what the wait after resizing looks at.
            return QList<int>{save_label->geometry().left(), frame_->path_entry->geometry().width(),
                              select->geometry().left(),     frame_->use_proxy->geometry().right(),
                              download->geometry().right(),  frame_->url_entry->width(),
                              frame_->view->width()};
        };
        const QList<int> before = edges();
        nb_->resize(800 + 240, 600);
        // The layout settles through the event loop, so the other edges are read once the table
        // has its new width.
        QTRY_COMPARE(frame_->view->width(), before[6] + 240);
        const QList<int> after = edges();
        QList<int> grown;
        for (int i = 0; i < before.size(); ++i)
            grown << after[i] - before[i];
        // 240 pixels shared 20 : 160 : 20 : 20 : 20; the box and the table take them all.
        QCOMPARE(grown, (QList<int>{0, 160, 180, 220, 240, 240, 240}));
    }

    void dropped_addresses_are_appended_and_ctrl_enter_downloads()
    {
        nb_->show();
        QVERIFY(QTest::qWaitForWindowExposed(nb_.get()));
        frame_->url_entry->setPlainText("http://first");
        QMimeData data;
        data.setText("http://a\nhttp://b\n");
        // A text edit gets its drag and drop events through its viewport, so they are sent there
        // and not to the edit itself.
        QWidget *target = frame_->url_entry->viewport();
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QVERIFY(drop.isAccepted());
        // The dropped text starts on a new line after what was typed, and its closing line break
        // leaves no empty line behind.
        QCOMPARE(frame_->url_entry->toPlainText(), QString("http://first\nhttp://a\nhttp://b"));

        // Ctrl+Enter presses "Download", which asks for the folder first.
        frame_->url_entry->setFocus();
        // The folder entry is still empty, so the press ends in the message and no download
        // starts.
        QTest::keyClick(frame_->url_entry, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(shown_, QStringList{"Please select dir to save videos firstly!"});
    }

    // With more rows than the table shows, a press brings its first row into view at once,
    // and leaves the row the user is on as it is.
    void a_press_shows_its_row()
    {
        // Twenty finished rows are written to the history file, more than a window 600 pixels high
        // shows. The frame made by init() has already read its history, so a new one is built
        // afterwards.
        QJsonArray rows;
        for (int i = 0; i < 20; ++i)
            rows.append(QJsonObject{{"url", QString("http://127.0.0.1:9/%1").arg(i)},
                                    {"folder", home_.path()},
                                    {"status", "Succeed"},
                                    {"size", "1.00MiB"}});
        QFile history(tessel::history_file());
        QVERIFY(history.open(QIODevice::WriteOnly));
        history.write(QJsonDocument(QJsonObject{{"rows", rows}}).toJson());
        history.close();
        // The old frame must go before the assignment below destroys the tab widget it was built
        // on.
        frame_.reset();
        nb_ = std::make_unique<QTabWidget>();
        frame_ = std::make_unique<tessel::DownloadFrame>(nb_.get());
        nb_->resize(800, 600);
        nb_->show();
        QVERIFY(QTest::qWaitForWindowExposed(nb_.get()));
        QTRY_COMPARE(frame_->tree->rowCount(), 20);
        tessel::TaskView *view = frame_->view;
        view->setCurrentIndex(frame_->tree->index(1, 0));
        // Checks the starting point: were the last old row already in view, the check after the
        // press would prove little.
        QVERIFY(!view->viewport()->rect().contains(view->visualRect(frame_->tree->index(19, 0))));

        frame_->path_entry->setText(home_.path());
        // Two addresses in one press: the history holds rows 0 to 19, so the first becomes row 20
        // and is the one to be brought into view.
        frame_->url_entry->setPlainText("http://127.0.0.1:9/new\nhttp://127.0.0.1:9/newer");
        frame_->download_video();
        const QModelIndex pressed =
            frame_->tree->index(frame_->tree->row_of("http://127.0.0.1:9/new"), 0);
        QCOMPARE(pressed.row(), 20);
        QVERIFY(view->viewport()->rect().contains(view->visualRect(pressed)));
        // Scrolling must not move the current row, which was set to 1 above.
        QCOMPARE(view->currentIndex().row(), 1);
    }

    void prepare_data()
    {
        // An empty "message" marks a row whose input is accepted; "accepted" and "proxy" are
        // compared only for those.
        QTest::addColumn<QString>("urls");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("proxy_ticked");
        QTest::addColumn<QByteArray>("stored_proxy"); // null: the settings hold no "proxy"
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("proxy");

        const QString no_url = "Please input VideoURL firstly!";
        const QString no_folder = "Please select dir to save videos firstly!";
        const QString no_proxy = "Please set proxy on tab: [setting]";
        const QByteArray stored = "socks5://h:1";

        // Address and folder are both missing, and the address message is the one expected, which
        // fixes the order of the checks.
        QTest::newRow("empty box, empty folder")
            << ""
            << "" << false << stored << no_url << QStringList() << "";
        QTest::newRow("blanks and empty lines")
            << "  \n\n \t\n"
            << "/v" << false << stored << no_url << QStringList() << "";
        QTest::newRow("no line begins with http")
            << "ftp://a\nwww.b\nHTTP://C"
            << "/v" << false << stored << no_url << QStringList() << "";
        QTest::newRow("each line trimmed at both ends")
            << "http://a\n\n http://b\t\nhttp://c \n"
            << "/v" << false << stored << "" << QStringList{"http://a", "http://b", "http://c"}
            << "";
        QTest::newRow("outer blanks of the whole text go")
            << "  http://a  "
            << "/v" << false << stored << "" << QStringList{"http://a"} << "";
        QTest::newRow("duplicates kept")
            << "http://a\nhttp://a"
            << "/v" << false << stored << "" << QStringList{"http://a", "http://a"} << "";
        QTest::newRow("empty folder") << "http://a"
                                      << "" << false << stored << no_folder << QStringList() << "";
        QTest::newRow("proxy ticked and stored")
            << "http://a"
            << "/v" << true << stored << "" << QStringList{"http://a"} << "socks5://h:1";
        QTest::newRow("proxy ticked, none stored")
            << "http://a"
            << "/v" << true << QByteArray() << no_proxy << QStringList() << "";
        // QByteArray("") is empty but not null, so prepare() stores an empty proxy here, while the
        // row above leaves the key out. Both must be refused alike.
        QTest::newRow("proxy ticked, stored empty")
            << "http://a"
            << "/v" << true << QByteArray("") << no_proxy << QStringList() << "";
        QTest::newRow("proxy stored but not ticked")
            << "http://a"
            << "/v" << false << stored << "" << QStringList{"http://a"} << "";
    }

    // Runs one row of prepare_data() through the frame's prepare(), which gives a request or shows
    // one message and gives nothing.
    void prepare()
    {
        QFETCH(QString, urls);
        QFETCH(QString, folder);
        QFETCH(bool, proxy_ticked);
        QFETCH(QByteArray, stored_proxy);
        QFETCH(QString, message);
        QFETCH(QStringList, accepted);
        QFETCH(QString, proxy);

        // The key is erased first, so that a null "stored_proxy" really means no key.
        tessel::settings::conf().erase("proxy");
        if (!stored_proxy.isNull())
            tessel::settings::conf()["proxy"] = stored_proxy.toStdString();
        frame_->url_entry->setPlainText(urls);
        frame_->path_entry->setText(folder);
        frame_->use_proxy->setChecked(proxy_ticked);

        const std::optional<Request> request = frame_->prepare();
        // Compares the whole list, so a second message fails the test as well as a missing one.
        QCOMPARE(shown_, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(request.has_value(), message.isEmpty());
        if (request) {
            QCOMPARE(request->urls, accepted);
            // As the system writes it: with backslashes on Windows.
            QCOMPARE(request->saveto, QDir::toNativeSeparators(folder));
            // An absent proxy counts as empty text here; the next line tells the two apart, since
            // a request carries a proxy exactly when the box is ticked.
            QCOMPARE(request->proxy.value_or(QString()), proxy);
            QCOMPARE(request->proxy.has_value(), proxy_ticked);
        }
    }

    void select_folder_stores_the_choice_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("stored");
        const QString chosen = QDir::toNativeSeparators("/home/me/Videos");
        QTest::newRow("chosen") << "/home/me/Videos" << chosen << chosen;
        // An empty path from the chooser stands for a cancelled dialog: the typed text and the
        // stored folder must both survive it.
        QTest::newRow("cancelled keeps both") << ""
                                              << "typed by hand"
                                              << "/stored";
    }

    void select_folder_stores_the_choice()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, entry);
        QFETCH(QString, stored);
        // Saved to the file as well, so that the cancelled case finds "/stored" there when the
        // file is read back.
        tessel::settings::conf()["saveto"] = "/stored";
        QVERIFY(tessel::settings::save_conf());
        frame_->path_entry->setText("typed by hand");
        tessel::set_path_chooser([chosen](const tessel::PathRequest &) { return chosen; });
        frame_->select_folder();
        QCOMPARE(frame_->path_entry->text(), entry);
        QCOMPARE(tessel::settings::conf_text("saveto"), stored);
        // Reads the file anew, because the settings in memory would look right even if
        // select_folder() had not saved them.
        const auto written = tessel::read_conf(tessel::settings::conf_file());
        QVERIFY2(written, qPrintable(written.reason()));
        QCOMPARE(QString::fromStdString((*written)["saveto"].get<std::string>()), stored);
    }

    // Else the chooser opens in the working folder, such as the install folder on Windows.
    void folder_chooser_opens_at_the_save_folder_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("opens_there");
        QTest::newRow("existing folder") << home_.path() << true;
        // The path lies in the temporary home but is not created, so the chooser must fall back.
        QTest::newRow("gone folder") << home_.filePath("gone") << false;
        QTest::newRow("empty") << "" << false;
    }

    void folder_chooser_opens_at_the_save_folder()
    {
        QFETCH(QString, entry);
        QFETCH(bool, opens_there);
        frame_->path_entry->setText(entry);
        tessel::PathRequest asked;
        // Keeps the request for the checks below and answers as a cancelled dialog would.
        tessel::set_path_chooser([&asked](const tessel::PathRequest &request) {
            asked = request;
            return QString();
        });
        frame_->select_folder();
        QCOMPARE(asked.kind, tessel::PathKind::folder);
        QVERIFY(!asked.title.isEmpty());
        // An entry that names no existing folder, or is empty, gives way to the system's folder
        // for films.
        QCOMPARE(asked.start_folder,
                 opens_there ? entry
                             : QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    }

    void msgbox_opens_independent_windows()
    {
        const int before = QApplication::topLevelWidgets().size();
        frame_->msgbox("one", "long text");
        frame_->msgbox("two", "more text");
        // Both calls have returned while their windows exist, so neither waits to be closed, and
        // the second window does not replace the first.
        QCOMPARE(QApplication::topLevelWidgets().size(), before + 2);
    }
};

// Widgets need a QApplication, which this macro's main() creates before running the tests.
QTEST_MAIN(TestDownloadPanel)
#include "tst_download_panel.moc"
