#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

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

#include <fcntl.h>
#include <unistd.h>

// Where the rows go.
inline FILE *bench_table = stdout;

// The rows keep standard output's place; whatever else prints there, the program's
// diagnostic lines above all, goes nowhere.
inline void keep_table_apart()
{
    bench_table = fdopen(dup(STDOUT_FILENO), "w");
    dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
}

// | figure | median (min-max) | reference median (min-max) | ratio | goal |
inline void print_row(const char *figure, const Figures &value,
                      const std::optional<Figures> &reference, const char *goal,
                      const char *unit = "ms")
{
    const auto cell = [unit](const Figures &f) {
        return QString("%1 (%2-%3) %4")
            .arg(f.median, 0, 'f', f.median < 10 ? 2 : 0)
            .arg(f.min, 0, 'f', f.min < 10 ? 2 : 0)
            .arg(f.max, 0, 'f', f.max < 10 ? 2 : 0)
            .arg(unit);
    };
    std::fprintf(bench_table, "| %s | %s | %s | %s | %s |\n", figure, qPrintable(cell(value)),
                 reference ? qPrintable(cell(*reference)) : "",
                 reference ? qPrintable(QString::number(value.median / reference->median, 'f', 3))
                           : "",
                 goal);
    std::fflush(bench_table);
}
