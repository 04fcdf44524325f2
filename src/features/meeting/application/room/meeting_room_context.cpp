/*
 * Carries what the parts of one meeting page share: access to the container and repository, the
 * page's hooks, the elapsed time and a numbered log. The duration ticker starts with the object
 * and runs until pageEnded(), which also turns later notices into no-ops. Timers made here are
 * owned by whoever asked for them, while their callbacks are tied to this object.
 */
#include "features/meeting/application/room/meeting_room_context.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "features/auth/application/auth_profile.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

constexpr std::chrono::milliseconds kDurationTick{1000};

} // namespace

QString meetingFlowFlag(bool value)
{
    return value ? u"true"_s : u"false"_s;
}

MeetingRoomContext::MeetingRoomContext(state::ProviderContainer &container, MeetingInCallRouteArgs args,
                                       MeetingRoomHooks hooks)
    : m_container(container)
    , m_args(std::move(args))
    , m_hooks(std::move(hooks))
{
    // Repeats once a second and asks for a repaint each time, so the shown duration moves without
    // any other change.
    _durationTicker = makeTimer(kDurationTick, false, [this] {
        if (!m_pageShown)
            return;
        ++_elapsedSeconds;
        requestRebuild();
    });
}

MeetingRoomContext::~MeetingRoomContext() = default;

void MeetingRoomContext::pageEnded()
{
    m_pageShown = false;
    _durationTicker.reset();
}

MeetingRepository MeetingRoomContext::repository() const
{
    return m_container.read(meetingRepositoryProvider);
}

qint64 MeetingRoomContext::me() const
{
    const auto profile = m_container.read(auth::authProfileProvider);
    // Two checks: the pointer is null while no profile value is there, and the value itself may be
    // empty when nobody is signed in. Both give 0.
    if (const auto *user = profile.valueOrNull(); user && *user)
        return (*user)->id;
    return 0;
}

void MeetingRoomContext::notice(const QString &text) const
{
    // The hook may be unset, and calling an empty std::function would throw.
    if (m_pageShown && m_hooks.showNotice)
        m_hooks.showNotice(text);
}

void MeetingRoomContext::logFlow(const QString &event, std::initializer_list<std::pair<QString, QString>> extra)
{
    ++_flowSeq;
    QString line = u"flow#"_s + QString::number(_flowSeq) + u' ' + event;
    for (const auto &[key, value] : extra)
        line += u' ' + key + u'=' + value;
    log::writeRaw(u"meeting_in_call", line);
}

std::unique_ptr<async::Timer> MeetingRoomContext::makeTimer(std::chrono::milliseconds interval, bool singleShot,
                                                            std::function<void()> onTimeout)
{
    std::unique_ptr<async::Timer> timer = async::timeSource().createTimer();
    timer->setSingleShot(singleShot);
    // With this object as the receiver, the connection ends when it is destroyed. Dropping the
    // returned pointer destroys the timer and so stops it.
    QObject::connect(timer.get(), &async::Timer::timeout, this, std::move(onTimeout));
    timer->start(interval);
    return timer;
}

} // namespace velmora::meeting
