/*
 * Checks the engine's options in three forms: the JSON object from make_engine_options, the
 * configuration text engine_config makes of it, and the rendering with the proxy password masked.
 * Plain values are compared with exact text. Awkward ones are split by Python's shlex instead, so
 * the quoting is judged by a real splitter and not by a second copy of its rules; that test needs
 * python3 on the search path.
 */
#include "engine_options.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

// The engine splits its configuration with Python's shlex; ask the same splitter.
QStringList split_like_the_engine(const QByteArray &config)
{
    QProcess python;
    // comments=True makes an unquoted # start a comment. The words come back as a JSON array, so
    // one that contains a line break still counts as one word.
    python.start("python3",
                 {"-c", "import json, shlex, sys\n"
                        "print(json.dumps(shlex.split(sys.stdin.read(), comments=True)))"});
    // A failure is returned as a one-word list, which makes the caller's comparison fail and print
    // the reason.
    if (!python.waitForStarted(10000))
        return {"python3 did not start"};
    python.write(config);
    // sys.stdin.read() returns only at the end of the input; with the channel left open, Python
    // would wait until the timeout below.
    python.closeWriteChannel();
    if (!python.waitForFinished(10000))
        return {"python3 did not finish"};
    QStringList words;
    // If the script fails, its output is no JSON array and the list stays empty, which again fails
    // the comparison.
    for (const QJsonValue &word : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        words << word.toString();
    return words;
}

} // namespace

class TestEngineOptions : public QObject
{
    Q_OBJECT

private slots:
    void make_engine_options_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("ffmpeg");
        // Compared as text, so the order of the keys counts as well: restrictfilenames, paths,
        // ffmpeg_location, proxy.
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("all four")
            << "socks5://h:1"
            << "/usr/bin/ffmpeg"
            << QByteArray("{\"restrictfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                          "\"ffmpeg_location\":\"/usr/bin/ffmpeg\",\"proxy\":\"socks5://h:1\"}");
        // An empty argument leaves its key out altogether instead of storing an empty value.
        QTest::newRow("no proxy") << ""
                                  << "/usr/bin/ffmpeg"
                                  << QByteArray(
                                         "{\"restrictfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                                         "\"ffmpeg_location\":\"/usr/bin/ffmpeg\"}");
        QTest::newRow("neither") << ""
                                 << ""
                                 << QByteArray(
                                        "{\"restrictfilenames\":true,\"paths\":{\"home\":\"/v\"}}");
        QTest::newRow("proxy without ffmpeg")
            << "http://h:3128"
            << ""
            << QByteArray("{\"restrictfilenames\":true,\"paths\":{\"home\":\"/"
                          "v\"},\"proxy\":\"http://h:3128\"}");
    }

    void make_engine_options()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, ffmpeg);
        QFETCH(QByteArray, expected);
        QCOMPARE(QByteArray::fromStdString(tessel::make_engine_options("/v", proxy, ffmpeg).dump()),
                 expected);
    }

    void config_text()
    {
        const auto opts = tessel::make_engine_options("/v", "socks5://h:1", "/usr/bin/ffmpeg");
        // One option per line, each value in single quotes even when it needs none; the "home:"
        // prefix stands inside the quotes.
        QCOMPARE(tessel::engine_config(opts),
                 QByteArray("--restrict-filenames\n--paths='home:/v'\n"
                            "--ffmpeg-location='/usr/bin/ffmpeg'\n--proxy='socks5://h:1'\n"));
    }

    void masked_proxy_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("shown");
        // The colon before the port is no sign of a password, because no @ follows.
        QTest::newRow("no user") << "socks5://127.0.0.1:10808"
                                 << "socks5://127.0.0.1:10808";
        QTest::newRow("user without password") << "http://me@h:3128"
                                               << "http://me@h:3128";
        // The user ends at the first colon, so the whole of "pa:ss" is masked.
        QTest::newRow("password") << "socks5://user:pa:ss@h:1080"
                                  << "socks5://user:***@h:1080";
        // The password runs to the last @ before the path: "p@ss" is hidden and "h:80/x" stays.
        QTest::newRow("at sign in password") << "http://u:p@ss@h:80/x"
                                             << "http://u:***@h:80/x";
        QTest::newRow("no scheme") << "u:secret@h:1"
                                   << "u:***@h:1";
        // The first slash after the host ends the part that can hold a password, so "a:b@c" is
        // left alone.
        QTest::newRow("at sign only in the path") << "http://h:80/a:b@c"
                                                  << "http://h:80/a:b@c";
    }

    void masked_proxy()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, shown);
        QCOMPARE(tessel::masked_proxy(proxy), shown);
    }

    void rendered_options_hide_the_password()
    {
        const auto opts = tessel::make_engine_options("/v", "socks5://u:secret@h:1", "");
        QCOMPARE(tessel::render_engine_options(opts),
                 QString("{\"restrictfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                         "\"proxy\":\"socks5://u:***@h:1\"}"));
        // Masking works on what is shown only; the options themselves keep the password, which the
        // engine needs to connect.
        QCOMPARE(QString::fromStdString(opts["proxy"].get<std::string>()), "socks5://u:secret@h:1");
    }

    void values_come_back_whole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces") << "/home/me/My Videos";
        QTest::newRow("single quote") << "/home/me/it's";
        QTest::newRow("comment sign") << "/v #not a comment";
        // The line break must stay inside the quotes, or the rest would be read as a second
        // option.
        QTest::newRow("line break and another option") << "/v\n--exec rm -rf ~";
        QTest::newRow("shell characters") << "$HOME `id` \"x\" \\ ; |";
        QTest::newRow("leading dash") << "-o /etc/passwd";
        QTest::newRow("non-ASCII") << "/home/Jérôme/😀";
    }

    void values_come_back_whole()
    {
        QFETCH(QString, value);
        // The value serves as both folder and ffmpeg path, and the proxy carries a single quote in
        // every row.
        const auto opts = tessel::make_engine_options(value, "socks5://u:p'w@h:1", value);
        // Exactly four words may come back; a value that was split or cut short would change the
        // count or the text.
        QCOMPARE(split_like_the_engine(tessel::engine_config(opts)),
                 QStringList({"--restrict-filenames", "--paths=home:" + value,
                              "--ffmpeg-location=" + value, "--proxy=socks5://u:p'w@h:1"}));
    }
};

QTEST_GUILESS_MAIN(TestEngineOptions)
#include "tst_engine_options.moc"
