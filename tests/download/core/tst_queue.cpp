/*
 * Replays short scripts of steps against a tessel::Queue and compares the order in which downloads
 * start with the expected one. The data function gives each script as strings, and the test turns
 * each string into queue calls. A download enters the order either at admission, when a place is
 * free, or later through next(), so both paths write to one list. The stub runs do no work and
 * serve to carry a URL.
 */
#include "queue.h"
#include "run.h"

#include <QTest>

namespace {

// A download that never runs: the queue only orders them.
class Waiting final : public tessel::Run
{
public:
    explicit Waiting(const QString &url)
        : Run(url, std::make_shared<const tessel::EngineOptions>(tessel::EngineOptions::object()))
    {
    }
    tessel::Outcome<QStringList> start(std::unique_ptr<tessel::WorkerProcess>) override
    {
        return QStringList();
    }
    void stop(bool) override {}
    bool stopped() const override { return false; }
    bool succeeded() const override { return false; }
    std::optional<tessel::TaskState> last_state() const override { return std::nullopt; }
};

} // namespace

// Which downloads run and which wait, step by step: "a" comes, "-" a run ends, "=2" sets the
// limit, "~b" takes b out of the waiting ones, "+" a playlist goes on in the place of its run.
class TestQueue : public QObject
{
    Q_OBJECT

private slots:
    void downloads_start_in_the_order_they_came_data()
    {
        QTest::addColumn<QStringList>("steps");
        // In the order they started, with each run's end ("-") among them.
        QTest::addColumn<QStringList>("started");
        // No step sets a limit here, so a new queue is expected to run one download at a time.
        QTest::newRow("one place")
            << QStringList{"a", "b", "c", "-", "-"} << QStringList{"a", "-", "b", "-", "c"};
        QTest::newRow("none starts before one that waits")
            << QStringList{"=2", "a", "b", "c", "d", "-", "-"}
            << QStringList{"a", "b", "-", "c", "-", "d"};
        QTest::newRow("a higher limit starts the waiting ones at once")
            << QStringList{"a", "b", "c", "=3"} << QStringList{"a", "b", "c"};
        // Three run when the limit falls to 1. The first two ends leave two, then one running,
        // which still fills the limit; the third leaves none, and d starts.
        QTest::newRow("a lower one ends none, and starts none until below it")
            << QStringList{"=3", "a", "b", "c", "d", "=1", "-", "-", "-"}
            << QStringList{"a", "b", "c", "-", "-", "-", "d"};
        QTest::newRow("one taken out waits no more")
            << QStringList{"a", "b", "c", "~b", "-", "-"} << QStringList{"a", "-", "c", "-"};
        QTest::newRow("a playlist that goes on keeps its place")
            << QStringList{"a", "b", "+", "-", "-"} << QStringList{"a", "-", "b", "-"};
        QTest::newRow("nothing to take out")
            << QStringList{"a", "~x", "b", "-"} << QStringList{"a", "-", "b"};
    }

    void downloads_start_in_the_order_they_came()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, started);
        tessel::Queue queue;
        QStringList order;
        // One step can free several places, as "=3" does for b and c, so the queue is asked until
        // it gives null.
        const auto start_next = [&] {
            while (const std::shared_ptr<tessel::Run> d = queue.next())
                order << d->url;
        };
        for (const QString &step : steps) {
            if (step == "-") {
                queue.release();
                order << step;
                start_next();
            } else if (step == "+") {
                // hold() takes a place for the playlist's next run and release() gives up the old
                // one, so the count comes out unchanged and the waiting b gets nothing yet.
                queue.hold();
                queue.release();
                start_next();
            } else if (step.startsWith('=')) {
                queue.set_limit(step.mid(1).toInt());
                start_next();
            } else if (step.startsWith('~')) {
                const std::shared_ptr<tessel::Run> taken = queue.take_waiting(step.mid(1));
                // x was never admitted, so null is expected for it; a row that takes out another
                // absent URL would need its own case here.
                QCOMPARE(taken ? taken->url : QString(), step == "~x" ? QString() : step.mid(1));
            } else if (const auto d = std::make_shared<Waiting>(step); queue.admit(d)) {
                // With no place free, admit() gives false, and the download is noted once next()
                // hands it out.
                order << step;
            }
        }
        QCOMPARE(order, started);
    }
};

QTEST_MAIN(TestQueue)
#include "tst_queue.moc"
