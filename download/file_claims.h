#pragma once

#include <QString>

#include <memory>

namespace tessel {

// Two downloads must never write one file, even from different addresses: before yt-dlp
// writes a video it runs this program with `file_claim_switch` and the file's path, which asks
// the window's claims whether another worker is writing that file.
inline constexpr char file_claim_switch[] = "--claim-file";

// The window's side: claims by worker process, answered on the GUI thread.
class FileClaims final
{
    Q_DISABLE_COPY_MOVE(FileClaims)

public:
    // Listens on a local socket that the workers started from now on are told of.
    FileClaims();
    ~FileClaims();

    // Frees the files of a worker that has ended; any thread.
    static void release(qint64 worker);

    struct Server;

private:
    std::unique_ptr<Server> server_;
};

// The engine's configuration line that claims each file for the worker `worker` before it is
// written, or empty text when no window listens for claims.
QString file_claim_option(const QString &program, qint64 worker);

bool is_file_claim(int argc, char *argv[]);

// The whole of a claim, `program --claim-file <worker> <path>`: 0 when the file is this
// worker's to write; else a line naming the file on standard error, and the engine that asked
// is killed with its process group, this claim included, before it writes anything.
int file_claim_main(int argc, char *argv[]);

} // namespace tessel
