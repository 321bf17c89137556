/*
 * Checks the functions that turn what a user types into download settings: speed limit, part of a
 * video, subtitle languages, SponsorBlock categories and server, file name template and cookie
 * source. Each returns a result that is either a value or a refusal with a reason, and the tests
 * look at both sides. Most tests are table driven: a _data slot adds rows and the slot of the same
 * name runs once for each. Nothing here builds a widget; only the cookies test touches the disk,
 * in a temporary folder.
 */
#include "cookies_file.h"
#include "download_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDownloadSettings : public QObject
{
    Q_OBJECT

private slots:
    void speed_limits_read_as_the_engine_reads_them_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // 0: none; -1: refused
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("blanks") << "  " << qint64(0);
        QTest::newRow("bytes") << "100000" << qint64(100000);
        // Units count in steps of 1024, so 500K is 500 * 1024 = 512000 bytes.
        QTest::newRow("K") << "500K" << qint64(512000);
        QTest::newRow("k, with blanks") << " 500k " << qint64(512000);
        QTest::newRow("M") << "2M" << qint64(2097152);
        // The fraction is applied before rounding to bytes: 1.5 * 1048576 = 1572864.
        QTest::newRow("fraction") << "1.5M" << qint64(1572864);
        QTest::newRow("as a rate") << "2 MiB/s" << qint64(2097152);
        QTest::newRow("KB") << "500KB" << qint64(512000);
        QTest::newRow("G") << "1G" << qint64(1073741824);
        // A typed zero is refused, while an empty field is accepted and means no limit. The two
        // must stay apart.
        QTest::newRow("nothing a second") << "0" << qint64(-1);
        QTest::newRow("below a byte") << "0.5" << qint64(-1);
        QTest::newRow("negative") << "-1M" << qint64(-1);
        QTest::newRow("word") << "fast" << qint64(-1);
        QTest::newRow("unknown unit") << "2T" << qint64(-1);
        QTest::newRow("exponent") << "1e9" << qint64(-1);
        QTest::newRow("an option") << "--exec rm" << qint64(-1);
    }

    void speed_limits_read_as_the_engine_reads_them()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        const auto limit = tessel::parse_speed_limit(text);
        // The sign of the expected number decides whether the text must be accepted, so -1 never
        // gets compared as a byte count.
        QCOMPARE(bool(limit), bytes >= 0);
        // A refusal has to show the user a form that works, here the example 500K. An accepted
        // empty field holds no number, which value_or turns into the 0 of the table.
        if (!limit)
            QVERIFY(limit.reason().contains("500K"));
        else
            QCOMPARE(limit->value_or(0), bytes);
    }

    // The formats dialog's "From" and "To": -1 for a time refused.
    void parts_of_a_video_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("start"); // -2: none, the video's start or end
        QTest::addColumn<double>("end");
        QTest::newRow("seconds") << "5"
                                 << "10" << 5.0 << 10.0;
        // Blanks around a time are ignored, and the last field may have a fraction: 2 * 60 + 5.5 =
        // 125.5.
        QTest::newRow("minutes and seconds, a fraction") << " 1:30 "
                                                         << "2:05.5" << 90.0 << 125.5;
        // 1 * 3600 + 2 * 60 + 3 = 3723 seconds. The empty "To" leaves the end open.
        QTest::newRow("hours") << "1:02:03"
                               << "" << 3723.0 << -2.0;
        QTest::newRow("from the start") << ""
                                        << "0:10" << -2.0 << 10.0;
        // The first field may go past 59, so 90:00 is 90 * 60 = 5400 seconds.
        QTest::newRow("minutes past the hour") << "90:00"
                                               << "" << 5400.0 << -2.0;
        // A field after a colon may not go past 59, unlike the first one.
        QTest::newRow("seconds past a minute") << "1:75"
                                               << "" << -1.0 << -1.0;
        QTest::newRow("a word") << "soon"
                                << "" << -1.0 << -1.0;
        QTest::newRow("a sign") << "-5"
                                << "" << -1.0 << -1.0;
        QTest::newRow("an exponent") << "1e3"
                                     << "" << -1.0 << -1.0;
        QTest::newRow("four fields") << "1:2:3:4"
                                     << "" << -1.0 << -1.0;
        QTest::newRow("ends before it begins") << "10"
                                               << "5" << -1.0 << -1.0;
        // Both texts mean 10 seconds though they are written differently, so the comparison has to
        // be of the parsed times. An empty part is refused like a reversed one.
        QTest::newRow("ends where it begins") << "0:10"
                                              << "10" << -1.0 << -1.0;
    }

    void parts_of_a_video()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, start);
        QFETCH(double, end);
        const auto part = tessel::parse_video_part(from, to, true);
        // Two layers are in play: the result says whether the times were accepted, and the
        // optional inside it says whether there is a part at all.
        QCOMPARE(bool(part), start != -1.0);
        if (!part) {
            QVERIFY(!part.reason().isEmpty());
            return;
        }
        // Turns the table's -2 back into an absent time, since a double column cannot hold "none".
        const auto time = [](double seconds) {
            return seconds == -2.0 ? std::optional<double>() : std::optional(seconds);
        };
        QCOMPARE(*part, std::optional(tessel::VideoPart{time(start), time(end), true}));
        // Two blank fields are no error: the result is accepted and holds no part, so the whole
        // video is meant.
        QCOMPARE(*tessel::parse_video_part(" ", "", false), std::optional<tessel::VideoPart>());
    }

    void subtitle_languages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<bool>("refused");
        QTest::newRow("empty") << "" << QStringList() << false;
        QTest::newRow("two, with blanks") << " en , fr " << QStringList{"en", "fr"} << false;
        QTest::newRow("all") << "all" << QStringList{"all"} << false;
        QTest::newRow("patterns") << "en.*,pt-BR" << QStringList{"en.*", "pt-BR"} << false;
        // Doubled and trailing commas are forgiven, and no empty language gets into the list.
        QTest::newRow("empty parts go") << "en,,fr," << QStringList{"en", "fr"} << false;
        // Only commas separate languages. A blank within an entry refuses the whole text and does
        // not split it in two.
        QTest::newRow("blank inside") << "en fr" << QStringList() << true;
        QTest::newRow("quote") << "en'" << QStringList() << true;
        QTest::newRow("an option") << "en\n--exec rm" << QStringList() << true;
    }

    void subtitle_languages()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, languages);
        QFETCH(bool, refused);
        const auto parsed = tessel::parse_subtitle_languages(text);
        QCOMPARE(!parsed, refused);
        if (parsed)
            QCOMPARE(*parsed, languages);
        else
            QVERIFY(parsed.reason().startsWith("Subtitles: "));
    }

    void sponsor_categories_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("categories");
        QTest::addColumn<QString>("refusal");
        // The table carries the action as an int, and the test casts it back to the enum.
        const int mark = int(tessel::SponsorAction::mark);
        const int remove = int(tessel::SponsorAction::remove);
        QTest::newRow("empty") << " " << remove << QStringList() << "";
        QTest::newRow("two, any case")
            << "Sponsor, intro" << remove << QStringList{"sponsor", "intro"} << "";
        QTest::newRow("all but one")
            << "all,-filler" << remove << QStringList{"all", "-filler"} << "";
        // The same category is accepted for marking and refused for removal in the next row,
        // because it names a place and not a stretch that could be cut out.
        QTest::newRow("a place, marked")
            << "poi_highlight,chapter" << mark << QStringList{"poi_highlight", "chapter"} << "";
        QTest::newRow("a place, removed")
            << "sponsor,poi_highlight" << remove << QStringList()
            << "SponsorBlock: poi_highlight marks a place in the video";
        QTest::newRow("unknown") << "ads" << mark << QStringList()
                                 << "SponsorBlock: 'ads' is no category";
        QTest::newRow("an option")
            << "sponsor\n--exec rm" << mark << QStringList() << "SponsorBlock: ";
    }

    void sponsor_categories()
    {
        QFETCH(QString, text);
        QFETCH(int, action);
        QFETCH(QStringList, categories);
        QFETCH(QString, refusal);
        const auto parsed = tessel::parse_sponsor_categories(text, tessel::SponsorAction(action));
        // Only the beginning of the reason is compared, so a row may give as much of it as
        // matters. For an accepted row the expected text is empty and this line passes by itself;
        // the next one then requires that nothing was refused.
        QCOMPARE(parsed.reason().left(refusal.size()), refusal);
        QCOMPARE(!parsed, !refusal.isEmpty());
        if (parsed)
            QCOMPARE(*parsed, categories);
    }

    void a_sponsor_server_is_a_web_address()
    {
        // A blank field is accepted and gives an empty address, not a refusal.
        QCOMPARE(*tessel::parse_sponsor_server(" "), QString());
        QCOMPARE(*tessel::parse_sponsor_server(" http://127.0.0.1:8080/sb "),
                 QString("http://127.0.0.1:8080/sb"));
        // Refused in turn: no scheme, a scheme other than the web's, no host, and a blank in the
        // host.
        for (const char *refused : {"sponsor.ajay.app", "file:///etc", "https://", "http://a b"})
            QVERIFY2(
                tessel::parse_sponsor_server(refused).reason().startsWith("SponsorBlock server: "),
                refused);
    }

    void file_names_stay_in_the_save_folder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty for refused, "-" for none
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty: the engine's own") << " "
                                                 << "-"
                                                 << "A sample video [a1b2c3].mp4";
        QTest::newRow("plain") << "%(title)s.%(ext)s"
                               << "%(title)s.%(ext)s"
                               << "A sample video.mp4";
        QTest::newRow("a folder inside, blanks around")
            << " %(uploader)s/%(upload_date)s - %(title)s.%(ext)s "
            << "%(uploader)s/%(upload_date)s - %(title)s.%(ext)s"
            << "Someone/20261218 - A sample video.mp4";
        // The sample has no artist, so the uploader "Someone" steps in. The album falls back to
        // its default "none", the unknown track becomes "NA", and "%%" gives one percent sign.
        QTest::newRow("alternatives, a default, an unknown field, a percent sign")
            << "%(artist,uploader)s %(album|none)s %(track)s 100%%.%(ext)s"
            << "%(artist,uploader)s %(album|none)s %(track)s 100%%.%(ext)s"
            << "Someone none NA 100%.mp4";
        QTest::newRow("a number with its width") << "%(playlist_index)03d %(title)s.%(ext)s"
                                                 << "%(playlist_index)03d %(title)s.%(ext)s"
                                                 << "001 A sample video.mp4";
        QTest::newRow("dots in a name") << "%(title)s...%(ext)s"
                                        << "%(title)s...%(ext)s"
                                        << "A sample video...mp4";
        // The text after "&" stands in when the field has a value, and the one after "|" when it
        // has none. The sample has a title but no album, hence "has a title none".
        QTest::newRow("a replacement when there is a field")
            << "%(title&has a title|none)s %(album&has an album|none)s.%(ext)s"
            << "%(title&has a title|none)s %(album&has an album|none)s.%(ext)s"
            << "has a title none.mp4";
        // Compare "subtitle:" and "chapter:" below, which are refused. A colon alone is therefore
        // no reason to refuse a template.
        QTest::newRow("a colon after a word that names no kind of file")
            << "Clip: %(title)s.%(ext)s"
            << "Clip: %(title)s.%(ext)s"
            << "Clip: A sample video.mp4";
        // Each of these must be refused. Checking the letters as typed is not enough: the unknown
        // field x with an empty default vanishes, so ".%(x|)s./OUT" becomes "../OUT" and
        // "%(x|)s/tmp/ABS" becomes "/tmp/ABS". Both slashes count as separators, and a drive
        // letter, "~" or a variable at the start is refused too.
        for (const char *leaving :
             {"/tmp/%(title)s.%(ext)s", "\\\\server\\share\\%(title)s", "C:%(title)s.%(ext)s",
              "c:\\x\\%(title)s", "../%(title)s.%(ext)s", "a/../../%(title)s",
              "a\\..\\..\\%(title)s", "~/%(title)s.%(ext)s", "$HOME/%(title)s", "${HOME}/%(title)s",
              "%USERPROFILE%\\%(title)s", "%(title)s\n.%(ext)s", "%(title)s/",
              // What the fields make of the letters leaves too.
              ".%(x|)s./OUT.%(ext)s", "%(x|)s/tmp/ABS.%(ext)s",
              "%(title&.|)s%(title&.|)s/OUT.%(ext)s", "%(x|)sC:\\ABS.%(ext)s",
              // The names of other kinds of files.
              "subtitle:/tmp/SUB", "Thumbnail,infojson:%(title)s", "pl_video:%(title)s.%(ext)s",
              "chapter:%(title)s"})
            QTest::newRow(leaving) << leaving << ""
                                   << "";
    }

    void file_names_stay_in_the_save_folder()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, preview);
        const auto parsed = tessel::parse_output_template(text);
        QCOMPARE(bool(parsed), !stored.isEmpty());
        if (!parsed) {
            QVERIFY(parsed.reason().startsWith("File names: "));
            return;
        }
        // "-" in the table means accepted but empty, which leaves the naming to the engine. It
        // keeps that case apart from "", which marks a refusal.
        QCOMPARE(*parsed, stored == "-" ? QString() : stored);
        // The preview is made from the parsed template, not from the typed text, so blanks around
        // it are already gone.
        QCOMPARE(tessel::preview_file_name(*parsed), preview);
    }

    // Save refuses a file that no export of a site's cookies comes near, before every worker
    // would read it whole.
    void a_cookies_file_has_a_size_limit()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("cookies.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tvalue\n");
        file.close();
        // The small file has to pass first. Only then does the later refusal show that the size
        // was the cause.
        QVERIFY(tessel::check_cookie_source(path, "", ""));
        // Grows the file to one byte past the limit, the smallest size that must be refused. The
        // cookie at its start stays as it was.
        QVERIFY(QFile::resize(path, tessel::max_cookies_file_size + 1));
        const auto refused = tessel::check_cookie_source(path, "", "");
        QVERIFY(!refused);
        QVERIFY2(refused.reason().contains("is larger than 16 MiB"), qPrintable(refused.reason()));
    }
};

QTEST_APPLESS_MAIN(TestDownloadSettings)
#include "tst_download_settings.moc"
