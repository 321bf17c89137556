#pragma once

#include <QString>

#include <memory>

namespace tessel {

// Two downloads must never write one file, even from different addresses: before yt-dlp
// writes a video it runs a file claim (file_claim.h), which asks these claims whether another
// worker is writing that file. Claims by worker process, answered on the GUI thread.
class FileClaims final
{
    Q_DISABLE_COPY_MOVE(FileClaims)

public:
    // Listens on a local socket that the workers started from now on are told of.
    FileClaims();
    ~FileClaims();

    // Why no worker can claim a file, so none may download; empty while they can.
    const QString &problem() const { return problem_; }

    // Tells the claims that the worker `worker` downloads `address`; any thread, before its
    // engine can claim a file.
    static void begin(qint64 worker, const QString &address);
    // Frees the files of a worker that has ended; any thread. The runs of its address that go
    // on with the videos it left still count them as written.
    static void release(qint64 worker);
    // Starts the runs of `address` afresh: what its earlier runs wrote counts no more.
    static void forget(const QString &address);

    struct Server;

private:
    std::unique_ptr<Server> server_;
    QString problem_;
};

} // namespace tessel
