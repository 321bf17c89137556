/*
 * Checks the bytes settings are written as, what reading accepts or refuses, and what a failed
 * write leaves behind. Nearly every test puts a settings.json in a temporary folder of its own,
 * mostly as raw bytes, and then calls the reader or writer on it. Both answer with an outcome that
 * holds either success or a reason, so it must be tested before its value is used. Full disks are
 * imitated by a limit on file size that holds for the whole process while its guard object lives.
 */
#include "conf_file.h"
#include "files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <future>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using tessel::Conf;

namespace {

// Makes writes past `bytes` fail with EFBIG, as a full disk would, even for root.
class FileSizeLimit
{
public:
    // Remembers the current limit and lowers it until the object is destroyed. The limit covers
    // every file the process writes, so keep the object's scope to the one write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default this signal ends the process; ignored, it lets the write return an error
        // instead. It stays ignored after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

} // namespace

class TestConfFile : public QObject
{
    Q_OBJECT

private slots:
    void format_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("expected");

        // Fixes the order of the defaults, the indent of two spaces and the lack of a final
        // newline.
        QTest::newRow("defaults in order")
            << QByteArray::fromStdString(tessel::default_conf().dump())
            << QByteArray("{\n  \"proxy\": \"socks5://127.0.0.1:10808\",\n  \"saveto\": \"\",\n"
                          "  \"videourl\": \"https://www.youtube.com/watch?v=aqz-KE-bpKQ\"\n}");
        QTest::newRow("empty") << QByteArray("{}") << QByteArray("{}");
        // The emoji is U+1F600, beyond 16 bits. Less 0x10000 it is 0xF600, whose upper ten bits
        // 0x3D give d83d and lower ten bits 0x200 give de00.
        QTest::newRow("non-ASCII as lower-case escapes and surrogate pairs")
            << QByteArray(
                   "{\"saveto\": \"/home/J\xc3\xa9r\xc3\xb4me/\xe2\x82\xac/\xf0\x9f\x98\x80\"}")
            << QByteArray(
                   "{\n  \"saveto\": \"/home/J\\u00e9r\\u00f4me/\\u20ac/\\ud83d\\ude00\"\n}");
        QTest::newRow("Windows path doubles backslashes")
            << QByteArray("{\"saveto\": \"C:\\\\Users\\\\me\\\\Videos\"}")
            << QByteArray("{\n  \"saveto\": \"C:\\\\Users\\\\me\\\\Videos\"\n}");
        // DEL (0x7f) is escaped like the control characters, while the tilde just before it (0x7e)
        // stays as it is.
        QTest::newRow("quotes and control characters")
            << QByteArray("{\"k\": \"a\\\"b\\n\\t\\r\\b\\f\\u0001\\u007f~\"}")
            << QByteArray("{\n  \"k\": \"a\\\"b\\n\\t\\r\\b\\f\\u0001\\u007f~\"\n}");
        // The names are not in alphabetical order, so sorting them would show. An empty object
        // stays on one line, while a filled list takes a line for each value.
        QTest::newRow("other values kept in their place")
            << QByteArray("{\"proxy\": \"p\", \"n\": 3, \"list\": [1, \"x\"], \"obj\": {}, \"b\": "
                          "true, \"z\": null}")
            << QByteArray(
                   "{\n  \"proxy\": \"p\",\n  \"n\": 3,\n  \"list\": [\n    1,\n    \"x\"\n  ],\n"
                   "  \"obj\": {},\n  \"b\": true,\n  \"z\": null\n}");
    }

    void format()
    {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, expected);
        QCOMPARE(tessel::format_conf(Conf::parse(json.toStdString())), expected);
    }

    void round_trip_keeps_members_and_order()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QVERIFY(
            write_all(path, "{\"zeta\": 1, \"saveto\": \"/v\", \"nested\": {\"b\": 2, \"a\": 1}}"));

        const auto read = tessel::read_conf(path);
        QVERIFY2(read, qPrintable(read.reason()));
        Conf conf = *read;
        // A member that exists keeps its place when it gets a new value, and a new one goes last:
        // zeta, saveto, nested, proxy.
        conf["saveto"] = "/home/Jérôme/😀";
        conf["proxy"] = "socks5://h:1";
        const auto written = tessel::write_conf(path, conf);
        QVERIFY2(written, qPrintable(written.reason()));

        QCOMPARE(
            read_all(path),
            QByteArray(
                "{\n  \"zeta\": 1,\n  \"saveto\": \"/home/J\\u00e9r\\u00f4me/\\ud83d\\ude00\",\n"
                "  \"nested\": {\n    \"b\": 2,\n    \"a\": 1\n  },\n"
                "  \"proxy\": \"socks5://h:1\"\n}"));
        // A failed read gives an empty value here, which cannot equal the settings written.
        QVERIFY(tessel::read_conf(path).value_or({}) == conf);
    }

    void file_with_only_saveto_has_no_defaults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QVERIFY(write_all(path, "{\"saveto\": \"/v\"}"));
        const auto read = tessel::read_conf(path);
        QVERIFY(read);
        // Reading adds nothing: the missing proxy and video address stay missing instead of taking
        // their default values.
        QVERIFY(*read == Conf({{"saveto", "/v"}}));
    }

    void broken_file_is_refused_with_a_reason_data()
    {
        QTest::addColumn<QByteArray>("content");
        // An empty file is an error, not the same as an object without members.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray("{\"proxy\": \"socks5://127.0");
        QTest::newRow("top-level array") << QByteArray("[\"proxy\"]");
        QTest::newRow("top-level text") << QByteArray("\"proxy\"");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"saveto\": \"\xff\xfe\"}");
        QTest::newRow("trailing garbage") << QByteArray("{} x");
        // The brackets match, so this is well-formed JSON and only its depth can have it refused.
        // A reader that calls itself for each level could run out of stack here.
        QTest::newRow("100,000 levels of nesting")
            << QByteArray("{\"a\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
        // 0x80 can only continue a UTF-8 sequence, so the very first byte is already invalid.
        QTest::newRow("1 MB of garbage") << QByteArray(1 << 20, '\x80');
    }

    void large_file_is_read_whole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        // 1 MiB of text, well under the size that is refused as too large, must not come back cut
        // short.
        const std::string long_text(1 << 20, 'v');
        QVERIFY(write_all(path, QByteArray::fromStdString(Conf({{"saveto", long_text}}).dump())));
        const auto read = tessel::read_conf(path);
        QVERIFY(read);
        QVERIFY((*read)["saveto"] == long_text);
    }

    void broken_file_is_refused_with_a_reason()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QVERIFY(write_all(path, content));
        const auto read = tessel::read_conf(path);
        QVERIFY(!read);
        QVERIFY(!read.reason().isEmpty());
        // The reason has to fit on one line, even when the content is long or binary.
        QVERIFY(!read.reason().contains('\n'));
    }

    void not_a_plain_file_is_refused_at_once_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        // The text alone is 16 MiB; the 14 bytes of JSON around it take the file over the limit.
        QTest::newRow("over 16 MiB") << "huge";
    }

    void not_a_plain_file_is_refused_at_once()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        // Opening a FIFO that has no writer can block, and /dev/zero never ends, so a plain open
        // and read to the end would hang on either.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else
            QVERIFY(write_all(path, "{\"saveto\": \"" + QByteArray(16 * 1024 * 1024, 'v') + "\"}"));
        // On a thread of its own, so that a read that hangs fails the test instead.
        auto read = std::make_shared<std::promise<tessel::Outcome<Conf>>>();
        std::future<tessel::Outcome<Conf>> done = read->get_future();
        // The thread is detached because a hung read could never be joined. It holds its own
        // copies of the path and of the pointer to the promise, as it may outlive this test.
        std::thread([read, path] { read->set_value(tessel::read_conf(path)); }).detach();
        QVERIFY2(done.wait_for(std::chrono::seconds(10)) == std::future_status::ready,
                 "reading the settings file hangs");
        // Taken only once the wait has found the result ready; before that, this call would itself
        // wait without end.
        const tessel::Outcome<Conf> result = done.get();
        QVERIFY(!result);
        QVERIFY(!result.reason().isEmpty());
    }

    void folder_in_place_of_the_file_is_refused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        // The folder bears the file's own name, so reading and writing both meet it at the path
        // itself.
        QVERIFY(QDir(dir.path()).mkdir("settings.json"));
        QVERIFY(!tessel::read_conf(path));
        QVERIFY(!tessel::write_conf(path, tessel::default_conf()));
    }

    void written_file_is_private()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        QVERIFY(write_all(path, "{}"));
        // Others may read the old file, so a write that kept its permissions would fail the check
        // below.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const auto written = tessel::write_conf(path, tessel::default_conf());
        QVERIFY2(written, qPrintable(written.reason()));
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Only the bits for group and others are compared, since Qt may also report the current
        // user's rights in the same value.
        QCOMPARE(QFile::permissions(path) & others, QFile::Permissions());
        QVERIFY(QFile::permissions(path).testFlags(QFile::ReadOwner | QFile::WriteOwner));
    }

    void failed_write_keeps_the_old_file_whole_data()
    {
        QTest::addColumn<bool>("folder_gone");
        QTest::newRow("full disk") << false;
        QTest::newRow("folder gone") << true;
    }

    void failed_write_keeps_the_old_file_whole()
    {
        QFETCH(bool, folder_gone);
        QTemporaryDir dir;
        const QString path = dir.filePath("settings.json");
        const QByteArray old_bytes = tessel::format_conf(tessel::default_conf());
        QVERIFY(write_all(path, old_bytes));
        Conf big = tessel::default_conf();
        // About 100,000 bytes, far past the limit of 4096, while the old settings are well below
        // it.
        big["saveto"] = std::string(100000, 'x');

        tessel::Outcome<void> written;
        if (folder_gone) {
            written = tessel::write_conf(dir.filePath("gone/settings.json"), big);
        } else {
            // The inner block ends the limit right after the write, before anything else in the
            // test writes a file.
            const FileSizeLimit limit(4096);
            written = tessel::write_conf(path, big);
        }
        QVERIFY(!written);
        QVERIFY(!written.reason().isEmpty());
        QCOMPARE(read_all(path), old_bytes);
        // Hidden files are listed too, so a temporary file left behind by the failed write is
        // found even if its name starts with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"settings.json"});
    }
};

QTEST_GUILESS_MAIN(TestConfFile)
#include "tst_conf_file.moc"
