#include "core/webrtc/sfu_media_flow_watch.h"

#include "core/async/fire_and_forget.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/webrtc/inbound_packets.h"

#include <QStringView>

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
    m_announced = false;
    m_lost = false;
    m_lostSinceDescription = false;
    m_lossToldSinceDescription = false;
    m_packets.reset();
    m_lookTimer.stop();
    m_connectLimit.stop();
}

void SfuMediaFlowWatch::lostElsewhere()
{
    if (m_pc)
        markLost();
}

void SfuMediaFlowWatch::markLost()
{
    m_lost = true;
    m_lostSinceDescription = true;
}

bool SfuMediaFlowWatch::connected() const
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
    m_announced = announcesRemoteMedia(sdp);
    // A new negotiation is a new chance: silence and the connect limit count from here.
    m_lossToldSinceDescription = false;
    m_lostSinceDescription = false;
    m_lastProgressMs = async::timeSource().monotonicMs();
    if (m_announced && !connected() && !m_connectLimit.isActive()) {
        const std::weak_ptr<SfuMediaFlowWatch> weak = weak_from_this();
        m_connectLimit.start(kConnectLimit, [weak] {
            if (const auto self = weak.lock(); self && self->m_pc && !self->connected())
                self->reportLost(QStringLiteral("ice_not_connected"));
        });
    }
    update();
}

void SfuMediaFlowWatch::transportChanged()
{
    if (connected())
        m_connectLimit.stop();
    update();
}

void SfuMediaFlowWatch::update()
{
    if (m_lost && !m_lostSinceDescription && m_pc && !m_announced && connected()) {
        m_lost = false;
        log::write(m_area, u"media_flows_again", {{"reason", "none_announced"}});
        if (m_hooks.flowing)
            m_hooks.flowing();
    }
    const bool watching = m_pc && m_announced && connected();
    if (!watching) {
        // Counting starts afresh when the transport is up again.
        ++m_generation;
        m_packets.reset();
        m_lookTimer.stop();
        return;
    }
    if (m_lookTimer.isActive())
        return;
    m_lastProgressMs = async::timeSource().monotonicMs();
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
    auto reading = inboundPacketsReceived(pc, m_area);
    const double packets = co_await reading;
    if (generation != m_generation || pc != m_pc)
        co_return;
    const qint64 nowMs = async::timeSource().monotonicMs();
    if (!m_packets || packets > *m_packets) {
        const bool grew = m_packets.has_value();
        m_packets = packets;
        if (grew) {
            m_lastProgressMs = nowMs;
            m_lossToldSinceDescription = false;
            if (std::exchange(m_lost, false)) {
                log::write(m_area, u"media_flows_again");
                if (m_hooks.flowing)
                    m_hooks.flowing();
            }
        }
    } else if (nowMs - m_lastProgressMs >= kSilenceLimit.count()) {
        reportLost(QStringLiteral("no_media"));
    }
    if (generation == m_generation)
        lookAfter(kLookInterval);
}

void SfuMediaFlowWatch::reportLost(const QString &reason)
{
    if (std::exchange(m_lossToldSinceDescription, true))
        return;
    markLost();
    log::write(m_area, u"media_lost", {{"reason", reason}});
    if (m_hooks.lost)
        m_hooks.lost(reason);
}

} // namespace velmora::webrtc
