#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <unistd.h>

// Benchmark figures: each printed as one row of the table that scripts/bench shows.
struct Figures
{
    double median = 0, min = 0, max = 0;
};

inline Figures figures(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

inline double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Runs `first` and `second`, in turn order run by run, so a drift of the machine touches
// both alike.
template <typename First, typename Second>
void paired(int run, const First &first, const Second &second)
{
    if (run % 2 == 0) {
        first();
        second();
    } else {
        second();
        first();
    }
}

// Where the rows go.
inline FILE *bench_table = stdout;

// The rows keep standard output's place; whatever else prints there, the program's
// diagnostic lines above all, goes nowhere.
inline void keep_table_apart()
{
    bench_table = fdopen(dup(STDOUT_FILENO), "w");
    dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
}

// A run that did not do what its figure names ends the benchmark: a figure of nothing is
// worse than none.
inline void check_run(bool did, const QString &what)
{
    if (did)
        return;
    // In the table too: the benchmarks' standard error is full of the program's own lines.
    for (FILE *out : {stderr, bench_table})
        std::fprintf(out, "benchmark run failed: %s\n", qPrintable(what));
    std::exit(1);
}

// Whether the folder holds a file of exactly `bytes` bytes: what a download run must leave.
inline bool holds_file_of(const QString &folder, qint64 bytes)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    return std::any_of(files.begin(), files.end(),
                       [bytes](const QFileInfo &file) { return file.size() == bytes; });
}

// The machine's load over the last minute, as the figures were taken.
inline QString load_now()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(loadavg.readAll().split(' ').value(0));
}

struct Row
{
    const char *figure;
    QList<double> values;
    // Measured beside `values`, alternating with them: the ratio is taken pair by pair.
    QList<double> references = {};
    const char *goal = "";
    // Whether the figures meet the goal, from the values and the pairwise ratios (empty when
    // there is no reference); no check when empty.
    std::function<bool(const Figures &value, const std::optional<Figures> &ratio)> met = {};
    const char *unit = "ms";
};

// Goals in the usual forms.
inline auto median_at_most(double limit)
{
    return [limit](const Figures &value, const std::optional<Figures> &) {
        return value.median <= limit;
    };
}
inline auto median_at_least(double limit)
{
    return [limit](const Figures &value, const std::optional<Figures> &) {
        return value.median >= limit;
    };
}
inline auto ratio_at_most(double limit)
{
    return [limit](const Figures &, const std::optional<Figures> &ratio) {
        return ratio && ratio->median <= limit;
    };
}

// | figure | median (min-max) | reference median (min-max) | ratio median (min-max) | load |
// goal, and whether it is met |
inline void print_row(const Row &row)
{
    const auto cell = [](const Figures &f, const char *unit) {
        const auto number = [](double x) { return QString::number(x, 'f', x < 10 ? 2 : 0); };
        return QStringLiteral("%1 (%2-%3)%4")
            .arg(number(f.median), number(f.min), number(f.max),
                 *unit ? QStringLiteral(" ") + unit : QString());
    };
    const Figures value = figures(row.values);
    std::optional<Figures> reference, ratio;
    if (!row.references.isEmpty()) {
        reference = figures(row.references);
        QList<double> ratios;
        for (qsizetype i = 0; i < row.values.size() && i < row.references.size(); ++i)
            ratios << row.values[i] / row.references[i];
        ratio = figures(ratios);
    }
    QString goal = QString::fromUtf8(row.goal);
    if (row.met)
        goal += row.met(value, ratio) ? QStringLiteral(": met") : QStringLiteral(": MISSED");
    const auto ratio_cell = [&] {
        const Figures r = *ratio;
        return QStringLiteral("%1 (%2-%3)")
            .arg(r.median, 0, 'f', 3)
            .arg(r.min, 0, 'f', 3)
            .arg(r.max, 0, 'f', 3);
    };
    std::fprintf(bench_table, "| %s | %s | %s | %s | %s | %s |\n", row.figure,
                 qPrintable(cell(value, row.unit)),
                 reference ? qPrintable(cell(*reference, row.unit)) : "",
                 ratio ? qPrintable(ratio_cell()) : "", qPrintable(load_now()), qPrintable(goal));
    std::fflush(bench_table);
}

// `program` alone on `arguments`, its output read through a pipe as tessel reads it: the time
// from its start to its end.
inline double command_alone(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const double started = now_ms();
    process.start(program, arguments);
    while (process.waitForReadyRead(-1))
        process.readAll();
    process.waitForFinished(-1);
    return now_ms() - started;
}
