/*
 * Keeps what a row shows of a download and, for a playlist, a record for each video with sums over
 * them all. `follow_playlist` reads the engine's steps and sets which video is current,
 * `show_in_record` files an update under that video, and `end_playlist_run` settles what the run
 * left open and tells whether the playlist goes on. The playlist's own columns come from the sums,
 * so a video's change must go through `change_video` or be followed by `sum_up_playlist`.
 */
#include "task_record.h"

#include <algorithm>
#include <functional>

namespace tessel {
namespace {

// Bytes as the engine writes a size.
QString size_text(double bytes)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // 1536 bytes give "1.50KiB". Beyond TiB there is no larger unit, so the number just grows.
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    return QString::number(bytes, 'f', 2) + QLatin1String(units[unit]);
}

// What `video` adds to its playlist's sums.
PlaylistSums share_of(const VideoRecord &video)
{
    PlaylistSums share;
    share.succeeded = video.state == TaskState::succeeded;
    // A video that succeeded counts in full whatever its last percent was, so one the archive
    // held, with no progress of its own, still adds 1000.
    share.permille = share.succeeded ? 1000 : video.permille.value_or(0);
    share.bytes = video.bytes ? video.bytes->bytes : 0;
    share.sized = video.bytes.has_value();
    // An unknown size leaves the sum an estimate too.
    share.estimated = !video.bytes || video.bytes->estimated;
    share.in_archive = video.in_archive;
    return share;
}

// Changes `video`, one of `record`'s, by `change`, and the playlist's sums with it.
void change_video(TaskRecord &record, VideoRecord &video,
                  const std::function<void(VideoRecord &)> &change)
{
    // The old share has to come out before the change, as `share_of` reads the video's present
    // fields. This spares a walk over the whole playlist at each update.
    record.sums -= share_of(video);
    change(video);
    record.sums += share_of(video);
}

// The playlist's columns and state from its sums.
void show_sums(TaskRecord &record)
{
    if (record.videos.isEmpty())
        return;
    const PlaylistSums &sums = record.sums;
    const qsizetype count = record.videos.size();
    // Rounded to the nearest, short of the whole until every video is done.
    const qint64 permille = (sums.permille + count / 2) / count;
    // With one of two videos done and the other at 100% but not yet finished, (2000 + 1) / 2 gives
    // 1000, which is held at 999 and reads "99.9%".
    record.permille = int(sums.succeeded == count ? 1000 : std::min<qint64>(permille, 999));
    // As the engine writes a video's: "45.3%", and "100%" once done.
    record.percent = *record.permille == 1000
                         ? QStringLiteral("100%")
                         : QString::number(*record.permille / 10.0, 'f', 1) + u'%';
    record.size = sums.sized == 0 ? QStringLiteral("-")
                                  : (sums.estimated > 0 ? QStringLiteral("~") : QString()) +
                                        size_text(double(sums.bytes));
    // Between videos `current` is 0, which finds no video, so both columns show "-".
    const VideoRecord *current = record.video(record.position.current);
    record.eta = current ? current->eta : QStringLiteral("-");
    record.speed = current ? current->speed : QStringLiteral("-");
    if (!record.running) {
        // A queued playlist keeps its state and tag here, since its sums are also shown while it
        // waits, as after `want_videos`.
        record.state = playlist_outcome(record);
    } else if (record.state != TaskState::queued) {
        record.state = TaskState::engine;
        record.tag = QStringLiteral("%1/%2").arg(sums.succeeded).arg(count);
    }
}

// The video the engine has downloaded to its end: it succeeded unless it printed an error.
void finish_current(TaskRecord &record)
{
    // Setting `current` to 0 makes a second call do nothing. `stop_video` clears it for the same
    // reason: the video it stopped must not turn into a succeeded one here.
    VideoRecord *video = record.video(std::exchange(record.position.current, 0));
    if (!video)
        return;
    change_video(record, *video, [](VideoRecord &done) {
        done.running = false;
        done.set_state(done.log.failure().isEmpty() ? TaskState::succeeded : TaskState::failed);
    });
}

// The engine's archive lines since its last item, before item `next`: the items between it
// skipped, numbered as their item lines would have been; any more were the last item's own.
void take_archived(TaskRecord &record, const QList<int> &items, int next)
{
    PlaylistPosition &at = record.position;
    // Say item 2 is followed by three archive lines and then item 5: two items were skipped, so 3
    // and 4 are marked as held, and the line left over marks the current video, item 2. With fewer
    // archive lines than skipped items nothing tells which ones were held, so none is marked.
    const int skipped = next - at.number - 1;
    int left = std::exchange(at.archived, 0);
    if (skipped < 0 || left < skipped)
        return;
    for (int number = at.number + 1; number < next; ++number) {
        // Item numbers count within what the run asked for, and `items` turns them into places:
        // with places 3 and 7 asked, item 2 is place 7. An empty `items` means the whole playlist,
        // where number and place agree.
        VideoRecord *video = record.video(items.isEmpty() ? number : items.value(number - 1));
        if (!video || !video->running)
            continue;
        change_video(record, *video, [](VideoRecord &held) {
            held.running = false;
            held.in_archive = true;
            held.set_state(TaskState::succeeded);
        });
    }
    left -= skipped;
    if (VideoRecord *current = record.video(at.current); current && left > 0)
        change_video(record, *current, [](VideoRecord &held) { held.in_archive = true; });
}

} // namespace

// A field added to the sums belongs in both operators and in `share_of`, or `change_video` leaves
// its total wrong.
PlaylistSums &PlaylistSums::operator+=(const PlaylistSums &other)
{
    permille += other.permille;
    succeeded += other.succeeded;
    bytes += other.bytes;
    sized += other.sized;
    estimated += other.estimated;
    in_archive += other.in_archive;
    return *this;
}

PlaylistSums &PlaylistSums::operator-=(const PlaylistSums &other)
{
    permille -= other.permille;
    succeeded -= other.succeeded;
    bytes -= other.bytes;
    sized -= other.sized;
    estimated -= other.estimated;
    in_archive -= other.in_archive;
    return *this;
}

QString RowProgress::status() const
{
    if (state == TaskState::succeeded && in_archive)
        return QStringLiteral("In the archive");
    if (const std::optional<QLatin1String> word = status_word(state))
        return *word;
    return tag;
}

void RowProgress::show(const RunUpdate &update)
{
    // A column the update says nothing about keeps what it shows.
    const auto put = [](QString &column, const std::optional<QString> &value) {
        if (value)
            column = *value;
    };
    const LineRecord &record = update.record;
    put(size, record.size);
    put(percent, record.percent);
    put(eta, record.eta);
    put(speed, record.speed);
    if (record.percent)
        permille = update.permille;
    if (record.size)
        bytes = update.bytes;
    if (update.step && update.step->kind == PlaylistLine::Kind::archived)
        in_archive = true;
    tag = record.status;
    // Comes after the columns, because a stop or failure replaces the ETA and speed just written
    // with "-".
    set_state(record.state);
}

void RowProgress::set_state(TaskState to)
{
    state = to;
    if (to == TaskState::stopped || is_failure(to))
        eta = speed = QStringLiteral("-");
}

QString VideoRecord::name() const
{
    return file.isEmpty() ? QStringLiteral("Video %1").arg(place) : file;
}

QString TaskRecord::status() const
{
    if (state == TaskState::succeeded && sums.in_archive > 0 && !videos.isEmpty())
        return QStringLiteral("Succeed (%1 in the archive)").arg(sums.in_archive);
    return RowProgress::status();
}

QString TaskRecord::notice() const
{
    if (!log.notice().isEmpty())
        return log.notice();
    for (const VideoRecord &one : videos) {
        if (!one.log.notice().isEmpty())
            return one.log.notice();
    }
    return {};
}

VideoRecord *TaskRecord::video(int place)
{
    // A binary search, so `videos` must stay sorted by ascending place.
    const auto found =
        std::lower_bound(videos.begin(), videos.end(), place,
                         [](const VideoRecord &video, int wanted) { return video.place < wanted; });
    return found != videos.end() && found->place == place ? &*found : nullptr;
}

const VideoRecord *TaskRecord::video(int place) const
{
    return const_cast<TaskRecord *>(this)->video(place);
}

QList<int> TaskRecord::wanted_places() const
{
    QList<int> places;
    for (const VideoRecord &video : videos) {
        if (video.running)
            places << video.place;
    }
    return places;
}

QList<int> TaskRecord::places_to_ask() const
{
    // An empty list asks for the whole playlist, which fits only when every video is wanted and
    // the places run 1, 2, 3 without a gap. Places 1 to 3 with 2 already done give 1 and 3. A
    // record with no wanted video gives an empty list too.
    for (qsizetype i = 0; i < videos.size(); ++i) {
        if (!videos[i].running || videos[i].place != i + 1)
            return wanted_places();
    }
    return {};
}

// Returns true when the engine comes to a video that is not wanted, such as one stopped while it
// waited; in every other case it returns false.
bool follow_playlist(TaskRecord &record, const PlaylistLine &line, const QList<int> &items)
{
    PlaylistPosition &at = record.position;
    switch (line.kind) {
    case PlaylistLine::Kind::begins:
        at.begun = true;
        // Steps of a nested playlist raise the depth above 1, where its counts, archive lines and
        // items are passed over, so they cannot shift the outer numbering.
        ++at.depth;
        return false;
    case PlaylistLine::Kind::counted:
        if (at.depth == 1)
            at.count = line.number;
        return false;
    case PlaylistLine::Kind::archived:
        if (at.depth == 1)
            ++at.archived;
        return false;
    case PlaylistLine::Kind::item: {
        // A playlist inside the playlist: its videos are the outer one's current video.
        if (at.depth != 1 || record.videos.isEmpty() || at.ending)
            return false;
        // Must run before `finish_current` and the new number: it measures the gap from the
        // previous item and may still mark the previous video.
        take_archived(record, items, line.number);
        finish_current(record);
        at.reached = true;
        at.number = line.number;
        const int place = items.isEmpty() ? line.number : items.value(line.number - 1);
        VideoRecord *video = record.video(place);
        if (!video || !video->running) {
            // From here on item lines are ignored, until `end_playlist_run` resets the position.
            at.ending = true;
            return true;
        }
        at.current = place;
        // The log starts afresh because `finish_current` judges the video by its failure: an error
        // kept from an earlier run would fail a download that now succeeded.
        change_video(record, *video, [](VideoRecord &coming) {
            coming.state = TaskState::engine;
            coming.tag = QStringLiteral("-");
            coming.in_archive = false;
            coming.log = {};
        });
        return false;
    }
    case PlaylistLine::Kind::ends:
        // The end is treated as an item one past the last: with 5 counted, item 3 the last seen
        // and two archive lines after it, items 4 and 5 are marked as held.
        if (at.depth > 0 && --at.depth == 0) {
            // Unless the engine counted the videos, its archive lines after the last item
            // cannot be told apart.
            if (at.count > 0)
                take_archived(record, items, at.count + 1);
            finish_current(record);
        }
        return false;
    }
    return false;
}

void show_in_record(TaskRecord &record, const RunUpdate &update)
{
    record.log.append(update);
    if (!record.position.begun || record.videos.isEmpty()) {
        record.show(update);
        return;
    }
    // Which video the archive held, follow_playlist tells.
    if (update.step && update.step->kind == PlaylistLine::Kind::archived) {
        show_sums(record);
        return;
    }
    // A message came: the playlist runs, out of the queue.
    record.state = TaskState::engine;
    // With no current video the update stays in the playlist's own log, which takes every update.
    if (VideoRecord *video = record.video(record.position.current)) {
        change_video(record, *video, [&](VideoRecord &shown) {
            shown.log.append(update);
            shown.show(update);
            if (update.file)
                shown.file = *update.file;
        });
    }
    show_sums(record);
}

bool end_playlist_run(TaskRecord &record, bool stopped)
{
    const PlaylistPosition at = std::exchange(record.position, {});
    if (record.videos.isEmpty())
        return false;
    // A video that is still current was cut off before the engine moved on, so it cannot count as
    // succeeded. Videos are changed directly in this function, and the sums are rebuilt at its
    // end.
    if (VideoRecord *video = record.video(at.current)) {
        video->running = false;
        video->set_state(stopped ? TaskState::stopped : TaskState::failed);
    }
    // A page's text can read as the engine's steps and end every run early the same way: a
    // few runs that end no video, and the playlist goes on no more.
    constexpr int most_runs_without_progress = 3;
    // The video settled just above is among these, so a run that broke off in a video can still
    // count as progress.
    const qsizetype done = std::count_if(record.videos.cbegin(), record.videos.cend(),
                                         [](const VideoRecord &video) { return !video.running; });
    record.runs_without_progress = done > at.videos_done ? 0 : record.runs_without_progress + 1;
    const bool stalled = record.runs_without_progress >= most_runs_without_progress;
    bool goes_on = false;
    for (VideoRecord &video : record.videos) {
        if (!video.running)
            continue;
        // If a run over videos 1 to 5 breaks off in 3, that one fails while 4 and 5 stay wanted
        // for the next run. A run that reached no item carries nothing over: the rest fail with
        // its reason.
        if (!stopped && at.reached && !stalled) {
            goes_on = true;
            continue;
        }
        video.running = false;
        video.set_state(stopped ? TaskState::stopped : TaskState::failed);
        // The engine never came to it: the run's reason is the video's.
        if (stalled)
            video.log.append_failure(
                QStringLiteral("the engine came to no video in %1 runs one after another")
                    .arg(most_runs_without_progress));
        else if (!stopped)
            video.log.append_failure(record.log.failure().isEmpty()
                                         ? QStringLiteral("the engine did not come to this video")
                                         : record.log.failure());
    }
    // The playlist ends here, so a later try begins with a fresh count.
    if (!goes_on)
        record.runs_without_progress = 0;
    sum_up_playlist(record);
    return goes_on;
}

TaskState playlist_outcome(const TaskRecord &record)
{
    const auto has = [&record](const std::function<bool(const VideoRecord &)> &which) {
        return std::any_of(record.videos.cbegin(), record.videos.cend(), which);
    };
    // A failure outweighs a stop: one failed and one stopped video make the playlist failed.
    // Without a failure, any video short of success makes it stopped.
    if (has([](const VideoRecord &video) { return is_failure(video.state); }))
        return TaskState::failed;
    if (has([](const VideoRecord &video) { return video.state != TaskState::succeeded; }))
        return TaskState::stopped;
    return TaskState::succeeded;
}

bool stop_video(TaskRecord &record, int place)
{
    VideoRecord *video = record.video(place);
    if (!video || !video->running)
        return false;
    video->running = false;
    video->set_state(TaskState::stopped);
    const bool current = record.position.current == place;
    if (current) {
        // The engine may still print lines for this video. Clearing `current` keeps them out of
        // its record, and `ending` keeps a following item line from starting another video in this
        // run.
        record.position.current = 0;
        record.position.ending = true;
    }
    sum_up_playlist(record);
    return current;
}

void want_videos(TaskRecord &record, WantedVideos which, int place)
{
    for (VideoRecord &video : record.videos) {
        const bool wanted =
            which == WantedVideos::all ||
            (which == WantedVideos::unfinished && video.state != TaskState::succeeded) ||
            (which == WantedVideos::one && video.place == place);
        // Videos already wanted are left alone, so the one downloading now is not put back to
        // queued.
        if (wanted && !video.running) {
            video.running = true;
            video.state = TaskState::queued;
            video.in_archive = false;
        }
    }
    sum_up_playlist(record);
}

void sum_up_playlist(TaskRecord &record)
{
    // Counts from nothing, for callers that changed videos without `change_video`; whatever the
    // sums held before does not matter.
    record.sums = {};
    for (const VideoRecord &video : std::as_const(record.videos))
        record.sums += share_of(video);
    show_sums(record);
}

} // namespace tessel
