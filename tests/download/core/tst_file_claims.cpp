/*
 * Checks how a FileClaims server answers workers that ask, over a local socket, whether they may
 * write a file. Each test builds the server before it asks, since the socket's name is read from
 * the environment, then sends one request per connection and judges the one-line answer. Server
 * and asking side share this one thread, so waiting for an answer has to keep the event loop
 * turning.
 */
#include "file_claims.h"
#include "worker_protocol.h"

#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

// The window's side of the claims: what it answers each request over its socket.
class TestFileClaims : public QObject
{
    Q_OBJECT

    static QString answer_to(const QByteArray &request)
    {
        QLocalSocket socket;
        socket.connectToServer(qEnvironmentVariable(tessel::claims_variable));
        socket.write(request);
        QByteArray answer;
        // The server answers on this thread: wait with its events running.
        const bool whole = QTest::qWaitFor(
            [&] {
                // An answer may arrive in pieces, so they are joined until the line feed that ends
                // it.
                answer += socket.readAll();
                return answer.endsWith('\n');
            },
            10000);
        // A timeout gives a text that is neither "ok" nor starts with "ERROR: ", so the checks
        // below fail on it.
        return whole ? QString::fromUtf8(answer).trimmed() : QString("no answer");
    }

    static QString ask(qint64 worker, const QString &path, const QString &folder)
    {
        return answer_to(tessel::encode_claim_request({worker, path, folder}));
    }

private slots:
    void each_file_is_one_workers_inside_its_folder()
    {
        tessel::FileClaims claims;
        QVERIFY2(claims.problem().isEmpty(), qPrintable(claims.problem()));
        QTemporaryDir root;
        const QString folder = root.filePath("save");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(root.filePath("outside")));
        tessel::FileClaims::begin(101, "http://a/page");
        tessel::FileClaims::begin(102, "http://b/video");
        const QString native = QDir::toNativeSeparators(folder + "/a.mp4");

        struct Ask
        {
            const char *what;
            qint64 worker;
            QString path;   // under the folder
            QString answer; // "ok", or a phrase of the refusal
        };
        // The steps share one server and run in order: the first takes a.mp4 for worker 101, which
        // is why the next two are refused. In new2/../../d.mp4 the first .. undoes new2 and the
        // second leaves save, so the file would land in root.
        QList<Ask> steps = {
            {"a file of its own", 101, "a.mp4", "ok"},
            {"the same file, another worker", 102, "a.mp4", tessel::claim_refused_phrase},
            {"the same file again, another video of the run", 101, "a.mp4",
             tessel::claim_alike_phrase},
            {"in a folder still to be made", 102, "new/b.mp4", "ok"},
            {"up and out", 102, "../outside/c.mp4", tessel::claim_outside_phrase},
            {"up from a folder still to be made", 102, "new2/../../d.mp4",
             tessel::claim_outside_phrase},
            {"the folder itself", 102, ".", tessel::claim_outside_phrase},
        };
#ifndef Q_OS_WIN
        // Made before the requests are sent: link/e.mp4 looks as if it were inside the folder but
        // leads to outside/e.mp4.
        QVERIFY(QFile::link(root.filePath("outside"), QDir(folder).filePath("link")));
        steps.append({"through a link", 102, "link/e.mp4", tessel::claim_outside_phrase});
#endif
        for (const Ask &step : std::as_const(steps)) {
            const QString answer = ask(step.worker, folder + '/' + step.path, folder);
            QVERIFY2(answer == step.answer ||
                         (answer.startsWith("ERROR: ") && answer.contains(step.answer)),
                     qPrintable(QString("%1: %2").arg(step.what, answer)));
        }
        // A refusal names the file as the system writes it.
        QVERIFY(ask(102, folder + "/a.mp4", folder).contains('"' + native + '"'));
        // d.mp4 would have landed here: a refused request leaves no file behind.
        QVERIFY(QDir(root.path()).entryList(QDir::Files).isEmpty());
        tessel::FileClaims::release(101);
        tessel::FileClaims::release(102);
    }

    void a_request_of_no_worker_is_refused()
    {
        tessel::FileClaims claims;
        // Three lines as a request has them, worker, path and folder, but x is no number.
        const QString answer = answer_to("x\n%2Fv\n%2F\n");
        QVERIFY2(answer.startsWith("ERROR: "), qPrintable(answer));
    }
};

QTEST_GUILESS_MAIN(TestFileClaims)
#include "tst_file_claims.moc"
