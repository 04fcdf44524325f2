#pragma once

// A member of an SFU room on the client's own WebRTC layer: one peer connection of a WebRtcPlugin (through
// core/webrtc only), publishing the plug-in's camera and microphone (the synthetic ones in tests) in the
// stream "591u<user id>", and speaking the client's side of the SFU signalling: its offer when a socket
// opens, answers to the SFU's offers, trickled candidates with "sdpMid" and "sdpMLineIndex", and "bye".
// Frames are handled one at a time in arrival order. An offer of the SFU that crosses this peer's own
// (glare) waits for the answer and is then applied and answered, as the client's engines do.

#include "core/webrtc/webrtc_plugin.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/stats_report.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace velmora::testing {

class SfuClientPeer : public QObject
{
public:
    SfuClientPeer(platform::WebRtcPlugin &plugin, qint64 userId);
    ~SfuClientPeer() override; // closes the socket and the peer connection

    // Captures the camera and microphone to publish, opens the signalling socket (the URL with its "token") and offers once
    // it is open.
    void connectTo(const QUrl &url);
    // A new socket to the same URL with a new offer on it; the peer connection stays.
    void reattach();
    // Sends "bye" and closes the socket.
    void leave();

    bool socketOpen() const;
    int answersApplied() const { return m_answersApplied; }
    int offersApplied() const { return m_offersApplied; }
    // A step of the signalling that failed (a description the layer refused), empty while none did.
    const QStringList &failures() const { return m_failures; }
    QString lastRemoteSdp() const { return m_lastRemoteSdp; }

    // The stream ids of the remote tracks that arrived, sorted, each once.
    QStringList receivedStreams() const;
    // Decoded video frames of the remote stream `streamId` so far.
    int videoFrames(const QString &streamId) const;
    // The inbound-rtp statistics of the remote audio of `streamId` (none while there is no such track).
    QCoro::Task<std::optional<webrtc::StatsEntry>> inboundAudio(QString streamId);

    // Whether a peer, gone or not, still handles a frame: what it awaits of the plug-in ends it on a later
    // turn. A test lets it end before its plug-in does, so that it is left neither to the next test nor to
    // the program's exit, where it would never resume.
    static bool anyWorkUnderWay();

private:
    struct Remote;

    void openSocket();
    void receive(const QString &text);
    QCoro::Task<void> work();
    QCoro::Task<void> handle(QJsonObject frame);
    QCoro::Task<void> sendOffer();
    QCoro::Task<void> applyOffer(QString sdp);
    void send(const QJsonObject &frame);

    platform::WebRtcPlugin &m_plugin;
    qint64 m_userId;
    webrtc::PeerConnectionPtr m_connection;
    webrtc::MediaStreamPtr m_local;
    QUrl m_url;
    std::unique_ptr<QWebSocket> m_socket;
    std::deque<QJsonObject> m_inbox; // frames and socket openings (type "open") still to handle
    bool m_working = false;
    bool m_offerOutstanding = false;
    QStringList m_crossedOffers; // the SFU's, received while our offer waited for its answer
    bool m_offerSent = false; // candidates wait for the first offer on each socket
    std::vector<webrtc::IceCandidate> m_unsentCandidates;
    bool m_remoteDescribed = false; // a remote description has been set
    std::vector<webrtc::IceCandidate> m_remoteCandidates; // held until a remote description
    int m_answersApplied = 0;
    int m_offersApplied = 0;
    QStringList m_failures;
    QString m_lastRemoteSdp;
    std::vector<std::shared_ptr<Remote>> m_remotes;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmora::testing
