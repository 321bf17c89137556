#include "engine_options.h"
#include "engine_shell.h"
#include "proxy_secrets.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

namespace {

// The engine splits its configuration with Python's shlex; ask the same splitter.
QStringList split_like_the_engine(const QByteArray &config)
{
    QProcess python;
    python.start("python3",
                 {"-c", "import json, shlex, sys\n"
                        "print(json.dumps(shlex.split(sys.stdin.read(), comments=True)))"});
    if (!python.waitForStarted(10000))
        return {"python3 did not start"};
    python.write(config);
    python.closeWriteChannel();
    if (!python.waitForFinished(10000))
        return {"python3 did not finish"};
    QStringList words;
    for (const QJsonValue &word : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
        words << word.toString();
    return words;
}

// The file names every configuration gives when none are chosen.
const QString default_names = QStringLiteral("--output=") + tessel::default_output_template;

// Whether `chosen` gives, for the save folder "/v", the map with `added` after its first two
// members, and the engine the words `words` after "--windows-filenames" and the file names.
void compare_options(const tessel::DownloadSettings &chosen, const QByteArray &added,
                     const QStringList &words)
{
    const auto opts = tessel::make_engine_options("/v", "", "", chosen);
    QCOMPARE(QByteArray::fromStdString(opts.dump()),
             R"({"windowsfilenames":true,"paths":{"home":"/v"})" + added + "}");
    QCOMPARE(tessel::render_engine_options(opts), QString::fromUtf8(opts.dump()));
    const QString names = chosen.output_template.isEmpty()
                              ? default_names
                              : QStringLiteral("--output=") + chosen.output_template;
    QCOMPARE(split_like_the_engine(tessel::engine_config(opts)),
             QStringList({"--windows-filenames", names}) + words);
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
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("all four")
            << "socks5://h:1"
            << "/usr/bin/ffmpeg"
            << QByteArray("{\"windowsfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                          "\"ffmpeg_location\":\"/usr/bin/ffmpeg\",\"proxy\":\"socks5://h:1\"}");
        QTest::newRow("no proxy") << ""
                                  << "/usr/bin/ffmpeg"
                                  << QByteArray(
                                         "{\"windowsfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                                         "\"ffmpeg_location\":\"/usr/bin/ffmpeg\"}");
        QTest::newRow("neither") << ""
                                 << ""
                                 << QByteArray(
                                        "{\"windowsfilenames\":true,\"paths\":{\"home\":\"/v\"}}");
        QTest::newRow("proxy without ffmpeg")
            << "http://h:3128"
            << ""
            << QByteArray("{\"windowsfilenames\":true,\"paths\":{\"home\":\"/"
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
        QCOMPARE(tessel::engine_config(opts),
                 QByteArray("--windows-filenames\n"
                            "--output='%(title).180B [%(id)s].%(ext)s'\n"
                            "--ffmpeg-location='/usr/bin/ffmpeg'\n--proxy='socks5://h:1'\n"));
    }

    void quality_asks_the_engine_for_its_format_data()
    {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QByteArray>("added");  // to the map, after the Part's members
        QTest::addColumn<QStringList>("words"); // to the engine's arguments
        QTest::newRow("best") << "Best" << QByteArray() << QStringList();
        QTest::newRow("height") << "720p"
                                << QByteArray(
                                       ",\"format\":\"bv*[height<=?720]+ba/b[height<=?720]\"")
                                << QStringList{"--format=bv*[height<=?720]+ba/b[height<=?720]"};
        QTest::newRow("audio only")
            << "Audio only"
            << QByteArray(",\"format\":\"ba/b\",\"postprocessors\":[{\"key\":"
                          "\"FFmpegExtractAudio\",\"preferredcodec\":\"m4a\"}]")
            << QStringList{"--format=ba/b", "--extract-audio", "--audio-format=m4a"};
    }

    void quality_asks_the_engine_for_its_format()
    {
        QFETCH(QString, quality);
        QFETCH(QByteArray, added);
        QFETCH(QStringList, words);
        tessel::DownloadSettings chosen;
        chosen.quality = *tessel::quality_of_label(quality);
        compare_options(chosen, added, words);
    }

    // Last in the map, and to the engine in bytes a second.
    void a_speed_limit_limits_the_rate()
    {
        tessel::DownloadSettings chosen;
        chosen.speed_limit = 524288;
        compare_options(chosen, R"(,"ratelimit":524288)", {"--limit-rate=524288"});
    }

    // A part picked for one address: its section, to the end when "To" is empty.
    void a_part_of_the_video_is_its_section()
    {
        tessel::DownloadSettings chosen;
        chosen.part = tessel::VideoPart{5, 10.5, false};
        compare_options(chosen, R"(,"download_sections":["*5-10.5"])",
                        {"--download-sections=*5-10.5"});
        chosen.part = tessel::VideoPart{90, std::nullopt, true};
        compare_options(chosen,
                        R"(,"download_sections":["*90-inf"],"force_keyframes_at_cuts":true)",
                        {"--download-sections=*90-inf", "--force-keyframes-at-cuts"});
    }

    // Marked or cut out, the engine's default categories when none are named.
    void sponsor_segments_are_asked_of_the_server()
    {
        tessel::DownloadSettings chosen;
        chosen.sponsor_segments = {tessel::SponsorAction::mark, {}, {}};
        compare_options(chosen, R"(,"sponsorblock_mark":["default"])",
                        {"--sponsorblock-mark=default"});
        chosen.sponsor_segments = {
            tessel::SponsorAction::remove, {"sponsor", "-intro"}, "http://127.0.0.1:1/sb"};
        compare_options(
            chosen,
            R"(,"sponsorblock_remove":["sponsor","-intro"],)"
            R"("sponsorblock_api":"http://127.0.0.1:1/sb")",
            {"--sponsorblock-api=http://127.0.0.1:1/sb", "--sponsorblock-remove=sponsor,-intro"});
    }

    // A stream's start is asked for as a format is; the wait comes before the site is asked.
    void live_streams_from_their_start_and_waited_for()
    {
        tessel::DownloadSettings chosen;
        chosen.live_from_start = true;
        chosen.wait_for_stream = true;
        compare_options(chosen, R"(,"live_from_start":true,"wait_for_video":[15,null])",
                        {"--wait-for-video=15", "--live-from-start"});
    }

    // The record beside the settings, wherever a user's folder is.
    void a_download_archive_is_named_to_the_engine()
    {
        tessel::DownloadSettings chosen;
        chosen.archive_file = "/home/a b/tessel/download-archive.txt";
        compare_options(chosen, R"(,"download_archive":"/home/a b/tessel/download-archive.txt")",
                        {"--download-archive=/home/a b/tessel/download-archive.txt"});
    }

    // A playlist's run asks for some of its videos, in their order; the whole asks for none.
    void playlists_ask_for_the_video_or_some_of_their_videos()
    {
        tessel::DownloadSettings chosen;
        chosen.only_the_video = true;
        compare_options(chosen, R"(,"noplaylist":true)", {"--no-playlist"});

        const auto opts = tessel::make_engine_options("/v", "", "");
        const auto asked = tessel::with_playlist_items(opts, {2, 5, 7});
        QCOMPARE(QByteArray::fromStdString(asked.dump()),
                 R"({"windowsfilenames":true,"paths":{"home":"/v"},"playlist_items":"2,5,7"})");
        QCOMPARE(split_like_the_engine(tessel::engine_config(asked)),
                 QStringList({"--windows-filenames", default_names, "--playlist-items=2,5,7"}));
        QCOMPARE(tessel::playlist_items(asked), QList<int>({2, 5, 7}));
        // Asked again, the list is replaced; none is the whole playlist again.
        QCOMPARE(tessel::playlist_items(tessel::with_playlist_items(asked, {3})), QList<int>{3});
        QVERIFY(tessel::with_playlist_items(asked, {}) == opts);
        QCOMPARE(tessel::playlist_items(opts), QList<int>());
    }

    void subtitles_go_beside_or_into_the_video_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QStringList>("words");
        const QByteArray written = R"(,"writesubtitles":true,"subtitleslangs":["en","fr"])";
        QTest::newRow("beside") << false << false << written
                                << QStringList{"--write-subs", "--sub-langs=en,fr"};
        QTest::newRow("automatic too")
            << true << false << written + R"(,"writeautomaticsub":true)"
            << QStringList{"--write-subs", "--sub-langs=en,fr", "--write-auto-subs"};
        QTest::newRow("embedded")
            << false << true
            << written +
                   R"(,"postprocessors":[{"key":"FFmpegEmbedSubtitle","already_have_subtitle":false}])"
            << QStringList{"--embed-subs", "--sub-langs=en,fr"};
        // The engine asks for the video's own subtitles by itself only without automatic ones.
        QTest::newRow("automatic too, embedded")
            << true << true
            << written +
                   R"(,"writeautomaticsub":true,"postprocessors":[{"key":"FFmpegEmbedSubtitle","already_have_subtitle":false}])"
            << QStringList{"--embed-subs", "--write-subs", "--compat-options=no-keep-subs",
                           "--sub-langs=en,fr", "--write-auto-subs"};
    }

    void subtitles_go_beside_or_into_the_video()
    {
        QFETCH(bool, automatic);
        QFETCH(bool, embedded);
        QFETCH(QByteArray, added);
        QFETCH(QStringList, words);
        tessel::DownloadSettings chosen;
        chosen.subtitle_languages = {"en", "fr"};
        chosen.auto_subtitles = automatic;
        chosen.embed_subtitles = embedded;
        compare_options(chosen, added, words);
    }

    void what_goes_into_the_video_data()
    {
        QTest::addColumn<bool>("metadata");
        QTest::addColumn<bool>("thumbnail");
        QTest::addColumn<bool>("chapters");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("metadata")
            << true << false << false
            << QByteArray(
                   R"(,"postprocessors":[{"key":"FFmpegMetadata","add_metadata":true,"add_chapters":false}])")
            << QStringList{"--embed-metadata"};
        QTest::newRow("chapters")
            << false << false << true
            << QByteArray(
                   R"(,"postprocessors":[{"key":"FFmpegMetadata","add_metadata":false,"add_chapters":true}])")
            << QStringList{"--embed-chapters"};
        QTest::newRow("thumbnail")
            << false << true << false
            << QByteArray(
                   R"(,"writethumbnail":true,"postprocessors":[{"key":"EmbedThumbnail","already_have_thumbnail":false}])")
            << QStringList{"--embed-thumbnail"};
        QTest::newRow("all three")
            << true << true << true
            << QByteArray(
                   R"(,"postprocessors":[{"key":"FFmpegMetadata","add_metadata":true,)"
                   R"("add_chapters":true},{"key":"EmbedThumbnail","already_have_thumbnail":false}],)"
                   R"("writethumbnail":true)")
            << QStringList{"--embed-metadata", "--embed-chapters", "--embed-thumbnail"};
    }

    void what_goes_into_the_video()
    {
        QFETCH(bool, metadata);
        QFETCH(bool, thumbnail);
        QFETCH(bool, chapters);
        QFETCH(QByteArray, added);
        QFETCH(QStringList, words);
        tessel::DownloadSettings chosen;
        chosen.embed_metadata = metadata;
        chosen.embed_thumbnail = thumbnail;
        chosen.embed_chapters = chapters;
        compare_options(chosen, added, words);
    }

    // In the map after the cookies; to the engine first, as its own names would be.
    void a_file_name_template_names_the_files()
    {
        tessel::DownloadSettings chosen;
        chosen.output_template = "%(uploader)s/%(title)s 'x'.%(ext)s";
        chosen.cookies_browser = "edge";
        compare_options(chosen,
                        ",\"cookiesfrombrowser\":[\"edge\",null,null,null],"
                        "\"outtmpl\":{\"default\":\"%(uploader)s/%(title)s 'x'.%(ext)s\"}",
                        {"--cookies-from-browser=edge"});
    }

    // A file wins over a browser; a path with blanks and quotes reaches the engine whole.
    void cookies_come_from_a_file_or_a_browser_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("file") << "/home/me/it's cookies.txt"
                              << "firefox"
                              << "" << QByteArray(",\"cookiefile\":\"/home/me/it's cookies.txt\"")
                              << QStringList{"--cookies=/home/me/it's cookies.txt"};
        QTest::newRow("browser") << ""
                                 << "chrome"
                                 << ""
                                 << QByteArray(R"(,"cookiesfrombrowser":["chrome",null,null,null])")
                                 << QStringList{"--cookies-from-browser=chrome"};
        QTest::newRow("browser with a profile")
            << ""
            << "firefox"
            << "C:\\Users\\Me\\My Profile"
            << QByteArray(
                   R"(,"cookiesfrombrowser":["firefox","C:\\Users\\Me\\My Profile",null,null])")
            << QStringList{"--cookies-from-browser=firefox:C:\\Users\\Me\\My Profile"};
    }

    void cookies_come_from_a_file_or_a_browser()
    {
        QFETCH(QString, file);
        QFETCH(QString, browser);
        QFETCH(QString, profile);
        QFETCH(QByteArray, added);
        QFETCH(QStringList, words);
        tessel::DownloadSettings chosen;
        chosen.cookies_file = file;
        chosen.cookies_browser = browser;
        chosen.cookies_profile = profile;
        compare_options(chosen, added, words);
    }

    void proxy_forms_data()
    {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("no user") << "socks5://127.0.0.1:10808"
                                 << "socks5://127.0.0.1:10808" << QStringList();
        QTest::newRow("user without password") << "http://me@h:3128"
                                               << "http://***@h:3128" << QStringList{"me@"};
        QTest::newRow("colon in password") << "socks5://user:pa:ss@h:1080"
                                           << "socks5://***@h:1080" << QStringList{"user:pa:ss@"};
        QTest::newRow("at sign in password") << "http://u:p@ss@h:80/x"
                                             << "http://***@h:80/x" << QStringList{"u:p@ss@"};
        for (const char *mark : {"#", "/", "?"}) {
            QTest::addRow("%s in password", mark)
                << QString("socks5://alice:pa%1ss@host:1").arg(mark) << "socks5://***@host:1"
                << QStringList{QString("alice:pa%1ss@").arg(mark)};
        }
        QTest::newRow("percent-encoded")
            << "socks5://bob:p%40ss@h:1"
            << "socks5://***@h:1" << QStringList{"bob:p%40ss@", "bob:p@ss@"};
        QTest::newRow("no scheme") << "u:secret@h:1"
                                   << "***@h:1" << QStringList{"u:secret@"};
        QTest::newRow("host:port:user:password")
            << "h.example:1080:carol:hunter2"
            << "h.example:1080:carol:hunter2" << QStringList{":carol:hunter2", "'hunter2'"};
    }

    void proxy_forms()
    {
        QFETCH(QString, proxy);
        QFETCH(QString, shown);
        QFETCH(QStringList, secrets);
        QCOMPARE(tessel::masked_proxy(proxy), shown);
        QCOMPARE(tessel::proxy_secrets(proxy), secrets);
        // No line the engine writes about the proxy shows its user or password.
        const QString line = "ERROR: Unable to connect to proxy " + proxy;
        const QString cleaned = tessel::without_secrets(line, secrets);
        QCOMPARE(cleaned.contains(proxy), secrets.isEmpty());
        for (const QString &secret : secrets)
            QVERIFY2(!cleaned.contains(secret), qPrintable(cleaned));
    }

    // Secrets are masked where they stand in the proxy's address, not wherever their words
    // come: a user "download" leaves "[download]" as it is.
    void secrets_outside_the_address_stay()
    {
        const QStringList secrets =
            tessel::proxy_secrets("http://download:pw12345678@127.0.0.1:41666");
        for (const QString &line : {QString("[download] Downloading item 2 of 3"),
                                    QString("[download] Destination: download pw12345678.mp4")})
            QCOMPARE(tessel::without_secrets(line, secrets), line);
        QCOMPARE(tessel::without_secrets("ERROR: proxy http://download:pw12345678@127.0.0.1:41666 "
                                         "refused",
                                         secrets),
                 QString("ERROR: proxy http://***@127.0.0.1:41666 refused"));
        QCOMPARE(tessel::without_secrets("at h.example:1080:carol:hunter2.",
                                         tessel::proxy_secrets("h.example:1080:carol:hunter2")),
                 QString("at h.example:1080:***."));
    }

    void rendered_options_hide_the_password()
    {
        const auto opts = tessel::make_engine_options("/v", "socks5://u:secret@h:1", "");
        QCOMPARE(tessel::render_engine_options(opts),
                 QString("{\"windowsfilenames\":true,\"paths\":{\"home\":\"/v\"},"
                         "\"proxy\":\"socks5://***@h:1\"}"));
        QCOMPARE(QString::fromStdString(opts["proxy"].get<std::string>()), "socks5://u:secret@h:1");
    }

    void values_come_back_whole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("spaces") << "/home/me/My Videos";
        QTest::newRow("single quote") << "/home/me/it's";
        QTest::newRow("comment sign") << "/v #not a comment";
        QTest::newRow("line break and another option") << "/v\n--exec rm -rf ~";
        QTest::newRow("shell characters") << "$HOME `id` \"x\" \\ ; |";
        QTest::newRow("leading dash") << "-o /etc/passwd";
        QTest::newRow("non-ASCII") << "/home/Jérôme/😀";
    }

    void values_come_back_whole()
    {
        QFETCH(QString, value);
        const auto opts = tessel::make_engine_options(value, "socks5://u:p'w@h:1", value);
        QCOMPARE(split_like_the_engine(tessel::engine_config(opts)),
                 QStringList({"--windows-filenames", default_names, "--ffmpeg-location=" + value,
                              "--proxy=socks5://u:p'w@h:1"}));
    }

    void cmd_quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("blanks") << "C:\\Program Files\\tessel\\tessel.exe"
                                << "\"C:\\Program Files\\tessel\\tessel.exe\"";
        QTest::newRow("operators stay inside the quotes") << "C:\\a & b (x86) ^ !x! ; , = '"
                                                          << "\"C:\\a & b (x86) ^ !x! ; , = '\"";
        QTest::newRow("percent signs never expand") << "C:\\100% %PATH%"
                                                    << "\"C:\\100%%cd:~,% %%cd:~,%PATH%%cd:~,%\"";
        QTest::newRow("quotes doubled, backslashes before them doubled") << "a\\\"b"
                                                                         << "\"a\\\\\"\"b\"";
        QTest::newRow("trailing backslashes doubled") << "C:\\x\\"
                                                      << "\"C:\\x\\\\\"";
        QTest::newRow("non-ASCII") << "D:\\Vidéos\\目录"
                                   << "\"D:\\Vidéos\\目录\"";
        QTest::newRow("empty") << ""
                               << "\"\"";
    }

    void cmd_quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(tessel::cmd_quoted(text), quoted);
    }

    void engine_versions_for_windows_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("safe");
        QTest::newRow("Debian 12's") << "2023.03.04" << false;
        QTest::newRow("the first fix, still expanding") << "2023.09.24" << false;
        QTest::newRow("the day before") << "2024.04.08" << false;
        QTest::newRow("the first safe one") << "2024.04.09" << true;
        QTest::newRow("newer, with a line end") << "2025.04.30\n" << true;
        QTest::newRow("a nightly") << "2025.06.09.233121" << true;
        QTest::newRow("no version") << "" << false;
        QTest::newRow("another program's") << "ffmpeg version 5.1" << false;
    }

    void engine_versions_for_windows()
    {
        QFETCH(QString, version);
        QFETCH(bool, safe);
        QCOMPARE(tessel::quotes_commands_safely(version), safe);
    }

    // Engines that take a runtime are told of deno alone, by its whole path, or of none; older
    // ones would refuse the options.
    void the_engine_is_told_its_javascript_runtime_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("deno");
        QTest::addColumn<QStringList>("words");
        const QString deno = "/home/me/tessel/tools/it's deno";
        const QStringList told{"--no-js-runtimes", "--js-runtimes=deno:" + deno};
        QTest::newRow("Debian 12's") << "2023.03.04" << deno << QStringList();
        QTest::newRow("the day before") << "2025.11.11" << deno << QStringList();
        QTest::newRow("the first") << "2025.11.12" << deno << told;
        QTest::newRow("a nightly") << "2026.12.12.004512" << deno << told;
        QTest::newRow("no runtime found") << "2026.12.12"
                                          << "" << QStringList{"--no-js-runtimes"};
        QTest::newRow("an engine of no known version") << "" << deno << QStringList();
    }

    void the_engine_is_told_its_javascript_runtime()
    {
        QFETCH(QString, version);
        QFETCH(QString, deno);
        QFETCH(QStringList, words);
        const auto opts =
            tessel::with_js_runtime(tessel::make_engine_options("/v", "", ""), version, deno);
        QCOMPARE(split_like_the_engine(tessel::engine_config(opts)),
                 QStringList({"--windows-filenames", default_names}) + words);
        // Told again, the runtime is replaced.
        QVERIFY(tessel::with_js_runtime(opts, version, deno) == opts);
    }
};

QTEST_GUILESS_MAIN(TestEngineOptions)
#include "tst_engine_options.moc"
