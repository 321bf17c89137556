#include "download_panel.h"
#include "home.h"
#include "local_http_server.h"
#include "main.h"
#include "settings.h"
#include "single_instance.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

} // namespace

// tessel's extension in Debian's Chromium hands a link and a page to the window: Chromium opens
// tessel:<address> with xdg-open, which finds tessel by the desktop entry the package installs,
// and that later start of tessel hands the address over as any other.
class TestBrowserExtension : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        home::use(home_.path());
        QVERIFY(write(home_.filePath("tessel/settings.json"), R"({"videourl": ""})"));
        tessel::settings::load();
    }

    void a_link_and_a_page_reach_the_window()
    {
        QTemporaryDir served;
        const QString link_path = "clip.mp4?list=a&index=2";
        QVERIFY(write(served.filePath("page.html"), "<html><body><a href=\"" + link_path.toUtf8() +
                                                        "\">A clip</a></body></html>"));
        LocalHttpServer server;
        QVERIFY(server.start(served.path()));
        const QString page = server.url("page.html"), link = server.url(link_path);

        // The desktop entry as installed, tessel named by its path here, and chosen for the
        // scheme as a desktop chooses the one entry that names it.
        QTemporaryDir xdg;
        QFile entry(TESSEL_FIXTURES "/../../packaging/tessel.desktop");
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QByteArray desktop = entry.readAll();
        QVERIFY(desktop.contains("\nExec=tessel %U\n"));
        desktop.replace("\nExec=tessel ", "\nExec=" TESSEL_EXE " ");
        QVERIFY(write(xdg.filePath("share/applications/tessel.desktop"), desktop));
        QVERIFY(write(xdg.filePath("config/mimeapps.list"),
                      "[Default Applications]\nx-scheme-handler/tessel=tessel.desktop\n"));

        tessel::SingleInstance instance;
        QVERIFY(instance.is_first());
        const tessel::MainWindow window;
        instance.serve_later_starts(
            [&window](const QStringList &arguments) { window.come_forward(arguments); });

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", xdg.filePath("share"));
        env.insert("XDG_CONFIG_HOME", xdg.filePath("config"));
        // None of the system's entries: tessel's alone names the scheme.
        env.insert("XDG_DATA_DIRS", xdg.filePath("none"));
        // xdg-open asks the desktop's handlers only where a display is named; headless Chromium
        // and the later start draw on none.
        if (!env.contains("DISPLAY"))
            env.insert("DISPLAY", ":0");
        QProcess browser;
        browser.setProcessEnvironment(env);
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start("python3", {TESSEL_FIXTURES "/browser_extension.py",
                                  TESSEL_FIXTURES "/../../extension", page, link});
        const auto end_browser = qScopeGuard([&browser] {
            browser.closeWriteChannel();
            if (!browser.waitForFinished(60000))
                browser.kill();
            browser.waitForFinished(5000);
        });
        QPlainTextEdit *box = window.frame1->url_entry;
        for (const QString &address : {link, page}) {
            QTRY_VERIFY_WITH_TIMEOUT(browser.canReadLine(), 120000);
            browser.readLine();
            QTRY_VERIFY_WITH_TIMEOUT(box->toPlainText().endsWith(address), 60000);
            browser.write("\n");
        }
        QCOMPARE(box->toPlainText(), link + "\n" + page);
        browser.closeWriteChannel();
        QVERIFY(browser.waitForFinished(60000));
        QCOMPARE(browser.exitCode(), 0);
    }
};

QTEST_MAIN(TestBrowserExtension)
#include "tst_browser_extension.moc"
