#pragma once

#include "core/async/single_shot_timer.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/sfu_traffic.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velmora::webrtc {

// Whether the SFU is there, judged by one peer connection's own transport: the truth behind "connected". A connection
// may report itself connected and carry nothing (an SFU that stopped answering with every socket left open), or never
// connect at all; neither says so by a state report. Another member's media that stop say nothing of our connection:
// that member's silence is for the SFU to report.
//
// - From the first remote description on, while the transport is connected, the statistics are read every 500 ms:
//   the SFU answers when any of its counters grew (sfu_traffic.h: the packets of each incoming stream, the answers to
//   ICE consent checks, the bytes of a candidate pair, RTCP reports about what we send). A stream made anew or gone
//   starts a new base, never a silence.
// - No answer for kSilenceLimit on a connected transport is a loss ("sfu_silent"): a hung SFU leaves the transport
//   reported connected for seconds. A transport reported down is the connectivity recovery's.
// - A remote description applied to a connection that is not connected starts kConnectLimit; not connected by then is
//   a loss ("ice_not_connected").
// - After a loss, the SFU answering again on a connected transport is told as flowing; where the last remote
//   description announces a track the SFU sends, only media count then: an SFU whose ICE agent answers the consent
//   checks after a hang may carry nothing (its DTLS association with this connection gone), and a reconnect that
//   brings no media back is no recovery. A loss the session found itself (an offer no one answered: lostElsewhere())
//   is not ended by the transport: the negotiation waits for a new remote description first.
// - Each loss is told once, until the SFU answers again or a new remote description is applied.
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its looks keep it alive.
class SfuMediaFlowWatch : public std::enable_shared_from_this<SfuMediaFlowWatch>
{
public:
    // The SFU answers the ICE consent checks every 2.5 s whatever media flow (its RTCP comes every 5 s or so): the
    // limit leaves a second over that at the looks' spacing, and finds a hung SFU within 4.5 s.
    static constexpr std::chrono::milliseconds kLookInterval{500};
    static constexpr std::chrono::milliseconds kSilenceLimit{4000};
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
    // The session told a loss of its own (an offer no one answered); it ends once a new description has been applied
    // and the SFU answers.
    void lostElsewhere();

    // The SDP text announces a track the SFU sends.
    static bool announcesRemoteMedia(const QString &sdp);

private:
    SfuMediaFlowWatch(QString area, Hooks hooks);
    bool connected() const;
    void update();
    void lookAfter(std::chrono::milliseconds wait);
    QCoro::Task<> look(quint64 generation);
    void answered();
    void reportLost(const QString &reason);

    QString m_area;
    Hooks m_hooks;
    PeerConnectionPtr m_pc;
    // A remote description has been applied to this connection; the last announces media.
    bool m_described = false;
    bool m_announced = false;
    // A loss was told and the SFU has not answered since: its answer is told as flowing.
    bool m_lost = false;
    // A loss was told since the SFU last answered or a description was applied: the next waits for either.
    bool m_lossTold = false;
    // The session's own loss: only a new description ends it.
    bool m_awaitingDescription = false;
    std::optional<SfuTrafficCounts> m_counts;
    qint64 m_lastAnswerMs = 0;
    quint64 m_generation = 0;
    async::SingleShotTimer m_lookTimer;
    async::SingleShotTimer m_connectLimit;
};

} // namespace velmora::webrtc
