#include "event_loop_waits.h"

#include <QAbstractEventDispatcher>
#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <memory>
#include <set>

namespace velmora::testing {
namespace {

bool g_waitsEnded = false;

// Watches `done` until it holds or the time is up, then emits finished() once.
class ConditionWatch : public QObject
{
    Q_OBJECT
public:
    ConditionWatch(std::function<bool()> done, std::chrono::milliseconds timeout)
        : m_done(std::move(done))
    {
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { finish(std::nullopt); });
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (!m_finished && m_done())
                finish(monotonicNs());
        });
        m_timeout.start(timeout);
        watching().insert(this);
    }
    ~ConditionWatch() override { watching().erase(this); }

    std::optional<std::int64_t> seenAt() const { return m_seenAt; }

    // The watches under way.
    static std::set<ConditionWatch *> &watching()
    {
        static std::set<ConditionWatch *> all;
        return all;
    }

    // Ends the watch as if its time were up, unless it has finished.
    void end()
    {
        if (!m_finished)
            finish(std::nullopt);
    }

Q_SIGNALS:
    void finished();

private:
    void finish(std::optional<std::int64_t> seenAt)
    {
        m_finished = true;
        m_seenAt = seenAt;
        m_timeout.stop();
        // Resumes the waiter from the event loop, not from inside the dispatcher's signal.
        QMetaObject::invokeMethod(this, &ConditionWatch::finished, Qt::QueuedConnection);
    }

    std::function<bool()> m_done;
    QTimer m_timeout;
    bool m_finished = false;
    std::optional<std::int64_t> m_seenAt;
};

} // namespace

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QCoro::Task<std::optional<std::int64_t>> waitUntil(std::function<bool()> done, std::chrono::milliseconds timeout)
{
    if (done())
        co_return monotonicNs();
    if (g_waitsEnded)
        co_return std::nullopt;
    auto watch = std::make_unique<ConditionWatch>(std::move(done), timeout);
    auto finished = qCoro(watch.get(), &ConditionWatch::finished);
    co_await std::move(finished);
    co_return watch->seenAt();
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    auto waiting = waitUntil([] { return false; }, duration);
    co_await std::move(waiting);
}

void endAllWaits()
{
    g_waitsEnded = true;
    // An ended watch resumes its waiter on a later turn, so none leaves the set meanwhile.
    for (ConditionWatch *watch : ConditionWatch::watching())
        watch->end();
}

} // namespace velmora::testing

#include "event_loop_waits.moc"
