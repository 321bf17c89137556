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

    // Frees the files of a worker that has ended; any thread.
    static void release(qint64 worker);

    struct Server;

private:
    std::unique_ptr<Server> server_;
    QString problem_;
};

} // namespace tessel
