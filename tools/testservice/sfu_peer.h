#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GstCaps GstCaps;

namespace velmora::testservice {

// A step of webrtcbin that failed (a description it refused, a state it was not in).
class SfuMediaError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SfuTrackFanout;
struct SfuAnnouncedTrack;

// A track that a member's connection started to receive: every packet goes to the subscribers that
// `fanout` holds. `caps` (owned by the track) describe the packets: media, encoding, clock rate, payload type
// and SSRC.
struct SfuReceivedTrack
{
    std::shared_ptr<SfuTrackFanout> fanout;
    GstCaps *caps = nullptr;
    QString kind; // "audio" or "video"
    quint32 ssrc = 0;
};

// One member's peer connection on the SFU side: a webrtcbin in a pipeline of its own with one bundled
// transport, its ICE agent on 127.0.0.1 only and no STUN server. Each member has its own pipeline so that
// one member's coming and going never touches another's state or clock: packets cross from the
// publisher's pipeline to each subscriber's through an appsrc, as they are (no decoding). Descriptions are applied and created
// synchronously on the caller's (the service's) thread; what webrtcbin reports from its own threads (local
// candidates, received tracks) reaches the callbacks on that thread through the event loop.
class SfuPeer : public QObject
{
public:
    std::function<void(int mlineIndex, const QString &candidate)> onLocalCandidate;
    std::function<void(const SfuReceivedTrack &track)> onTrack;

    explicit SfuPeer(const QString &name);
    ~SfuPeer() override; // stops the connection and takes its elements out of the pipeline

    // Stops the connection: no packet of its tracks goes out any more, and no callback runs after this
    // returns.
    void stop();

    // Applies a remote offer and returns the local answer's SDP, which is set.
    QString answer(const QString &offerSdp);
    // Creates a local offer without setting it: the connection stays stable until applyNegotiation(), so a
    // remote offer can be answered meanwhile (webrtcbin refuses every rollback).
    QString offer();
    // How many offers offer() has made: the number of the last one.
    int offersMade() const { return m_offersMade; }
    // The RTP and RTCP packets received from the member so far (any thread counts them): while they grow, her
    // connection is alive.
    quint64 packetsReceived() const { return m_packetsReceived->load(); }
    // Sets a local offer from offer() (number `offerNumber`) and the remote answer to it, one after the other.
    void applyNegotiation(const QString &offerSdp, const QString &answerSdp, int offerNumber);
    void addRemoteCandidate(int mlineIndex, const QString &candidate);
    // A track that the member's offer announced, known now, before its first packet: its stream, once it
    // arrives, feeds the track's subscribers, and onTrack is not called for it. The caps are the caller's
    // to unref; no fanout when the SSRC is known already.
    SfuReceivedTrack announceTrack(const SfuAnnouncedTrack &track);

    // A send-only media section for `track`'s packets; returns webrtcbin's sink pad. A section whose track
    // was removed, of the same kind and codec, is taken again once an offer made after the removal has been
    // negotiated (the member has seen it name no stream): its mid and direction stay and its packets are
    // the new track's. Otherwise a new section is added. The packets start to flow with startSenders(), once
    // the section is negotiated: webrtcbin holds back (blocks) whatever reaches a new section before, and a
    // blocked sender could not be stopped.
    GstPad *addSender(const SfuReceivedTrack &track);
    void startSenders();
    // The media section's id once negotiated, "" before.
    QString midOf(GstPad *senderPad) const;
    // Stops the section's media; its packets no longer come. The section stays sending (webrtcbin 1.22
    // refuses a negotiated section's change from inactive back to sending) and waits for a track to take it
    // again; the SFU's descriptions name no stream for it meanwhile.
    void removeSender(GstPad *senderPad);

private:
    struct ForwardedTrack;
    struct Sender
    {
        GstPad *sinkPad = nullptr; // webrtcbin's
        std::shared_ptr<SfuTrackFanout> fanout; // none while the section waits for a track
        // The same for the key frame requests that the subscriber sends back, from a streaming thread.
        std::shared_ptr<ForwardedTrack> forwarded;
        GstElement *source = nullptr; // the appsrc
        GstCaps *offered = nullptr; // the codec the section is offered with
        bool video = false;
        bool started = false;
        // Removed after offer number `removedAfter`; once a later one is negotiated, a track of the same kind
        // and codec may take the section.
        int removedAfter = 0;
        bool reusable = false;
    };

    // Takes a reusable section for `track`; none when no section fits.
    GstPad *reuseSender(const SfuReceivedTrack &track, GstCaps *offered);
    // Releases what the sender holds; its section stays in webrtcbin.
    static void release(Sender &sender);

    void setDescription(bool local, int type, const QString &sdp);
    void takeTrack(GstPad *pad);
    // A received stream once its caps are known (`caps` is taken over); streaming thread.
    void takeStream(GstPad *pad, GstCaps *caps);

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    QList<int> m_unjoinedThreads; // webrtcbin's, which end once it is freed
    QList<Sender> m_senders;
    int m_offersMade = 0;
    // Shared with the streaming threads' probes and signal handlers, which may outlive this.
    std::shared_ptr<std::atomic<quint64>> m_packetsReceived = std::make_shared<std::atomic<quint64>>(0);
    QList<std::shared_ptr<SfuTrackFanout>> m_fanouts; // of the tracks received
    QMutex m_streamsMutex;
    QHash<quint32, std::shared_ptr<SfuTrackFanout>> m_fanoutsBySsrc; // of the streams received, by SSRC
};

} // namespace velmora::testservice
