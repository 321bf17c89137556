/*
 * Kills a program that saves settings without pause, and checks that the file it leaves can be
 * read whole. All twenty attempts share one home folder, so later ones also interrupt the
 * replacing of a file that already exists.
 */
#include "conf_file.h"
#include "home.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestSettingsKill : public QObject
{
    Q_OBJECT

private slots:
    void killed_while_saving_leaves_a_whole_file()
    {
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        home::use(env, home.path());
        const QString path = home.filePath("tessel/settings.json");
        for (int attempt = 0; attempt < 20; ++attempt) {
            QProcess saver;
            saver.setProcessEnvironment(env);
            saver.start(SETTINGS_SAVER, {});
            // Killed at a random moment of its saving, however slowly it started.
            QByteArray said;
            // The word may arrive in parts, so each try adds the new output to what came before.
            QTRY_VERIFY2_WITH_TIMEOUT((said += saver.readAllStandardOutput()).contains("saving"),
                                      qPrintable(said + saver.readAllStandardError()), 30000);
            QTest::qSleep(int(QRandomGenerator::global()->bounded(60)));
            saver.kill();
            QVERIFY(saver.waitForFinished(10000));
            if (!QFile::exists(path))
                continue; // killed before its first save was whole
            const auto read = tessel::read_conf(path);
            QVERIFY2(read, qPrintable(read.reason()));
            // The saver sets this member before each save, so the file is one it wrote.
            QVERIFY(read->contains("round"));
        }
        // Without this, attempts all killed too early would pass with nothing checked.
        QVERIFY(QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestSettingsKill)
#include "tst_settings_kill.moc"
