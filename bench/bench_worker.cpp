// A download through the worker and yt-dlp against yt-dlp run alone, on the same files
// from the local server: the worker's cost in wall time and in start-up.
#include "engine_options.h"
#include "figures.h"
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

// From `start` to the engine's process running, with a stand-in engine that prints when it runs.
double worker_start(const QString &fake_engine_folder)
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(fake_engine_folder) + ':' + path);
    tessel::WorkerProcess worker(TESSEL_EXE);
    const double started = now_ms();
    const auto started_worker =
        worker.start("http://127.0.0.1/none", tessel::make_engine_options("/tmp", "", ""));
    qputenv("PATH", path);
    check_run(bool(started_worker), "the worker starts: " + started_worker.reason());
    for (;;) {
        if (const auto message = worker.take_message(); message && !message->isEmpty())
            return message->toDouble() - started;
        check_run(worker.is_alive() && worker.wait_for_more(), "the stand-in engine runs");
    }
}

// From start to end of a Qt Core process that exits at once.
double qt_core_process()
{
    QProcess process;
    const double started = now_ms();
    process.start(QT_CORE_EXIT, {});
    process.waitForFinished(-1);
    return now_ms() - started;
}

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
    // It saves into its working folder, as the worker runs it.
    engine.setWorkingDirectory(tessel::save_folder(opts));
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
    const auto started = worker.start(url, opts);
    check_run(bool(started), "the worker starts: " + started.reason());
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

// Alternates the two ways and their order, so a drift of the machine touches both alike; each
// run must leave the file of `bytes` bytes.
std::pair<QList<double>, QList<double>> measure(const QString &url, qint64 bytes,
                                                const QString &ffmpeg, int runs)
{
    QList<double> worker, engine;
    // Downloads land in memory where the machine allows, so no run waits for the disk to
    // write back another's file.
    const QString scratch = QDir("/dev/shm").exists() ? "/dev/shm/tessel-bench-XXXXXX" : QString();
    const auto run = [&](auto download) {
        const QTemporaryDir saveto = scratch.isEmpty() ? QTemporaryDir() : QTemporaryDir(scratch);
        const double took = download(url, tessel::make_engine_options(saveto.path(), "", ffmpeg));
        check_run(holds_file_of(saveto.path(), bytes), url + " is downloaded whole");
        return took;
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
    return {worker, engine};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    keep_table_apart();
    QTemporaryDir home, served;
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    LocalHttpServer server;
    if (!make_file(served.filePath("large.mp4"), qint64(200) << 20) ||
        !make_file(served.filePath("small.mp4"), 64 << 10) || !server.start(served.path())) {
        std::fprintf(stderr, "cannot set up the benchmark\n");
        return 1;
    }
    QTemporaryDir fake_engine;
    QFile::link(FAKE_ENGINE, fake_engine.filePath("yt-dlp"));
    QList<double> starts, floors;
    for (int run = 0; run < 21; ++run) {
        starts << worker_start(fake_engine.path());
        floors << qt_core_process();
    }
    print_row({"worker start: from `start` to the engine running (21 runs)", starts, floors,
               "under 35 ms; reference: a Qt Core process, start to exit", median_at_most(35)});

    const struct
    {
        const char *file;
        qint64 bytes;
        const char *figure;
        int runs;
    } cases[] = {
        {"small.mp4", 64 << 10, "a 64 KiB download through the worker (21 runs)", 21},
        {"large.mp4", qint64(200) << 20, "a 200 MiB download through the worker (11 runs)", 11}};
    for (const auto &c : cases) {
        const auto [worker, engine] = measure(server.url(c.file), c.bytes, ffmpeg, c.runs);
        print_row({c.figure, worker, engine, "reference: yt-dlp alone"});
    }
    return 0;
}
