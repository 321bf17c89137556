#pragma once

#include "run_log.h"
#include "run_update.h"
#include "task_state.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessel {

// What a row shows of a download, or of one video of a playlist: where it stands, typed, and
// the texts of its engine's last messages, each exactly as the engine wrote it.
struct RowProgress
{
    TaskState state = TaskState::engine;
    QString tag = QStringLiteral("-"); // the last message's tag, shown in the engine's states
    QString size = QStringLiteral("-");
    QString percent = QStringLiteral("-");
    QString eta = QStringLiteral("-");
    QString speed = QStringLiteral("-");
    std::optional<int> permille;    // the percent, 0 to 1000, when it is one
    std::optional<ByteCount> bytes; // the size, when it is one
    bool running = false;           // its download runs or waits to
    // Its last run found the video in the download archive, and did not download it again.
    bool in_archive = false;
    RunLog log; // the lines of its last run

    // The Status column's text.
    QString status() const;
    // Where it stands now. A download that no longer goes on, stopped or failed, has no time
    // left and no speed.
    void set_state(TaskState to);
    // Writes what engine lines leave: columns they did not give keep their values.
    void show(const RunUpdate &update);
};

// A video of a playlist, in a row under its address's. It runs while its playlist's engine
// downloads it or has still to come to it.
struct VideoRecord : RowProgress
{
    int place = 0; // in the playlist, from 1
    QString file;  // what the engine writes for it, as the engine names it; empty until then

    // The URL column's text: the file, else its place.
    QString name() const;
};

// Where a playlist's running engine is.
struct PlaylistPosition
{
    bool begun = false;   // the run began a playlist: until then the address is one video
    int depth = 0;        // playlists begun and not finished: a playlist of playlists nests
    int current = 0;      // the place of the video it downloads; 0 between videos
    bool reached = false; // it came to a video in this run
    // The run is to end, to go on without a video: what the engine comes to until it has
    // ended is left to the next run.
    bool ending = false;
    // The playlist's videos done when the run began: a run that ends none and goes on would
    // do the same again.
    qsizetype videos_done = 0;
    int count = 0;    // the videos the run downloads, once the engine counted them
    int number = 0;   // the engine's number of the item it came to last
    int archived = 0; // the engine's archive lines since: items it skipped, or that item's own
};

// What a playlist's videos add up to: kept as they change, so a message costs the row alike
// however many videos it has.
struct PlaylistSums
{
    qint64 permille = 0; // a video done counts 1000
    int succeeded = 0;
    qint64 bytes = 0;   // of the videos whose size is known
    int sized = 0;      // the videos whose size is known
    int estimated = 0;  // the videos whose size is estimated or unknown
    int in_archive = 0; // the videos found in the download archive

    PlaylistSums &operator+=(const PlaylistSums &other);
    PlaylistSums &operator-=(const PlaylistSums &other);
};

// One row of the task table, with the rows of its videos when its address holds a playlist.
struct TaskRecord : RowProgress
{
    quint64 id = 0; // its own while it lives, whatever row it moves to
    QString url;
    QString folder; // where its last run saves into
    // A playlist's videos, in its order, when the engine found one at the address: the row
    // sums them up.
    QList<VideoRecord> videos;
    PlaylistSums sums; // of `videos`, which the functions below keep
    PlaylistPosition position;
    // Runs one after another that went on and ended no video.
    int runs_without_progress = 0;

    // The notice of its last run, or of the first of its videos that has one.
    QString notice() const;
    // The Status column's text, which for a playlist that succeeded says how many of its
    // videos the download archive held. It hides RowProgress's: the table asks each its own.
    QString status() const;

    // The video at `place`, or none; the videos stand in the order of their places.
    VideoRecord *video(int place);
    const VideoRecord *video(int place) const;
    // The places of the videos that run or wait to, in order.
    QList<int> wanted_places() const;
    // The places a run asks the engine for: none, the whole playlist, while every video is
    // wanted and none was taken away; else the wanted ones.
    QList<int> places_to_ask() const;
};

// What a playlist line of the engine's does to the record of its address, whose engine was
// asked for the videos at `items` (none: the whole playlist): the video it comes to takes the
// messages that follow. True when that video is no longer wanted, stopped or removed: the run
// is to end, and the playlist goes on without it. The rows of a count come from the caller,
// which tells its views of each.
bool follow_playlist(TaskRecord &record, const PlaylistLine &line, const QList<int> &items);

// Writes what engine lines leave into the record: once the run has begun a playlist, into the
// video the engine downloads, with the file the lines name, and the sum of the videos into the
// playlist's row; before, into the row as a single download's.
void show_in_record(TaskRecord &record, const RunUpdate &update);

// The record's run ended, `stopped` by the user or not. True when videos are left that it
// was asked for and did not come to, while it came to others: a run of their own takes them.
// Left without any progress, they failed.
bool end_playlist_run(TaskRecord &record, bool stopped);
// How the videos of a playlist whose last run has ended stand: its outcome.
TaskState playlist_outcome(const TaskRecord &record);

// Stops the video at `place`, which no longer runs; true when the engine downloads it now.
bool stop_video(TaskRecord &record, int place);

// The videos that run again: every one (a press of Download), those that did not succeed
// (Resume of the playlist), or the one at `place` (Resume of the video).
enum class WantedVideos { all, unfinished, one };
void want_videos(TaskRecord &record, WantedVideos which, int place = 0);

// The playlist's columns and state from its videos', counted afresh: the count done while it
// runs, its outcome once it has ended. For a change to many videos at once; the functions above
// keep the sums of the videos they change.
void sum_up_playlist(TaskRecord &record);

} // namespace tessel
