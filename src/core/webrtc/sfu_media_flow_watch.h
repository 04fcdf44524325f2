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

// Whether the SFU is there, judged by one peer connection's own transport: what SfuRecovery reads to tell connected
// from lost. A connection may report itself connected and carry nothing (an SFU that stopped answering with every
// socket left open), or never connect at all; neither says so by a state report. Another member's media that stop say
// nothing of our connection: that member's silence is for the SFU to report. The connection's only reader of its
// statistics for this: one look every 500 ms.
//
// - From the first remote description on, while the transport is connected or its first connection is being set up,
//   the statistics are read every 500 ms: the SFU answers when any of its counters grew (sfu_traffic.h: the packets of each incoming stream, the answers to
//   ICE consent checks, the bytes of a candidate pair, RTCP reports about what we send). A stream made anew or gone
//   starts a new base, never a silence. Each look at which it answered on a connected transport is told (answered),
//   with whether media came. While the first connection is being set up a live SFU answers the ICE checks at once,
//   and a hung one answers none: its silence is told as on a connected transport, so a service that hangs while a
//   member joins is found as soon as one that hangs later.
// - While media are expected (the recovery is under way: expectMedia()), the transport is connected and the last remote
//   description announces a track the SFU sends, only media count: after a hang an SFU's ICE agent may answer the consent checks with nothing
//   behind it (its DTLS association with this connection gone), and a reconnect that brings no media back is no
//   recovery.
// - No answer for kSilenceLimit on a connected transport, or one being set up, is silence ("sfu_silent"),
//   kMediaSilenceLimit where only media count: a hung SFU leaves the transport reported connected for seconds. A
//   transport reported down after it connected is the connectivity recovery's.
// - A remote description applied to a connection that is not connected starts kConnectLimit; not connected by then is
//   silence too ("ice_not_connected").
// - Each silence is told once, until the SFU answers again or a new remote description is applied; so is one found
//   elsewhere (silenceToldElsewhere: an offer no one answered). A new remote description starts the wait for an
//   answer again, except while media are expected on a connected transport: the SFU's offers about the others'
//   tracks bring none of ours back.
//
// Qt thread only; the waits come from async::timeSource(). Made with create(): its looks keep it alive.
class SfuMediaFlowWatch : public std::enable_shared_from_this<SfuMediaFlowWatch>
{
public:
    // The SFU answers the ICE consent checks every 2.5 s whatever media flow (its RTCP comes every 5 s or so): the
    // limit leaves half a second over that at the looks' spacing, and finds a hung SFU within 4 s. While media are
    // expected and announced they come every 20 ms or so: a reconnect that brings none back is told sooner.
    static constexpr std::chrono::milliseconds kLookInterval{500};
    static constexpr std::chrono::milliseconds kSilenceLimit{3500};
    static constexpr std::chrono::milliseconds kMediaSilenceLimit{2500};
    static constexpr std::chrono::milliseconds kConnectLimit{10000};

    struct Hooks
    {
        std::function<void(QString reason)> silent;
        std::function<void(bool mediaArrived)> answered;
    };

    static std::shared_ptr<SfuMediaFlowWatch> create(QString area, Hooks hooks);

    // A connection to watch from now on (none: nothing is watched); what was known of the last is forgotten.
    void watch(PeerConnectionPtr pc);
    // A remote description was applied.
    void described(const QString &sdp);
    // The connection's or its ICE transport's state changed.
    void transportChanged();
    // While the recovery is under way, only media count where the SFU announces them.
    void expectMedia(bool expected);
    // A silence was told elsewhere (an offer no one answered): none is told until the SFU answers again or a new
    // remote description is applied.
    void silenceToldElsewhere() { m_silenceTold = true; }
    void stop();

    bool transportConnected() const;
    // The last remote description applied to the watched connection announces a track the SFU sends.
    bool mediaAnnounced() const { return m_announced; }
    // The SDP text announces a track the SFU sends.
    static bool announcesRemoteMedia(const QString &sdp);

private:
    SfuMediaFlowWatch(QString area, Hooks hooks);
    void update();
    void lookAfter(std::chrono::milliseconds wait);
    QCoro::Task<> look(quint64 generation);
    void reportSilence(const QString &reason);

    QString m_area;
    Hooks m_hooks;
    PeerConnectionPtr m_pc;
    // A remote description has been applied to this connection; the last announces media.
    bool m_described = false;
    bool m_announced = false;
    bool m_expectMedia = false;
    bool m_silenceTold = false;
    // The watched connection's transport has been connected.
    bool m_connectedOnce = false;
    std::optional<SfuTrafficCounts> m_counts;
    qint64 m_lastAnswerMs = 0;
    quint64 m_generation = 0;
    async::SingleShotTimer m_lookTimer;
    async::SingleShotTimer m_connectLimit;
};

} // namespace velmora::webrtc
