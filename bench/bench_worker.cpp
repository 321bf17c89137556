// A download through the worker and yt-dlp against yt-dlp run alone, on the same files
// from the local server: the worker's cost in wall time and in start-up.
#include "engine_options.h"
#include "local_http_server.h"
#include "worker_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

bool make_file(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
    return true;
}

double engine_alone(const QString &url, const tessel::EngineOptions &opts)
{
    QElapsedTimer timer;
    timer.start();
    QProcess engine;
    engine.setProcessChannelMode(QProcess::MergedChannels);
    engine.start(QStandardPaths::findExecutable("yt-dlp"),
                 {"--ignore-config", "--config-locations", "-", "--encoding", "utf-8", "--", url});
    engine.write(tessel::engine_config(opts));
    engine.closeWriteChannel();
    while (engine.waitForReadyRead(-1))
        engine.readAll();
    engine.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

double through_worker(const QString &url, const tessel::EngineOptions &opts)
{
    QElapsedTimer timer;
    timer.start();
    tessel::WorkerProcess worker(TESSEL_EXE);
    worker.start(url, opts);
    for (;;) {
        while (worker.take_message()) {
        }
        if (!worker.is_alive() || !worker.wait_for_more())
            break;
    }
    while (worker.take_message()) {
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Figures
{
    double median, min, max;
};

Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), times.back()};
}

// Alternates the two ways and their order, so a drift of the machine touches both alike.
std::pair<Figures, Figures> measure(const QString &url, const QString &ffmpeg, int runs)
{
    QList<double> worker, engine;
    // Downloads land in memory where the machine allows, so no run waits for the disk to
    // write back another's file.
    const QString scratch = QDir("/dev/shm").exists() ? "/dev/shm/tessel-bench-XXXXXX" : QString();
    const auto run = [&](auto download) {
        const QTemporaryDir saveto = scratch.isEmpty() ? QTemporaryDir() : QTemporaryDir(scratch);
        return download(url, tessel::make_engine_options(saveto.path(), "", ffmpeg));
    };
    for (int i = 0; i < runs; ++i) {
        if (i % 2 == 0) {
            worker << run(through_worker);
            engine << run(engine_alone);
        } else {
            engine << run(engine_alone);
            worker << run(through_worker);
        }
    }
    return {figures(worker), figures(engine)};
}

void print_row(const char *figure, int runs, const Figures &worker, const Figures &engine)
{
    std::printf("| %s, %d runs | %.0f (%.0f-%.0f) | %.0f (%.0f-%.0f) | %.3f | %+.0f |\n", figure,
                runs, worker.median, worker.min, worker.max, engine.median, engine.min, engine.max,
                worker.median / engine.median, worker.median - engine.median);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home, served;
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    LocalHttpServer server;
    if (!make_file(served.filePath("large.mp4"), qint64(200) << 20) ||
        !make_file(served.filePath("small.mp4"), 64 << 10) || !server.start(served.path())) {
        std::fprintf(stderr, "cannot set up the benchmark\n");
        return 1;
    }
    std::printf("| download | worker + yt-dlp, ms: median (min-max) | yt-dlp alone, ms: median "
                "(min-max) | ratio | difference, ms |\n|---|---|---|---|---|\n");
    const struct
    {
        const char *file;
        const char *figure;
        int runs;
    } cases[] = {{"small.mp4", "64 KiB file", 11}, {"large.mp4", "200 MiB file", 9}};
    for (const auto &c : cases) {
        const auto [worker, engine] = measure(server.url(c.file), ffmpeg, c.runs);
        print_row(c.figure, c.runs, worker, engine);
    }
    return 0;
}
