/*
 * These tests fix the byte and text forms that the worker protocol uses: result lines, claim
 * requests, claim answers and spare requests. Tables pair each input with the decoded value, or
 * with an empty optional where decoding must refuse. What decodes is then encoded again and
 * compared, so both directions have to change together.
 */
#include "worker_protocol.h"

#include <QDir>
#include <QTest>

using tessel::ClaimAnswer;
using tessel::ClaimRequest;
using tessel::RunResult;

class TestWorkerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void result_lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<std::optional<RunResult>>("result");
        QTest::newRow("succeeded")
            << "[Succeed] download successfully!" << std::optional(RunResult::succeeded);
        QTest::newRow("failed") << "[Failed] Something wrong happend while downloading!"
                                << std::optional(RunResult::failed);
        // An engine's line that merely begins like one is no result.
        QTest::newRow("tag alone") << "[Succeed]" << std::optional<RunResult>();
        QTest::newRow("trailing blank")
            << "[Succeed] download successfully! " << std::optional<RunResult>();
        QTest::newRow("progress") << "[download]  45.3% of 1.00MiB" << std::optional<RunResult>();
    }

    void result_lines()
    {
        QFETCH(QString, line);
        QFETCH(std::optional<RunResult>, result);
        QCOMPARE(tessel::result_of_line(line), result);
        // Only a recognised line gives a value to encode, and encoding must give back exactly the
        // same text.
        if (result)
            QCOMPARE(tessel::result_line(*result), line);
    }

    void claim_requests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Kept apart from the request because the two can differ: bytes are whole once all three
        // lines have ended, yet their content may still be refused. A reader can thus tell "wait
        // for more" from "this is bad".
        QTest::addColumn<bool>("whole");
        QTest::addColumn<std::optional<ClaimRequest>>("request");
        // One field a line: process id, file, folder. The paths are percent-encoded, so
        // %2Fv%2Fa%20b.mp4 reads as /v/a b.mp4.
        QTest::newRow("a request") << QByteArray("123\n%2Fv%2Fa%20b.mp4\n%2Fv\n") << true
                                   << std::optional(ClaimRequest{123, "/v/a b.mp4", "/v"});
        QTest::newRow("without its folder")
            << QByteArray("123\n%2Fv%2Fa.mp4\n") << false << std::optional<ClaimRequest>();
        // The second field has no line end, so it may be cut short and must not be taken for the
        // path.
        QTest::newRow("its first line only")
            << QByteArray("123\n%2Fv") << false << std::optional<ClaimRequest>();
        QTest::newRow("no process id")
            << QByteArray("x\n%2Fv\n%2F\n") << true << std::optional<ClaimRequest>();
        QTest::newRow("process id 0")
            << QByteArray("0\n%2Fv\n%2F\n") << true << std::optional<ClaimRequest>();
        QTest::newRow("negative process id")
            << QByteArray("-5\n%2Fv\n%2F\n") << true << std::optional<ClaimRequest>();
        // The empty second line still counts as a line: the request is whole, but refused for its
        // missing path.
        QTest::newRow("no path") << QByteArray("5\n\n%2F\n") << true
                                 << std::optional<ClaimRequest>();
        QTest::newRow("no folder")
            << QByteArray("5\n%2Fv\n\n") << true << std::optional<ClaimRequest>();
        QTest::newRow("empty") << QByteArray() << false << std::optional<ClaimRequest>();
    }

    void claim_requests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, whole);
        QFETCH(std::optional<ClaimRequest>, request);
        QCOMPARE(tessel::holds_claim_request(bytes), whole);
        QCOMPARE(tessel::decode_claim_request(bytes), request);
    }

    void claim_requests_survive_their_encoding_data()
    {
        QTest::addColumn<QString>("path");
        // The percent sign is the escape character itself, so it has to be encoded too, or the
        // text after it could be misread.
        QTest::newRow("Windows path") << "C:\\Videos & Co\\100% ^!x!.mp4";
        // A raw line feed would end the field early and shift the ones after it.
        QTest::newRow("line breaks") << "/v/a\nb\r\n.mp4";
        QTest::newRow("CJK") << QString::fromUtf8("/v/目录/a.mp4");
    }

    void claim_requests_survive_their_encoding()
    {
        QFETCH(QString, path);
        // The folder differs from the path, so swapped fields would show. Its trailing /.. has to
        // come back as written, not resolved.
        const ClaimRequest request{4242, path, path + "/.."};
        const QByteArray bytes = tessel::encode_claim_request(request);
        QVERIFY(tessel::holds_claim_request(bytes));
        QCOMPARE(tessel::decode_claim_request(bytes), std::optional(request));
    }

    void claim_answers_data()
    {
        // The window answers with the line the engine prints for a refused claim.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("refusal"); // empty: granted
        QTest::newRow("granted") << QByteArray("ok\n") << std::optional(QString());
        // The refusal is the line without its line end, which encoding puts back.
        QTest::newRow("refused")
            << QByteArray("ERROR: \"/v/a.mp4\" is being written by another download\n")
            << std::optional<QString>("ERROR: \"/v/a.mp4\" is being written by another download");
        QTest::newRow("refused, named in UTF-8")
            << QString::fromUtf8("ERROR: \"/v/目录.mp4\" is outside\n").toUtf8()
            << std::optional(QString::fromUtf8("ERROR: \"/v/目录.mp4\" is outside"));
        // Without its line end an answer may be incomplete, so even "ok" does not count as a
        // grant.
        QTest::newRow("cut off") << QByteArray("ok") << std::optional<QString>();
        QTest::newRow("nothing") << QByteArray() << std::optional<QString>();
        // The match is case-sensitive, and a line that is neither the grant nor an error gives no
        // answer at all, rather than a refusal.
        QTest::newRow("a line of no refusal") << QByteArray("OK\n") << std::optional<QString>();
    }

    void claim_answers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, refusal);
        QCOMPARE(tessel::decode_claim_answer(bytes), refusal);
        // The empty refusal of a grant has to encode to "ok" and a line end, so this covers both
        // kinds of answer.
        if (refusal)
            QCOMPARE(tessel::encode_claim_answer(*refusal), bytes);
    }

    void spare_requests_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::newRow("a request") << QByteArray("{\"ready_in\":\"/v/My Videos\"}\n")
                                   << std::optional<QString>("/v/My Videos");
        // Decoding does without the final line end. The four backslashes in the source are two in
        // the JSON, which stand for one in the folder.
        QTest::newRow("no line end")
            << QByteArray("{\"ready_in\":\"C:\\\\v\"}") << std::optional<QString>("C:\\v");
        // A download's arguments must not pass for a spare request, so the decoder has to tell the
        // two apart by content.
        QTest::newRow("a download's arguments")
            << tessel::encode_worker_arguments("http://a",
                                               tessel::make_engine_options("/v", "", ""))
            << std::optional<QString>();
        // A valid folder is not enough: one extra key makes the object something else.
        QTest::newRow("more than the folder")
            << QByteArray("{\"ready_in\":\"/v\",\"url\":\"http://a\"}\n")
            << std::optional<QString>();
        QTest::newRow("no text") << QByteArray("{\"ready_in\":7}\n") << std::optional<QString>();
        QTest::newRow("no JSON") << QByteArray("ready_in /v\n") << std::optional<QString>();
        QTest::newRow("nothing") << QByteArray() << std::optional<QString>();
    }

    void spare_requests()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QString>, folder);
        QCOMPARE(tessel::decode_spare_request(bytes), folder);
        // The encoding is compared by decoding it again, not with the input bytes, since the row
        // without a line end would differ from its encoding.
        if (folder) {
            const QByteArray encoded = tessel::encode_spare_request(*folder);
            // The single line feed at the end keeps the request to one line, whatever the folder
            // holds.
            QVERIFY(encoded.endsWith('\n') && encoded.count('\n') == 1);
            QCOMPARE(tessel::decode_spare_request(encoded), folder);
        }
    }

    void a_refused_claim_names_its_file()
    {
        const QString line = tessel::claim_refused_line("/v/a [a].mp4", ClaimAnswer::busy);
        // As the system writes the path: a user reads it in the row and the failure box.
        QCOMPARE(line, "ERROR: \"" + QDir::toNativeSeparators("/v/a [a].mp4") +
                           "\" is being written by another download");
        // The phrase has to stay the tail of the line, after the path, so that the line can be
        // recognised by its ending whatever file it names.
        QVERIFY(line.endsWith(tessel::claim_refused_phrase));
    }
};

QTEST_GUILESS_MAIN(TestWorkerProtocol)
#include "tst_worker_protocol.moc"
