#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

// Whether media arrive on one peer connection to the SFU: the truth behind "connected". A connection may report itself
// connected and carry nothing (an SFU that stopped answering with every socket left open), or never connect at all;
// neither says so by a state report.
//
// - Announced: the last remote description has a section in which the SFU sends a track (a direction that sends and a
//   track's msid or ssrc). Without one, nothing is expected.
// - While the transport is connected and media are announced, the connection's inbound packets are counted every
//   second; no new packet for kSilenceLimit is lost ("no_media"), and packets arriving after a loss are told as flowing
//   again.
// - A remote description that announces media, applied to a connection that is not connected, starts kConnectLimit; not
//   connected by then is lost ("ice_not_connected"). Each loss is told once, until media flow again or a new remote
//   description is applied.
// - A loss ends when media flow again; where a later remote description announces none (every other member's camera
//   and microphone off), nothing can arrive and nothing is missing: it ends once that description finds the transport
//   connected. The same holds for a loss the session found itself (lostElsewhere()).
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its looks keep it alive.
class SfuMediaFlowWatch : public std::enable_shared_from_this<SfuMediaFlowWatch>
{
public:
    static constexpr std::chrono::milliseconds kLookInterval{1000};
    static constexpr std::chrono::milliseconds kSilenceLimit{3000};
    static constexpr std::chrono::milliseconds kConnectLimit{10000};

    struct Hooks
    {
        std::function<void(QString reason)> lost;
        std::function<void()> flowing;
    };

    static std::shared_ptr<SfuMediaFlowWatch> create(QString area, Hooks hooks);

    // A connection to watch from now on (none: nothing is watched); what was known of the last is forgotten.
    void watch(PeerConnectionPtr pc);
    // A remote description was applied.
    void described(const QString &sdp);
    // The connection's or its ICE transport's state changed.
    void transportChanged();
    void stop();
    // The session told a loss of its own (an offer no one answered); it ends as the watch's own do.
    void lostElsewhere();

    // The SDP text announces a track the SFU sends.
    static bool announcesRemoteMedia(const QString &sdp);

private:
    SfuMediaFlowWatch(QString area, Hooks hooks);
    bool connected() const;
    void update();
    void lookAfter(std::chrono::milliseconds wait);
    QCoro::Task<> look(quint64 generation);
    void reportLost(const QString &reason);
    void markLost();

    QString m_area;
    Hooks m_hooks;
    PeerConnectionPtr m_pc;
    bool m_announced = false;
    // A loss was told and media have not arrived since: their return is told.
    bool m_lost = false;
    // No remote description was applied since that loss.
    bool m_lostSinceDescription = false;
    // A loss was told since the last remote description: the next waits for a new one.
    bool m_lossToldSinceDescription = false;
    std::optional<double> m_packets;
    qint64 m_lastProgressMs = 0;
    quint64 m_generation = 0;
    async::SingleShotTimer m_lookTimer;
    async::SingleShotTimer m_connectLimit;
};

} // namespace velmora::webrtc
