#include "files.h"
#include "line_cutter.h"
#include "progress_parser.h"

#include <QTest>

namespace {

struct FinalRow
{
    tessel::LineRecord row;
    QStringList errors;
};

// The row that a recorded engine run leaves, as the worker and the downloader make it: the
// output cut into lines, each trimmed, parsed and merged into the row, then the worker's
// result line for the recorded exit status.
FinalRow final_row(const QString &engine, const QString &name)
{
    const QString stem = TESSEL_FIXTURES "/transcripts/yt-dlp-" + engine + '/' + name;
    FinalRow final;
    const auto message = [&final](const QString &text) {
        const QString line = text.trimmed();
        if (line.isEmpty())
            return;
        final.row = tessel::merged(final.row, tessel::parse_line(line));
        tessel::parse_error(line, final.errors);
    };
    tessel::LineCutter cutter;
    cutter.feed(read_all(stem + ".out"),
                [&](QByteArrayView piece) { message(QString::fromUtf8(piece)); });
    message(QString::fromUtf8(cutter.tail()));
    message(read_all(stem + ".status").trimmed() == "0"
                ? "[Succeed] download successfully!"
                : "[Failed] Something wrong happend while downloading!");
    return final;
}

} // namespace

Q_DECLARE_METATYPE(tessel::LineRecord)

// What real yt-dlp runs leave in a row (recorded by fixtures/transcripts/record): Debian 12's
// 2023.03.04, and the newer 2025.04.30 and 2026.12.12 of its backports.
class TestTranscripts : public QObject
{
    Q_OBJECT

private slots:
    void rows_left_by_real_runs_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<tessel::LineRecord>("row");
        QTest::addColumn<QStringList>("errors");
        const QStringList none;
        const QStringList refused{"Is Proxy work fine? It seems refused Connection"};
        using enum tessel::TaskState;
        struct Recording
        {
            const char *engine, *direct, *hls, *page;
            std::optional<QString> hls_eta;
            std::optional<QString> file_eta = "00:00";
        };
        // Each recording's own last speeds; the newer engines gave no time left for the stream,
        // and the newest none for a file as fast as a local one.
        for (const Recording &run :
             {Recording{"2023.03.04", "2.97MiB/s", "3.22MiB/s", "2.30MiB/s", "00:00"},
              Recording{"2025.04.30", "3.24MiB/s", "2.98MiB/s", "2.66MiB/s", std::nullopt},
              Recording{"2026.12.12", "7.17MiB/s", "5.72MiB/s", "6.38MiB/s", std::nullopt,
                        std::nullopt}}) {
            const auto row = [&run](const char *name) -> QTestData & {
                return QTest::addRow("%s %s", name, run.engine) << QString(run.engine);
            };
            row("direct file") << "direct_file"
                               << tessel::LineRecord{"Succeed",  "100%",       "16.81KiB",
                                                     run.direct, run.file_eta, succeeded}
                               << none;
            row("already downloaded") << "already_downloaded"
                                      << tessel::LineRecord{"Succeed",    "100%",       "16.81KiB",
                                                            std::nullopt, std::nullopt, succeeded}
                                      << QStringList{"has already been downloaded"};
            // Sizes of fragments are estimates ("~") until the last line.
            row("hls") << "hls" << tessel::LineRecord{"Succeed", "100%",      "25.70KiB",
                                                      run.hls,   run.hls_eta, succeeded}
                       << none;
            row("page") << "page" << tessel::LineRecord{"Succeed", "100%",       "16.81KiB",
                                                        run.page,  run.file_eta, succeeded}
                        << none;
            row("not found") << "not_found"
                             << tessel::LineRecord{"Failed",     std::nullopt, std::nullopt,
                                                   std::nullopt, std::nullopt, failed}
                             << none;
            row("refused proxy") << "refused_proxy"
                                 << tessel::LineRecord{"Failed",     std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, failed}
                                 << refused;
        }
    }

    void rows_left_by_real_runs()
    {
        QFETCH(QString, engine);
        QFETCH(QString, name);
        QFETCH(tessel::LineRecord, row);
        QFETCH(QStringList, errors);
        const FinalRow final = final_row(engine, name);
        const auto shown = [](const tessel::LineRecord &r) {
            return QStringList{r.status,
                               r.percent.value_or("(none)"),
                               r.size.value_or("(none)"),
                               r.speed.value_or("(none)"),
                               r.eta.value_or("(none)"),
                               QString::number(int(r.state))}
                .join(" | ");
        };
        QCOMPARE(shown(final.row), shown(row));
        QCOMPARE(final.errors, errors);
    }
};

QTEST_GUILESS_MAIN(TestTranscripts)
#include "tst_transcripts.moc"
