/*
 * Drives the download queue with runs that the test itself controls, so that the limit, stopping,
 * playlists, retries, history and shutdown can be checked without a worker. Downloads asks a
 * factory for a run and calls its start() on another thread, where it blocks until the test calls
 * end_with() or a stop lets it go. Lines shown by a run go back into the records, which the tests
 * read through status() and running(). Ends arrive in ends_, and the latest run of an address is
 * found in runs_. Because threads are involved, tests poll for a start or an end before they go
 * on.
 */
#include "downloads.h"
#include "settings.h"
#include "task_rows.h"
#include "worker_process.h"
#include "worker_protocol.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>

using tessel::Downloads;
using tessel::Run;
using tessel::TaskState;

namespace {

// A run that does what its test says, when it says it: no worker and no engine. Like a
// downloader, it shows its messages on its own thread, ends when stopped (or, stubborn, only
// when stopped with force), and returns the known problems.
class ScriptedRun final : public Run
{
public:
    // A willing run ends at any stop, a stubborn one needs force, and a deaf one ends through
    // end_with() alone. A broken one returns a failure from start() at once.
    enum class Temper { willing, stubborn, deaf, broken };

    ScriptedRun(Show show, const QString &url,
                const std::shared_ptr<const tessel::EngineOptions> &opts, Temper temper)
        : Run(url, opts), show_(std::move(show)), temper_(temper)
    {
    }

    // Blocks the calling thread until the test or a stop releases it. The worker process handed in
    // is not used.
    tessel::Outcome<QStringList> start(std::unique_ptr<tessel::WorkerProcess>) override
    {
        std::unique_lock lock(mutex_);
        // Counted before the broken case returns, so starts() also includes a start that failed.
        ++starts_;
        changed_.notify_all();
        if (temper_ == Temper::broken)
            return tessel::Failure{"cannot start the worker: scripted"};
        // The condition is checked before sleeping, so an end_with() or stop() that came before
        // the start is not lost.
        changed_.wait(lock, [this] { return ending_ || may_stop(); });
        // The lines are taken and ending_ is cleared, so a later start of the same run does not
        // replay them. The errors are only copied and stay until they are set anew.
        const QStringList lines = std::exchange(lines_, {});
        const QStringList errors = errors_;
        ending_ = false;
        // show_lines() locks the same mutex, which is not recursive: holding it here would block
        // this thread for good.
        lock.unlock();
        show_lines(lines);
        return errors;
    }
    // Shows each of `lines` alone, as a run does its playlist's steps; on the calling thread.
    void show_lines(const QStringList &lines)
    {
        tessel::RunUpdates alone([this](const tessel::RunUpdate &update) { show_(url, update); });
        for (const QString &line : lines) {
            const tessel::LineRecord record = tessel::parse_line(line);
            {
                // The lock ends with this block. show_ runs the downloads' code, and a call from
                // there to last_state() or stopped() would deadlock if the mutex were still held.
                const std::lock_guard guard(mutex_);
                last_state_ = record.state;
                // A line that carries no result leaves succeeded_ as it is, while last_state_
                // follows each line.
                if (const auto result = tessel::result_of_line(line))
                    succeeded_ = *result == tessel::RunResult::succeeded;
            }
            alone.add(line, record);
            // Flushing after each line keeps two lines from being joined in one update.
            alone.flush();
        }
    }
    void stop(bool force) override
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        // Force sticks: a plain stop after a forced one does not take it back.
        forced_ = forced_ || force;
        changed_.notify_all();
    }
    bool stopped() const override
    {
        const std::lock_guard lock(mutex_);
        return stopped_;
    }
    // False until a result line reports success, so a run that ends without a word counts as not
    // succeeded.
    bool succeeded() const override
    {
        const std::lock_guard lock(mutex_);
        return succeeded_;
    }
    std::optional<tessel::TaskState> last_state() const override
    {
        const std::lock_guard lock(mutex_);
        return last_state_;
    }

    // The known problems the run returns when it ends, stopped or not.
    void will_report(const QStringList &errors)
    {
        const std::lock_guard lock(mutex_);
        errors_ = errors;
    }
    // The run shows `lines`, then ends with `errors`.
    void end_with(const QStringList &lines, const QStringList &errors = {})
    {
        // Lines, errors and the ending flag change under one lock, so start() cannot wake to the
        // flag with old lines. A run already let go by a stop no longer shows these lines.
        const std::lock_guard lock(mutex_);
        lines_ = lines;
        errors_ = errors;
        ending_ = true;
        changed_.notify_all();
    }
    int starts() const
    {
        const std::lock_guard lock(mutex_);
        return starts_;
    }

private:
    // The caller must hold the mutex. After stop(false) this is true for a willing run and false
    // for a stubborn one; after stop(true) it is true for both.
    bool may_stop() const
    {
        return (stopped_ && temper_ == Temper::willing) || (forced_ && temper_ == Temper::stubborn);
    }

    // These two never change after construction and are read without the lock; the mutex guards
    // the fields below it.
    const Show show_;
    const Temper temper_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList lines_, errors_;
    bool ending_ = false, stopped_ = false, forced_ = false, succeeded_ = false;
    int starts_ = 0;
    std::optional<tessel::TaskState> last_state_;
};

// Made by the protocol's own function, so that result_of_line() in show_lines() recognises them.
const QString succeeded = tessel::result_line(tessel::RunResult::succeeded);
const QString failed = tessel::result_line(tessel::RunResult::failed);

} // namespace

// The queue, the limit, stopping, failures, the history and the shutdown of the downloads,
// each run scripted by the test.
class TestDownloadRuns : public QObject
{
    Q_OBJECT

    QTemporaryDir home_;
    // Belongs to the fixture and so outlives the Downloads that a test creates locally.
    QObject gui_;
    // Holds the latest run of an address. A new run replaces the old entry, so a test that
    // compares the two keeps its own pointer to the first.
    QHash<QString, std::shared_ptr<ScriptedRun>> runs_;
    QList<Downloads::RunEnd> ends_;
    // Read when a run is made, so a temper must be set before the download is asked for. An
    // address without an entry is willing.
    QHash<QString, ScriptedRun::Temper> tempers_;

    // Each call opens the same history file, so a second call within a test stands for the next
    // start of the program.
    std::unique_ptr<Downloads> downloads()
    {
        return std::make_unique<Downloads>(
            &gui_, home_.filePath("history.json"),
            Downloads::Reports{[this](const Downloads::RunEnd &end) { ends_ << end; }, [] {}},
            [this](Run::Show show, const QString &url,
                   const std::shared_ptr<const tessel::EngineOptions> &opts) {
                // The run is shared: the downloads use it while the test steers it through runs_.
                auto run = std::make_shared<ScriptedRun>(
                    std::move(show), url, opts, tempers_.value(url, ScriptedRun::Temper::willing));
                runs_.insert(url, run);
                return run;
            });
    }
    static tessel::EngineOptions options() { return tessel::make_engine_options("/v", "", ""); }
    // A missing row gives a text of its own, so a failed comparison shows that the row was gone
    // and not just different.
    static QString status(Downloads &downloads, const QString &url)
    {
        const int row = downloads.records().row_of(url);
        return row < 0 ? QString("(no row)") : downloads.records().at(row).status();
    }
    // Also false when the address has no row.
    static bool running(Downloads &downloads, const QString &url)
    {
        const int row = downloads.records().row_of(url);
        return row >= 0 && downloads.records().at(row).running;
    }
    bool started(const QString &url) const
    {
        // contains() comes first because a missing key would give a null pointer. The answer stays
        // true after the run has ended, so it does not say that the run is still active.
        return runs_.contains(url) && runs_[url]->starts() > 0;
    }

private slots:
    // Qt Test calls this before each test function. Without it, runs, ends and the history file of
    // one test would leak into the next.
    void init()
    {
        runs_.clear();
        ends_.clear();
        tempers_.clear();
        QFile::remove(home_.filePath("history.json"));
    }

    // Each address of a press has its row at once, running or waiting, in the order pasted.
    void a_press_gives_every_address_its_row_in_order()
    {
        const auto d = downloads();
        d->set_limit(3);
        const QStringList urls = {"http://big", "http://clip1", "http://clip2", "http://clip3",
                                  "http://master"};
        // The returned list names the addresses that were not taken; empty means that all five
        // were.
        QCOMPARE(d->download(urls, options()), QStringList());
        QStringList rows, statuses;
        for (int row = 0; row < d->records().size(); ++row) {
            rows << d->records().at(row).url;
            statuses << d->records().at(row).status();
        }
        QCOMPARE(rows, urls);
        // Read straight after the press, without polling: with a limit of 3, three addresses start
        // and the other two are queued.
        QCOMPARE(statuses, (QStringList{"Start", "Start", "Start", "Queued", "Queued"}));
        QTRY_VERIFY(started("http://big") && started("http://clip1") && started("http://clip2"));
        for (const char *url : {"http://big", "http://clip1", "http://clip2"})
            runs_[url]->end_with({succeeded});
        // Three places are free now and two addresses wait, so both must start.
        QTRY_VERIFY(started("http://clip3") && started("http://master"));
        for (const char *url : {"http://clip3", "http://master"})
            runs_[url]->end_with({succeeded});
        QTRY_COMPARE(ends_.size(), 5);
    }

    void beyond_the_limit_addresses_wait_in_order()
    {
        const auto d = downloads();
        d->set_limit(2);
        const QStringList urls = {"http://a", "http://b", "http://c", "http://d"};
        QCOMPARE(d->download(urls, options()), QStringList());
        QTRY_VERIFY(started("http://a") && started("http://b"));
        QCOMPARE(status(*d, "http://c"), QString("Queued"));
        QCOMPARE(status(*d, "http://d"), QString("Queued"));
        // The running flag covers waiting too: the row is marked although its run has not been
        // started.
        QVERIFY(d->records().at(d->records().row_of("http://c")).running);
        // The count takes in two running and two waiting addresses.
        QCOMPARE(d->count(), 4);
        // An address already running or waiting is not started twice.
        QCOMPARE(d->download({"http://b", "http://d", "http://e"}, options()),
                 QStringList({"http://b", "http://d"}));
        // The new address is accepted even though two others in the same press were turned down.
        QCOMPARE(status(*d, "http://e"), QString("Queued"));

        runs_["http://a"]->end_with({"[download] 100% of 1.00MiB", succeeded});
        QTRY_VERIFY(started("http://c"));
        // The end of a freed one place, which c took as the first in line. With b and c running,
        // the limit of 2 is reached again.
        QVERIFY(!started("http://d"));
        QCOMPARE(status(*d, "http://a"), QString("Succeed"));
        // The status is set before the row stops running, so this needs its own wait.
        QTRY_VERIFY(!running(*d, "http://a"));
        QCOMPARE(ends_.size(), 1);
        QVERIFY(ends_[0].succeeded && !ends_[0].stopped && ends_[0].errors.isEmpty());

        // A raised limit starts the waiting ones at once.
        d->set_limit(4);
        // b and c are running, so a limit of 4 leaves room for exactly d and e.
        QTRY_VERIFY(started("http://d") && started("http://e"));
        // The four runs left are willing, so a plain stop ends them and shutdown() can report
        // success.
        QVERIFY(d->shutdown());
    }

    void stop_ends_a_run_or_takes_an_address_out_of_the_queue()
    {
        const auto d = downloads();
        d->set_limit(1);
        d->download({"http://a", "http://b"}, options());
        QTRY_VERIFY(started("http://a"));
        d->stop("http://b");
        // No wait is needed: an address that is only queued is stopped within the call.
        QCOMPARE(status(*d, "http://b"), QString("Stopped"));
        QVERIFY(!d->records().at(d->records().row_of("http://b")).running);
        QCOMPARE(d->count(), 1);
        // The run already exists while its address is queued, but it was not started, so no stop
        // is passed to it.
        QVERIFY(!runs_["http://b"]->stopped());

        // Stopped, a download may go again; a running one is stopped by its run.
        d->download({"http://b"}, options());
        QCOMPARE(status(*d, "http://b"), QString("Queued"));
        d->stop("http://a");
        QTRY_VERIFY(started("http://b"));
        QCOMPARE(status(*d, "http://a"), QString("Stopped"));
        // One end, that of a. Taking b out of the queue was not reported as an end.
        QCOMPARE(ends_.size(), 1);
        QVERIFY(ends_[0].stopped);
        QVERIFY(d->shutdown());
    }

    // A playlist is one download of the queue, whose runs go on without a stopped video and
    // come back for a video resumed; it is told of once its last run has ended.
    void a_playlist_goes_on_in_its_place_in_the_queue()
    {
        const auto d = downloads();
        // With a single place, the second address can start only when the playlist has given its
        // place up.
        d->set_limit(1);
        d->download({"http://list", "http://single"}, options());
        QTRY_VERIFY(started("http://list"));
        // Keeps the first run reachable after runs_ has been given its successor.
        const auto first = runs_["http://list"];
        // Called from the test's thread while the run still blocks in start(), so the playlist
        // shows progress without ending.
        first->show_lines({"[download] Downloading playlist: L",
                           "[generic] Playlist L: Downloading 3 items of 3",
                           "[download] Downloading item 1 of 3"});
        const auto texts = [&d] {
            return video_texts(d->records().at(d->records().row_of("http://list")));
        };
        QCOMPARE(texts(), QStringList({"Video 1 | - | - | download", "Video 2 | - | - | Queued",
                                       "Video 3 | - | - | Queued"}));
        // None of the three videos is done yet.
        QCOMPARE(status(*d, "http://list"), QString("0/3"));
        // Set before the video is stopped, because the stop ends this run and it returns these
        // problems at that moment.
        first->will_report({"an earlier problem"});
        d->stop_video("http://list", 1);
        // A different pointer proves that a second run was made and not the first one continued.
        QTRY_VERIFY(runs_["http://list"] != first && started("http://list"));
        QVERIFY(first->stopped());
        const auto second = runs_["http://list"];
        // Video 1 was stopped, so the next run asks for the remaining positions 2 and 3.
        QCOMPARE(tessel::playlist_items(*second->opts), QList<int>({2, 3}));
        // The playlist keeps its place between its runs: the other address still waits and no end
        // is reported.
        QCOMPARE(status(*d, "http://single"), QString("Queued"));
        QVERIFY(ends_.isEmpty());

        // Items are counted within the run, not the playlist. This run has positions 2 and 3, so
        // "item 1 of 2" is video 2, which fails, and "item 2 of 2" is video 3.
        second->show_lines(
            {"[download] Downloading playlist: L", "[generic] Playlist L: Downloading 2 items of 3",
             "[download] Downloading item 1 of 2", "ERROR: video 2 is gone",
             "[download] Downloading item 2 of 2", "[download] Destination: three.mp4",
             "[download] 100% of 1.00MiB", "[download] Finished downloading playlist: L"});
        second->end_with({failed}, {"a known problem"});
        QTRY_VERIFY(started("http://single"));
        QTRY_VERIFY(!running(*d, "http://list"));
        QCOMPARE(texts(), QStringList({"Video 1 | - | - | Stopped", "Video 2 | - | - | Failed",
                                       "three.mp4 | 1.00MiB | 100% | Succeed"}));
        QCOMPARE(status(*d, "http://list"), QString("Failed"));
        QCOMPARE(ends_.size(), 1);
        QCOMPARE(ends_[0].url, QString("http://list"));
        QVERIFY(!ends_[0].stopped && !ends_[0].succeeded);
        // Problems from both runs are collected in order and reported with the one end.
        QCOMPARE(ends_[0].errors, QStringList({"an earlier problem", "a known problem"}));

        // Resumed, a video waits in the queue like any download, and runs alone.
        d->resume("http://list", 1, options());
        // The other address holds the only place now, so the resumed video has to queue.
        QCOMPARE(status(*d, "http://list"), QString("Queued"));
        QCOMPARE(texts().first(), QString("Video 1 | - | - | Queued"));
        runs_["http://single"]->end_with({succeeded});
        QTRY_VERIFY(runs_["http://list"] != second && started("http://list"));
        // Only the resumed position is asked for, not the rest of the playlist.
        QCOMPARE(tessel::playlist_items(*runs_["http://list"]->opts), QList<int>{1});
        // Resumed while the playlist runs, the other failed video comes after.
        d->resume("http://list", 2, options());
        runs_["http://list"]->show_lines(
            {"[download] Downloading playlist: L", "[generic] Playlist L: Downloading 1 items of 3",
             "[download] Downloading item 1 of 1", "[download] Finished downloading playlist: L"});
        const auto third = runs_["http://list"];
        third->end_with({succeeded});
        // Video 2 was resumed during this run, so it gets a run of its own afterwards.
        QTRY_VERIFY(runs_["http://list"] != third && started("http://list"));
        QCOMPARE(tessel::playlist_items(*runs_["http://list"]->opts), QList<int>{2});
        // Still two: the playlist's first end and that of the single address. The run that just
        // finished was not the last one of this download, so it is not reported.
        QCOMPARE(ends_.size(), 2);

        // Stopped, the playlist stops whole: the video it was to download with it.
        d->stop("http://list");
        QTRY_VERIFY(!running(*d, "http://list"));
        // Video 2 reads as stopped although its run had shown no line about it yet.
        QCOMPARE(texts(), QStringList({"Video 1 | - | - | Succeed", "Video 2 | - | - | Stopped",
                                       "three.mp4 | 1.00MiB | 100% | Succeed"}));
        QCOMPARE(status(*d, "http://list"), QString("Stopped"));
        QCOMPARE(ends_.size(), 3);
        QVERIFY(ends_.last().stopped);
        QVERIFY(d->shutdown());
    }

    // Stopped whole, a playlist stays stopped whatever is stopped in it before its run has
    // ended; one that holds a single video now is a single download; one whose videos are
    // done but one left out reads "Stopped", as it is told.
    void a_playlist_ends_as_its_videos_stand()
    {
        const auto d = downloads();
        d->set_limit(2);
        const QStringList begin = {"[download] Downloading playlist: L",
                                   "[generic] Playlist L: Downloading 2 items of 2",
                                   "[download] Downloading item 1 of 2"};
        d->download({"http://list"}, options());
        QTRY_VERIFY(started("http://list"));
        const auto first = runs_["http://list"];
        first->show_lines(begin);
        d->stop("http://list");
        // Comes after the whole playlist was stopped. By itself, stopping a video would bring a
        // new run for the others; here it must not.
        d->stop_video("http://list", 1);
        QTRY_VERIFY(!running(*d, "http://list"));
        // The same pointer shows that no further run was made.
        QCOMPARE(runs_["http://list"], first);
        QCOMPARE(status(*d, "http://list"), QString("Stopped"));
        QCOMPARE(ends_.size(), 1);
        QVERIFY(ends_[0].stopped);

        // The second video left out, the first done.
        d->resume("http://list", 1, options());
        QTRY_VERIFY(runs_["http://list"] != first && started("http://list"));
        // This run covers one of the two videos and reports success for it.
        runs_["http://list"]->end_with({"[download] Downloading playlist: L",
                                        "[generic] Playlist L: Downloading 1 items of 2",
                                        "[download] Downloading item 1 of 1",
                                        "[download] Finished downloading playlist: L", succeeded});
        QTRY_VERIFY(!running(*d, "http://list"));
        // Video 2 is still stopped from before, which outweighs the run's success in the status
        // and in the reported end.
        QCOMPARE(status(*d, "http://list"), QString("Stopped"));
        QCOMPARE(ends_.size(), 2);
        QVERIFY(ends_[1].stopped && !ends_[1].succeeded);

        // The address gives one video now: its videos go, and it reads as any single download.
        const auto second = runs_["http://list"];
        // Position 0 stands for the whole address, where the call above gave the number of a
        // video.
        d->resume("http://list", 0, options());
        QTRY_VERIFY(runs_["http://list"] != second && started("http://list"));
        runs_["http://list"]->end_with({"[download] 100% of 1.00MiB", succeeded});
        QTRY_VERIFY(!running(*d, "http://list"));
        QCOMPARE(status(*d, "http://list"), QString("Succeed"));
        // The last run showed no playlist lines, so the videos of the earlier runs are dropped
        // from the row.
        QVERIFY(d->records().at(d->records().row_of("http://list")).videos.isEmpty());
        QCOMPARE(ends_.size(), 3);
        QVERIFY(ends_[2].succeeded);
        QVERIFY(d->shutdown());
    }

    // Tried again after a passing failure, a download that fails once more with its tries spent
    // fails, and is reported once, with that last run's reason.
    void tries_spent_end_in_one_failure()
    {
        tessel::settings::set_retries(1);
        // The setting is shared with the other tests. The guard restores it on every way out,
        // including the early return of a failed check.
        const auto default_tries =
            qScopeGuard([] { tessel::settings::set_retries(tessel::settings::default_retries); });
        const auto d = downloads();
        const QString url = "http://busy";
        d->download({url}, options());
        QTRY_VERIFY(started(url));
        const QString busy = "ERROR: unable to download video data: HTTP Error 503: Busy";
        runs_[url]->end_with({busy, failed});
        // One retry is allowed, so the first failure leads to a wait and not to an end.
        QTRY_COMPARE(status(*d, url), QString("Retrying (1 of 1) in 5 s"));
        // An address waiting for its next try still counts as running.
        QVERIFY(running(*d, url));
        // The pause before the retry is 5 s, so the usual limit of QTRY_VERIFY would be too tight.
        QTRY_VERIFY_WITH_TIMEOUT(started(url), 10000);
        QVERIFY(ends_.isEmpty());
        runs_[url]->end_with({busy, failed});
        // Two runs have failed, but the download reports a single end.
        QTRY_COMPARE(ends_.size(), 1);
        QCOMPARE(status(*d, url), QString("Failed"));
        // Polled on its own, as the address may be freed a moment after the end is reported.
        QTRY_COMPARE(d->count(), 0);
        QVERIFY(!ends_[0].succeeded && !ends_[0].stopped);
    }

    void failures_are_reported_with_their_reasons()
    {
        // Set before the download is asked for, since the factory reads it when it makes the run.
        tempers_.insert("http://broken", ScriptedRun::Temper::broken);
        const auto d = downloads();
        d->set_limit(3);
        d->download({"http://broken", "http://silent", "http://refused"}, options());
        QTRY_VERIFY(started("http://silent") && started("http://refused"));
        // No lines and no errors: the run ends without any result, which must count as a failure.
        runs_["http://silent"]->end_with({});
        const QString refused = "Is Proxy work fine? It seems refused Connection";
        runs_["http://refused"]->end_with({"ERROR: Connection refused", failed}, {refused});
        QTRY_COMPARE(ends_.size(), 3);
        QTRY_COMPARE(d->count(), 0);

        // Three runs on threads of their own end in no fixed order, so the errors are looked up by
        // address.
        QHash<QString, QStringList> errors;
        for (const Downloads::RunEnd &end : std::as_const(ends_)) {
            QVERIFY(!end.succeeded && !end.stopped);
            errors.insert(end.url, end.errors);
        }
        QCOMPARE(errors["http://broken"], QStringList{"cannot start the worker: scripted"});
        QCOMPARE(errors["http://silent"], QStringList());
        QCOMPARE(errors["http://refused"], QStringList{refused});
        // Without a word from the engine the run failed all the same.
        QCOMPARE(status(*d, "http://broken"), QString("Failed"));
        QCOMPARE(status(*d, "http://silent"), QString("Failed"));
        QCOMPARE(status(*d, "http://refused"), QString("Failed"));
        const tessel::TaskRecord &record = d->records().at(d->records().row_of("http://refused"));
        // The log keeps the reason without the "ERROR: " in front of it.
        QCOMPARE(record.log.failure(), QString("Connection refused"));
        // Its row stops running last, after the address is free.
        QTRY_VERIFY(!running(*d, "http://refused"));
        QVERIFY(d->shutdown());
    }

    void rows_are_removed_unless_running_and_kept_across_starts()
    {
        {
            // The inner block destroys these downloads before the same history file is opened
            // again below.
            const auto d = downloads();
            d->set_limit(1);
            // With a limit of 1 the addresses run one after the other, so the last is still queued
            // when the third runs.
            d->download({"http://done", "http://gone", "http://running", "http://waiting"},
                        options());
            QTRY_VERIFY(started("http://done"));
            runs_["http://done"]->end_with({succeeded});
            QTRY_VERIFY(started("http://gone"));
            runs_["http://gone"]->end_with({failed});
            // A running row cannot be removed, so both finished rows must have come to rest first.
            QTRY_VERIFY(started("http://running") && !running(*d, "http://gone") &&
                        !running(*d, "http://done"));
            // Waiting counts as running.
            QVERIFY(!d->remove("http://waiting"));
            QVERIFY(d->remove("http://gone"));
            // Takes out the succeeded row; the running and the waiting one stay and reach the
            // history.
            d->remove_finished();
            QCOMPARE(d->records().row_of("http://done"), -1);
            QVERIFY(d->shutdown());
        }
        const auto again = downloads();
        // The rows come in after construction, so they cannot be read until this holds.
        QTRY_VERIFY(again->history_restored());
        QCOMPARE(status(*again, "http://gone"), QString("(no row)"));
        QCOMPARE(status(*again, "http://done"), QString("(no row)"));
        // What ran or waited at the end reads "Stopped", in its folder.
        QCOMPARE(status(*again, "http://waiting"), QString("Stopped"));
        QCOMPARE(again->records().at(again->records().row_of("http://waiting")).folder,
                 QString("/v"));
    }

    void the_history_comes_after_the_start_and_is_never_saved_without_its_rows()
    {
        const QString path = home_.filePath("history.json");
        QList<tessel::HistoryRow> kept;
        // The size text and the number agree: 1 << 20 is 1048576 bytes, or 1.00MiB.
        for (int i = 0; i < 2000; ++i)
            kept.append(
                {QString("http://kept/%1").arg(i),
                 "/v",
                 {tessel::TaskState::succeeded, "", "1.00MiB", tessel::ByteCount{1 << 20}}});
        QVERIFY(tessel::save_history(path, kept));
        {
            // A press before the history is in: its row stays, the history's rows join it,
            // and what is saved holds both.
            const auto d = downloads();
            QVERIFY(!d->history_restored());
            d->download({"http://new"}, options());
            QTRY_VERIFY(started("http://new"));
            runs_["http://new"]->end_with({succeeded});
            // The history and the end of the new run may come in either order, so both are awaited
            // together.
            QTRY_VERIFY(d->history_restored() && status(*d, "http://new") == "Succeed");
            // The 2000 kept rows and the new one.
            QCOMPARE(d->records().size(), 2001);
            QCOMPARE(status(*d, "http://kept/1999"), QString("Succeed"));
            QVERIFY(d->shutdown());
        }
        // Read from the file after the downloads are gone, so this checks what was written and not
        // what was in memory.
        const auto saved = tessel::load_history(path);
        QVERIFY(saved);
        QCOMPARE(saved->size(), 2001);

        // Closed before the history is read: nothing changed, so the file stays as it was.
        // (Dated an hour back, a write would show whatever the clock's grain.)
        const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
        {
            // The block closes the file before the downloads open it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) &&
                    file.setFileTime(written, QFileDevice::FileModificationTime));
        }
        {
            const auto d = downloads();
            QVERIFY(d->shutdown());
            // After shutdown() the history counts as restored, even when the program closes right
            // after its start.
            QVERIFY(d->history_restored());
        }
        QCOMPARE(QFileInfo(path).lastModified(), written);
    }

    void a_damaged_history_is_told_once_read()
    {
        const QString path = home_.filePath("history.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An opened array without its end, so the file cannot be parsed.
        file.write("[");
        file.close();
        QStringList problems;
        // Built here and not through downloads(), which passes no callback for problems. It is
        // declared after the list that the callback fills, so it is destroyed first.
        Downloads d(&gui_, path,
                    {[](const Downloads::RunEnd &) {}, [] {},
                     [&](const QString &problem) { problems << problem; }});
        QTRY_COMPARE(problems.size(), 1);
        // The message names the path with ".damaged" added to it.
        QVERIFY2(problems[0].contains(path + ".damaged"), qPrintable(problems[0]));
        QCOMPARE(d.records().size(), 0);
    }

    void shutdown_forces_a_stubborn_run_and_says_when_one_never_ends()
    {
        tempers_.insert("http://stubborn", ScriptedRun::Temper::stubborn);
        tempers_.insert("http://deaf", ScriptedRun::Temper::deaf);
        {
            const auto d = downloads();
            d->set_limit(2);
            d->download({"http://stubborn"}, options());
            QTRY_VERIFY(started("http://stubborn"));
            // A plain stop leaves this run blocked, so a true result means that shutdown() went on
            // to force it.
            QVERIFY(d->shutdown());
            QVERIFY(runs_["http://stubborn"]->stopped());
        }
        const auto d = downloads();
        d->set_limit(2);
        d->download({"http://deaf"}, options());
        QTRY_VERIFY(started("http://deaf"));
        // Neither a stop nor force releases this run, so shutdown() must give up waiting and say
        // so.
        QVERIFY(!d->shutdown());
        // Its thread still uses the downloads: they wait for it when they go.
        runs_["http://deaf"]->end_with({});
    }
};

QTEST_GUILESS_MAIN(TestDownloadRuns)
#include "tst_download_runs.moc"
