#include "core/webrtc/sfu_media_flow_watch.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"

namespace velmora::webrtc {

std::shared_ptr<SfuMediaFlowWatch> SfuMediaFlowWatch::create(QString area, Hooks hooks)
{
    return std::shared_ptr<SfuMediaFlowWatch>(new SfuMediaFlowWatch(std::move(area), std::move(hooks)));
}

SfuMediaFlowWatch::SfuMediaFlowWatch(QString area, Hooks hooks)
    : m_area(std::move(area))
    , m_hooks(std::move(hooks))
{ }

bool SfuMediaFlowWatch::announcesRemoteMedia(const QString &sdp)
{
    // Section by section: the session part before the first "m=" says nothing of tracks.
    const QStringList sections = sdp.split(QStringLiteral("\nm="));
    for (qsizetype i = 1; i < sections.size(); ++i) {
        const QString &section = sections[i];
        const bool sends = !section.contains(u"a=recvonly") && !section.contains(u"a=inactive");
        const bool track = section.contains(u"a=msid:") || section.contains(u"a=ssrc:");
        if (sends && track && !section.startsWith(u"application"))
            return true;
    }
    return false;
}

void SfuMediaFlowWatch::watch(PeerConnectionPtr pc)
{
    stop();
    m_pc = std::move(pc);
}

void SfuMediaFlowWatch::stop()
{
    ++m_generation;
    m_pc.reset();
    m_described = false;
    m_announced = false;
    m_silenceTold = false;
    m_connectedOnce = false;
    m_counts.reset();
    m_lookTimer.stop();
    m_connectLimit.stop();
}

void SfuMediaFlowWatch::expectMedia(bool expected)
{
    if (std::exchange(m_expectMedia, expected) == expected)
        return;
    // What counts changed: the silence counts from now.
    m_lastAnswerMs = async::timeSource().monotonicMs();
}

bool SfuMediaFlowWatch::transportConnected() const
{
    if (!m_pc)
        return false;
    const IceConnectionState ice = m_pc->iceConnectionState();
    return m_pc->connectionState() == PeerConnectionState::connected || ice == IceConnectionState::connected
        || ice == IceConnectionState::completed;
}

void SfuMediaFlowWatch::described(const QString &sdp)
{
    if (!m_pc)
        return;
    m_described = true;
    m_announced = announcesRemoteMedia(sdp);
    // A new negotiation is a new chance: silence and the connect limit count from here. Not while a recovery waits for
    // media on a connected transport: the SFU renegotiating the others' tracks brings none of ours back, and starting the
    // wait again at each of its offers would keep a transport that carries nothing for as long as the others change.
    m_silenceTold = false;
    if (!m_expectMedia || !transportConnected())
        m_lastAnswerMs = async::timeSource().monotonicMs();
    if (!transportConnected() && !m_connectLimit.isActive()) {
        const std::weak_ptr<SfuMediaFlowWatch> weak = weak_from_this();
        m_connectLimit.start(kConnectLimit, [weak] {
            if (const auto self = weak.lock(); self && self->m_pc && !self->transportConnected())
                self->reportSilence(QStringLiteral("ice_not_connected"));
        });
    }
    update();
}

void SfuMediaFlowWatch::transportChanged()
{
    if (transportConnected())
        m_connectLimit.stop();
    update();
}

void SfuMediaFlowWatch::update()
{
    if (transportConnected())
        m_connectedOnce = true;
    if (!m_pc || !m_described || (m_connectedOnce && !transportConnected())) {
        // A transport that says it is down is the connectivity recovery's; counting starts afresh when it is up.
        ++m_generation;
        m_counts.reset();
        m_lookTimer.stop();
        return;
    }
    if (m_lookTimer.isActive())
        return;
    m_lastAnswerMs = async::timeSource().monotonicMs();
    lookAfter(kLookInterval);
}

void SfuMediaFlowWatch::lookAfter(std::chrono::milliseconds wait)
{
    const quint64 generation = m_generation;
    const std::weak_ptr<SfuMediaFlowWatch> weak = weak_from_this();
    m_lookTimer.start(wait, [weak, generation] {
        if (const auto self = weak.lock(); self && generation == self->m_generation)
            async::fireAndForget(self->look(generation), "sfu_media_flow");
    });
}

QCoro::Task<> SfuMediaFlowWatch::look(quint64 generation)
{
    auto keep = shared_from_this();
    const PeerConnectionPtr pc = m_pc;
    auto reading = readSfuTraffic(pc, m_area);
    const SfuTrafficCounts counts = co_await reading;
    if (generation != m_generation || pc != m_pc)
        co_return;
    const SfuTrafficProgress progress = m_counts ? sfuTrafficProgress(*m_counts, counts) : SfuTrafficProgress{};
    m_counts = counts;
    // Being set up, the transport carries no media yet: the ICE checks' answers count.
    const bool connected = transportConnected();
    const bool mediaOnly = m_expectMedia && m_announced && connected;
    const bool answers = mediaOnly ? progress.media : progress.answers;
    const std::chrono::milliseconds limit = mediaOnly ? kMediaSilenceLimit : kSilenceLimit;
    if (answers) {
        m_lastAnswerMs = async::timeSource().monotonicMs();
        m_silenceTold = false;
        if (connected && m_hooks.answered)
            m_hooks.answered(progress.media);
    } else if (async::timeSource().monotonicMs() - m_lastAnswerMs >= limit.count()) {
        reportSilence(QStringLiteral("sfu_silent"));
    }
    if (generation == m_generation)
        lookAfter(kLookInterval);
}

void SfuMediaFlowWatch::reportSilence(const QString &reason)
{
    if (std::exchange(m_silenceTold, true))
        return;
    log::write(m_area, u"media_lost", {{"reason", reason}});
    if (m_hooks.silent)
        m_hooks.silent(reason);
}

} // namespace velmora::webrtc
