/*
 * Checks the argument list built for ffmpeg from an input, a folder, a format and two rates. The
 * order is program, input, rate option, the format's extra arguments, output, "-y". The format is
 * looked up among the audio formats first and then the video ones, which decides which rate is
 * used. The output is the input's name with "-tessel" added, in the given folder or else the
 * input's own.
 */
#include "conversion_command.h"

#include <QDir>
#include <QTest>

using tessel::constants::FormatTable;

class TestCommandLines : public QObject
{
    Q_OBJECT

private slots:
    void conversion_command_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("samplerate");
        QTest::addColumn<QString>("fps");
        QTest::addColumn<QStringList>("expected");
        const QString cwd = QDir::currentPath();

        // The rate is cut at its space, giving "44100". The frame rate is ignored because the
        // format is an audio one.
        QTest::newRow("audio with sample rate")
            << "/m/song.wav"
            << ""
            << ".mp3"
            << "44100 Hz"
            << "30fps" << QStringList{"ff",   "-i", "/m/song.wav",        "-ar", "44100",
                                      "-q:a", "2",  "/m/song-tessel.mp3", "-y"};
        QTest::newRow("audio without sample rate, folder given")
            << "/m/song.wav"
            << "/out"
            << ".mp3"
            << ""
            << ""
            << QStringList{"ff", "-i", "/m/song.wav", "-q:a", "2", "/out/song-tessel.mp3", "-y"};
        // The folder's own separator is not doubled. The empty extra arguments of ".flac" add
        // nothing to the list, not even an empty item.
        QTest::newRow("sample rate without a space used whole")
            << "/m/a.wav"
            << "/out/"
            << ".flac"
            << "8000"
            << "" << QStringList{"ff", "-i", "/m/a.wav", "-ar", "8000", "/out/a-tessel.flac", "-y"};
        // The last three characters are dropped, so "25fps" gives "25".
        QTest::newRow("video with frame rate")
            << "/m/clip.avi"
            << ""
            << ".mp4"
            << "44100 Hz"
            << "25fps" << QStringList{"ff",   "-i", "/m/clip.avi",        "-filter:v", "fps=25",
                                      "-crf", "23", "/m/clip-tessel.mp4", "-y"};
        QTest::newRow("video without frame rate")
            << "/m/clip.avi"
            << ""
            << ".mp4"
            << ""
            << ""
            << QStringList{"ff", "-i", "/m/clip.avi", "-crf", "23", "/m/clip-tessel.mp4", "-y"};
        // The field is not empty, so the option is added, but dropping three characters leaves no
        // number after "fps=".
        QTest::newRow("frame rate of three characters")
            << "/m/clip.avi"
            << ""
            << ".mkv"
            << ""
            << "fps"
            << QStringList{"ff", "-i", "/m/clip.avi", "-filter:v", "fps=", "/m/clip-tessel.mkv",
                           "-y"};
        // The outer spaces are trimmed and the rest is split at each single space, so the two
        // inner spaces leave an empty argument between "-b:a" and "96k".
        QTest::newRow("outer and double inner spaces in the extra arguments")
            << "/m/a.wav"
            << ""
            << ".spaced"
            << ""
            << ""
            << QStringList{"ff", "-i", "/m/a.wav", "-b:a", "", "96k", "/m/a-tessel.spaced", "-y"};
        // Only the last extension is split off: "a.b.mov" becomes "a.b-tessel.mov". Both rates are
        // ignored, as no table claims the format.
        QTest::newRow("format in neither table keeps the extension")
            << "/m/a.b.mov"
            << ""
            << ".xyz"
            << "44100 Hz"
            << "30fps" << QStringList{"ff", "-i", "/m/a.b.mov", "/m/a.b-tessel.mov", "-y"};
        QTest::newRow("no format chosen")
            << "/m/a.wav"
            << ""
            << ""
            << ""
            << "" << QStringList{"ff", "-i", "/m/a.wav", "/m/a-tessel.wav", "-y"};
        // The input is passed on as given, while the output path is made absolute from the working
        // folder.
        QTest::newRow("relative input, its own folder")
            << "sub/a.wav"
            << ""
            << ".mp3"
            << ""
            << ""
            << QStringList{"ff", "-i", "sub/a.wav", "-q:a", "2", cwd + "/sub/a-tessel.mp3", "-y"};
    }

    void conversion_command()
    {
        QFETCH(QString, input);
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QString, samplerate);
        QFETCH(QString, fps);
        QFETCH(QStringList, expected);
        // ".mp3" stands in both tables, so the "audio with sample rate" row also shows that the
        // audio entry wins.
        const FormatTable audios = {{".mp3", "-q:a 2"}, {".flac", ""}, {".spaced", "  -b:a  96k "}};
        const FormatTable videos = {{".mp4", "-crf 23"}, {".mkv", ""}, {".mp3", "-never-used"}};
        const auto cmd = tessel::conversion_command({"ff", input, folder, format, samplerate, fps},
                                                    audios, videos);
        QVERIFY2(cmd, qPrintable(cmd.reason()));
        QCOMPARE(*cmd, expected);
    }

    void name_without_extension_is_refused()
    {
        // A name without an extension is refused even though a format is given, and the reason
        // names the input.
        const auto cmd = tessel::conversion_command({"ff", "/m/README", "", ".mp3", "", ""});
        QVERIFY(!cmd);
        QVERIFY(cmd.reason().contains("/m/README"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLines)
#include "tst_command_lines.moc"
