#include "event_loop_waits.h"

#include <QAbstractEventDispatcher>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <memory>

namespace velmora::testing {
namespace {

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
    }

    std::optional<std::int64_t> seenAt() const { return m_seenAt; }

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
    auto watch = std::make_unique<ConditionWatch>(std::move(done), timeout);
    auto finished = qCoro(watch.get(), &ConditionWatch::finished);
    co_await std::move(finished);
    co_return watch->seenAt();
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace velmora::testing

#include "event_loop_waits.moc"
