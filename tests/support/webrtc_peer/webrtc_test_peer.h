#pragma once

// A WebRTC peer for tests of the SFU, on GStreamer's webrtcbin, so that it shares nothing with the
// client's own WebRTC stack: it publishes a test picture (VP8, 320x240 at 15 frames per second) and a tone
// (Opus), and speaks the client's side of the SFU signalling: its offer when a socket opens, answers to the
// SFU's offers (queued while its own offer waits), trickled candidates and "bye". It counts the RTP packets
// it receives per stream id, which it reads from the SFU's SDP ("a=msid:" or "a=ssrc:<ssrc> msid:", and
// "a=ssrc:<ssrc> cname:" for the packets of an SSRC, also on a section that another member's track took).
// ICE uses 127.0.0.1 only.

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;
typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace velmora::testing {

class WebRtcTestPeer : public QObject
{
public:
    struct Options
    {
        bool sendAudio = true;
        bool sendVideo = true;
    };
    // Called on a streaming thread for every RTP packet that the publisher sends (ssrc, sequence number)
    // or that arrives (ssrc, sequence number); for latency measurements.
    std::function<void(quint32 ssrc, quint16 sequence)> onPacketSent;
    std::function<void(quint32 ssrc, quint16 sequence)> onPacketReceived;

    explicit WebRtcTestPeer(const QString &name, Options options);
    WebRtcTestPeer(const QString &name) : WebRtcTestPeer(name, Options()) {}
    ~WebRtcTestPeer() override;

    // Opens the signalling socket (the URL with its "token") and sends an offer once it is open.
    void connectTo(const QUrl &url);
    // A new socket to the same URL, with a new offer on it; the peer connection stays.
    void reattach();
    // Sends "bye" and closes the socket.
    void leave();
    // Sends a new offer on the open socket.
    void renegotiate();
    // From now on the frames that the socket brings are dropped unread, as a client drops what a socket it is
    // tearing down still delivers; reattach() opens a socket that is read again.
    void stopReading();
    // Sends `frame` on the open socket (dropped without one), as the client sends its own frames beside the
    // signalling ("shown_video").
    void send(const QJsonObject &frame);
    // Connects this peer straight to `answerer`, without an SFU: the frames go from one to the other
    // through the event loop, this one offers (a baseline for measurements).
    void pairWith(WebRtcTestPeer &answerer);

    bool socketOpen() const;
    int closeCode() const { return m_closeCode; }
    bool closed() const { return m_closed; }
    // Every frame received, in order, as text.
    const QStringList &frames() const { return m_frames; }
    QList<QJsonObject> framesOfType(const QString &type) const; // compared lower-cased
    int binaryFrames() const { return m_binaryFrames; } // received and ignored
    int answersApplied() const { return m_answersApplied; }
    int offersApplied() const { return m_offersApplied; }
    // The packets received so far on the media of `streamId` of the kind ("audio", "video").
    int packets(const QString &streamId, const QString &kind) const;
    // The stream ids whose media arrive, sorted.
    QStringList receivedStreams() const;
    // The SFU's last description, as received.
    QString lastRemoteSdp() const { return m_lastRemoteSdp; }
    QString connectionState() const;

private:
    struct Received
    {
        QString mid;
        QString kind;
        int packets = 0;
        QHash<quint32, int> packetsBySsrc;
    };
    // The stream that the SFU's SDP names for the packets of `ssrc` on section `mid`: by the SSRC, which
    // stays the publisher's, and else by the section, whose stream changes when another member takes it.
    QString streamOf(const QString &mid, quint32 ssrc) const;

    void openSocket();
    void handleFrame(const QString &text);
    void sendOffer();
    void applyRemote(int type, const QString &sdp);
    QString createAndSetLocal(bool offer);
    void takePad(GstPad *pad);
    void flushQueuedCandidates();

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    QUrl m_url;
    WebRtcTestPeer *m_pairedWith = nullptr;
    std::unique_ptr<QWebSocket> m_socket;
    QMetaObject::Connection m_reading; // of m_socket's frames
    QList<std::shared_ptr<QWebSocket>> m_oldSockets;
    QStringList m_frames;
    int m_binaryFrames = 0;
    bool m_closed = false;
    int m_closeCode = 0;
    bool m_ownOfferPending = false;
    bool m_haveRemote = false;
    QStringList m_queuedOffers;
    QList<QJsonObject> m_queuedCandidates;
    QStringList m_localMids;
    int m_answersApplied = 0;
    int m_offersApplied = 0;
    QString m_lastRemoteSdp;
    QHash<QString, QString> m_streamOfMid; // from the SFU's SDP
    QHash<quint32, QString> m_streamOfSsrc; // from the SFU's SDP
    mutable QMutex m_mutex; // guards m_received, written on streaming threads
    QList<std::shared_ptr<Received>> m_received;
};

} // namespace velmora::testing
