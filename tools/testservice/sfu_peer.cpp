// GStreamer's headers come before Qt's: GLib uses "signals" as a name.
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "sfu_peer.h"

#include "media_threads.h"
#include "sfu_pipeline.h"
#include "sfu_sdp.h"
#include "sfu_track_fanout.h"

#include <QMutexLocker>
#include <QPointer>

namespace velmora::testservice {

namespace {

// The RTCP bandwidth of a member's RTP session, for senders and receivers each, in bits per second. A
// forwarding sender whose subscriber has left stays an active source of the session (webrtcbin keeps its
// section, and nothing takes its SSRC out of the bundle's session), and the report interval grows with the
// sources: the key frame requests that a new subscriber's start sends the publisher go out with the next
// report once an early one has gone. At the default (5 % of the session's bandwidth) a host's requests
// waited 2 to 4 s after a dozen rejoins into her meeting; at this rate the 20th rejoin's first frame comes
// as fast as the first.
constexpr int kRtcpBandwidthBitsPerSecond = 128'000;

// Waits for a webrtcbin promise and returns its reply (owned by the promise); throws on an error reply.
const GstStructure *waitForReply(GstPromise *promise, const char *what)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        throw SfuMediaError(std::string(what) + ": no reply");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        const std::string message = std::string(what) + ": " + (error ? error->message : "failed");
        g_clear_error(&error);
        throw SfuMediaError(message);
    }
    return reply;
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    return sdp;
}

GstWebRTCRTPTransceiver *transceiverOf(GstPad *sinkPad)
{
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(sinkPad, "transceiver", &transceiver, nullptr);
    return transceiver;
}

// The caps a forwarded track is offered with: the publisher's codec and payload type, and picture loss
// reports for video, which the SFU passes on to the publisher.
GstCaps *offeredCaps(const SfuReceivedTrack &track)
{
    const GstStructure *received = gst_caps_get_structure(track.caps, 0);
    GstStructure *offered = gst_structure_new_empty("application/x-rtp");
    for (const char *field : {"media", "encoding-name", "clock-rate", "payload", "encoding-params"}) {
        if (const GValue *value = gst_structure_get_value(received, field))
            gst_structure_set_value(offered, field, value);
    }
    if (track.kind == u"video") {
        gst_structure_set(offered, "rtcp-fb-nack-pli", G_TYPE_BOOLEAN, TRUE, "rtcp-fb-ccm-fir", G_TYPE_BOOLEAN, TRUE,
                          nullptr);
    }
    GstCaps *caps = gst_caps_new_empty();
    gst_caps_append_structure(caps, offered);
    return caps;
}

// The caps a forwarded track's packets are sent with: the received ones without the publisher's
// "ssrc-<n>-cname" and "ssrc-<n>-msid" (from its own SDP). webrtcbin would write them into the
// subscriber's SDP as format parameters, which contradict the SFU's "a=ssrc:" lines for that SSRC: the
// next description that carries both fails on either side (its caps for the payload type come out empty).
GstCaps *sentCaps(const SfuReceivedTrack &track)
{
    GstCaps *caps = gst_caps_copy(track.caps);
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        gst_structure_filter_and_map_in_place(
            gst_caps_get_structure(caps, i),
            [](GQuark field, GValue *, gpointer) -> gboolean {
                return !g_str_has_prefix(g_quark_to_string(field), "ssrc-");
            },
            nullptr);
    }
    return caps;
}

} // namespace

struct SfuPeer::ForwardedTrack
{
    QMutex mutex;
    std::shared_ptr<SfuTrackFanout> fanout;

    void set(std::shared_ptr<SfuTrackFanout> to)
    {
        QMutexLocker lock(&mutex);
        fanout = std::move(to);
    }
    void requestKeyFrame()
    {
        std::shared_ptr<SfuTrackFanout> publisher;
        {
            QMutexLocker lock(&mutex);
            publisher = fanout;
        }
        if (publisher)
            publisher->requestKeyFrame();
    }
};

SfuPeer::SfuPeer(const QString &name)
{
    m_pipeline = newSfuPipeline(name);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc)
        throw SfuMediaError("webrtcbin is not installed (gstreamer1.0-plugins-bad, gstreamer1.0-nice)");
    gst_object_ref_sink(m_webrtc);
    // One transport for every media section; no jitter buffer delay: packets are forwarded as they come.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 0, nullptr);
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // libnice leaves loopback out unless it is named; this service lives on 127.0.0.1 only.
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        g_object_set(ice, "ice-tcp", FALSE, nullptr);
        gst_object_unref(ice);
    }

    QPointer<SfuPeer> self(this);
    struct Handlers
    {
        static void candidate(GstElement *, guint mline, gchar *candidate, gpointer data)
        {
            auto *peer = static_cast<SfuPeer *>(data);
            const QString text = QString::fromUtf8(candidate);
            QMetaObject::invokeMethod(
                peer,
                [peer, mline, text] {
                    if (peer->onLocalCandidate)
                        peer->onLocalCandidate(int(mline), text);
                },
                Qt::QueuedConnection);
        }
        static void padAdded(GstElement *, GstPad *pad, gpointer data)
        {
            if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
                static_cast<SfuPeer *>(data)->takeTrack(pad);
        }
    };
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(Handlers::candidate), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(Handlers::padAdded), this);
    if (GstElement *rtpbin = gst_bin_get_by_name(GST_BIN(m_webrtc), "rtpbin")) {
        // The session exists once its first source does.
        // Every RTCP packet from the member (her reports about what she sends and receives) makes a source
        // active: together with her RTP, the sign that her connection is alive.
        g_signal_connect_data(
            rtpbin, "on-ssrc-active",
            G_CALLBACK(+[](GstElement *, guint, guint, gpointer counter) {
                ++**static_cast<std::shared_ptr<std::atomic<quint64>> *>(counter);
            }),
            new std::shared_ptr<std::atomic<quint64>>(m_packetsReceived),
            [](gpointer counter, GClosure *) { delete static_cast<std::shared_ptr<std::atomic<quint64>> *>(counter); },
            GConnectFlags(0));
        g_signal_connect(rtpbin, "on-new-ssrc", G_CALLBACK(+[](GstElement *bin, guint session, guint, gpointer) {
                             GObject *internal = nullptr;
                             g_signal_emit_by_name(bin, "get-internal-session", session, &internal);
                             if (!internal)
                                 return;
                             g_object_set(internal, "rtcp-rr-bandwidth", kRtcpBandwidthBitsPerSecond, "rtcp-rs-bandwidth",
                                          kRtcpBandwidthBitsPerSecond, nullptr);
                             g_object_unref(internal);
                         }),
                         nullptr);
        gst_object_unref(rtpbin);
    }
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void SfuPeer::stop()
{
    // Ends webrtcbin's threads and the streaming ones: no callback and no packet comes after this. Those
    // that webrtcbin does not join are waited for once it is freed.
    m_unjoinedThreads += webrtcbinThreads(m_webrtc);
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
}

SfuPeer::~SfuPeer()
{
    stop();
    for (Sender &sender : m_senders) {
        if (sender.fanout)
            sender.fanout->remove(sender.source);
        release(sender);
    }
    m_senders.clear();
    for (const auto &fanout : std::as_const(m_fanouts))
        fanout->detach();
    for (const auto &fanout : std::as_const(m_fanoutsBySsrc))
        fanout->detach();
    gst_object_unref(m_webrtc);
    gst_object_unref(m_pipeline);
    waitUntilEnded(m_unjoinedThreads);
}

void SfuPeer::takeTrack(GstPad *pad)
{
    // On a streaming thread: the pad must be linked before it pushes; its packets end in a fakesink.
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);

    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (caps && !gst_caps_is_empty(caps) && gst_caps_is_fixed(caps)) {
        takeStream(pad, caps);
        return;
    }
    if (caps)
        gst_caps_unref(caps);
    // A pad that webrtcbin adds again after a renegotiation (an ICE restart) may have no caps yet: the
    // stream is known from its caps event, which comes before its first packet.
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
                return GST_PAD_PROBE_OK;
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            if (!caps || gst_caps_is_empty(caps))
                return GST_PAD_PROBE_OK;
            static_cast<SfuPeer *>(data)->takeStream(pad, gst_caps_ref(caps));
            return GST_PAD_PROBE_REMOVE;
        },
        this, nullptr);
}

void SfuPeer::takeStream(GstPad *pad, GstCaps *caps)
{
    const GstStructure *structure = gst_caps_get_structure(caps, 0);
    guint ssrc = 0;
    gst_structure_get_uint(structure, "ssrc", &ssrc);
    std::shared_ptr<SfuTrackFanout> fanout;
    bool known = false;
    {
        QMutexLocker lock(&m_streamsMutex);
        auto &existing = m_fanoutsBySsrc[ssrc];
        known = existing != nullptr;
        if (!existing)
            existing = std::make_shared<SfuTrackFanout>(pad);
        fanout = existing;
    }
    // Its packets go to the stream's subscribers; the same stream on a new pad keeps them.
    if (known)
        fanout->attach(pad);
    struct Probe
    {
        std::shared_ptr<SfuTrackFanout> fanout;
        std::shared_ptr<std::atomic<quint64>> received;
    };
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            const auto *probe = static_cast<Probe *>(data);
            ++*probe->received;
            probe->fanout->push(GST_PAD_PROBE_INFO_BUFFER(info));
            return GST_PAD_PROBE_OK;
        },
        new Probe{fanout, m_packetsReceived}, [](gpointer data) { delete static_cast<Probe *>(data); });
    if (known) {
        gst_caps_unref(caps);
        return;
    }

    SfuReceivedTrack track;
    track.fanout = fanout;
    track.caps = caps;
    track.kind = QString::fromUtf8(gst_structure_get_string(structure, "media"));
    track.ssrc = ssrc;
    QMetaObject::invokeMethod(
        this,
        [this, track] {
            m_fanouts.append(track.fanout);
            if (onTrack)
                onTrack(track);
            gst_caps_unref(track.caps);
        },
        Qt::QueuedConnection);
}

SfuReceivedTrack SfuPeer::announceTrack(const SfuAnnouncedTrack &announced)
{
    std::shared_ptr<SfuTrackFanout> fanout;
    {
        QMutexLocker lock(&m_streamsMutex);
        auto &existing = m_fanoutsBySsrc[announced.ssrc];
        if (existing)
            return {};
        existing = std::make_shared<SfuTrackFanout>(nullptr);
        fanout = existing;
    }
    m_fanouts.append(fanout);
    GstStructure *structure = gst_structure_new(
        "application/x-rtp", "media", G_TYPE_STRING, announced.kind.toUtf8().constData(), "payload", G_TYPE_INT,
        announced.payloadType, "clock-rate", G_TYPE_INT, announced.clockRate, "encoding-name", G_TYPE_STRING,
        announced.encodingName.toUpper().toUtf8().constData(), "ssrc", G_TYPE_UINT, guint(announced.ssrc), nullptr);
    if (announced.channels > 0) {
        gst_structure_set(structure, "encoding-params", G_TYPE_STRING,
                          QByteArray::number(announced.channels).constData(), nullptr);
    }
    SfuReceivedTrack track;
    track.fanout = fanout;
    track.caps = gst_caps_new_full(structure, nullptr);
    track.kind = announced.kind;
    track.ssrc = announced.ssrc;
    return track;
}

void SfuPeer::setDescription(bool local, int type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    if (!sdp.isEmpty() && gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(sdp.toUtf8().constData()),
                                                       guint(sdp.toUtf8().size()), message)
                              != GST_SDP_OK) {
        gst_sdp_message_free(message);
        throw SfuMediaError("unreadable SDP");
    }
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, local ? "set-local-description" : "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
    try {
        waitForReply(promise, local ? "set-local-description" : "set-remote-description");
    } catch (...) {
        gst_promise_unref(promise);
        throw;
    }
    gst_promise_unref(promise);
}

QString SfuPeer::answer(const QString &offerSdp)
{
    setDescription(false, GST_WEBRTC_SDP_TYPE_OFFER, offerSdp);
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    GstWebRTCSessionDescription *answer = nullptr;
    try {
        gst_structure_get(waitForReply(promise, "create-answer"), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                          &answer, nullptr);
    } catch (...) {
        gst_promise_unref(promise);
        throw;
    }
    gst_promise_unref(promise);
    if (!answer)
        throw SfuMediaError("create-answer: no answer");
    const QString sdp = sdpText(answer);
    gst_webrtc_session_description_free(answer);
    setDescription(true, GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    return sdp;
}

QString SfuPeer::offer()
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
    GstWebRTCSessionDescription *offer = nullptr;
    try {
        gst_structure_get(waitForReply(promise, "create-offer"), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer,
                          nullptr);
    } catch (...) {
        gst_promise_unref(promise);
        throw;
    }
    gst_promise_unref(promise);
    if (!offer)
        throw SfuMediaError("create-offer: no offer");
    ++m_offersMade;
    const QString sdp = sdpText(offer);
    gst_webrtc_session_description_free(offer);
    return sdp;
}

void SfuPeer::applyNegotiation(const QString &offerSdp, const QString &answerSdp, int offerNumber)
{
    setDescription(true, GST_WEBRTC_SDP_TYPE_OFFER, offerSdp);
    setDescription(false, GST_WEBRTC_SDP_TYPE_ANSWER, answerSdp);
    // Taken again only once the member has applied a description that names no stream for the section: the
    // next track on it then comes under a stream of its own, not as one more track of the member who left.
    for (Sender &sender : m_senders) {
        if (!sender.fanout && offerNumber > sender.removedAfter && !midOf(sender.sinkPad).isEmpty())
            sender.reusable = true;
    }
}

void SfuPeer::addRemoteCandidate(int mlineIndex, const QString &candidate)
{
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(qMax(0, mlineIndex)), candidate.toUtf8().constData());
}

GstPad *SfuPeer::addSender(const SfuReceivedTrack &track)
{
    GstCaps *caps = offeredCaps(track);
    if (GstPad *reused = reuseSender(track, caps)) {
        gst_caps_unref(caps);
        return reused;
    }
    GstPad *sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    if (!sinkPad) {
        gst_caps_unref(caps);
        throw SfuMediaError("webrtcbin gave no sink pad");
    }
    if (GstWebRTCRTPTransceiver *transceiver = transceiverOf(sinkPad)) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, "codec-preferences", caps,
                     nullptr);
        gst_object_unref(transceiver);
    }

    Sender sender;
    sender.sinkPad = sinkPad;
    sender.offered = caps;
    sender.fanout = track.fanout;
    sender.forwarded = std::make_shared<ForwardedTrack>();
    sender.forwarded->set(track.fanout);
    // A subscriber that falls behind loses its oldest packets; it never holds back the publisher.
    sender.source = gst_element_factory_make("appsrc", nullptr);
    GstCaps *packetCaps = sentCaps(track);
    g_object_set(sender.source, "caps", packetCaps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 "block", FALSE, "max-bytes", guint64(2 * 1024 * 1024), "leaky-type", 2 /* downstream */, nullptr);
    gst_caps_unref(packetCaps);
    gst_object_ref(sender.source);
    gst_bin_add(GST_BIN(m_pipeline), sender.source);
    GstPad *sourcePad = gst_element_get_static_pad(sender.source, "src");
    gst_pad_link(sourcePad, sinkPad);
    // A subscriber's picture loss report arrives as a request for a key unit: the publisher gets it.
    gst_pad_add_probe(
        sourcePad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM,
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            const GstStructure *structure = gst_event_get_structure(GST_PAD_PROBE_INFO_EVENT(info));
            if (structure && gst_structure_has_name(structure, "GstForceKeyUnit"))
                (*static_cast<std::shared_ptr<ForwardedTrack> *>(data))->requestKeyFrame();
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<ForwardedTrack>(sender.forwarded),
        [](gpointer data) { delete static_cast<std::shared_ptr<ForwardedTrack> *>(data); });
    gst_object_unref(sourcePad);
    gst_element_sync_state_with_parent(sender.source);
    sender.video = track.kind == u"video";
    m_senders.append(sender);
    return sinkPad;
}

GstPad *SfuPeer::reuseSender(const SfuReceivedTrack &track, GstCaps *offered)
{
    const auto it = std::find_if(m_senders.begin(), m_senders.end(), [&](const Sender &sender) {
        return sender.reusable && sender.video == (track.kind == u"video")
            && gst_caps_is_equal(sender.offered, offered);
    });
    if (it == m_senders.end())
        return nullptr;
    // The section's packets now carry the new track's SSRC; its source has been idle since the last track went.
    GstCaps *packetCaps = sentCaps(track);
    g_object_set(it->source, "caps", packetCaps, nullptr);
    gst_caps_unref(packetCaps);
    it->fanout = track.fanout;
    it->forwarded->set(track.fanout);
    it->reusable = false;
    it->started = false;
    return it->sinkPad;
}

void SfuPeer::startSenders()
{
    for (Sender &sender : m_senders) {
        if (sender.started || !sender.fanout)
            continue;
        sender.started = true;
        sender.fanout->add(sender.source);
        // The new subscriber needs a key frame to start from.
        if (sender.video)
            sender.fanout->requestKeyFrame();
    }
}

QString SfuPeer::midOf(GstPad *senderPad) const
{
    GstWebRTCRTPTransceiver *transceiver = transceiverOf(senderPad);
    if (!transceiver)
        return {};
    gchar *mid = nullptr;
    g_object_get(transceiver, "mid", &mid, nullptr);
    const QString text = QString::fromUtf8(mid);
    g_free(mid);
    gst_object_unref(transceiver);
    return text;
}

void SfuPeer::removeSender(GstPad *senderPad)
{
    const auto it = std::find_if(m_senders.begin(), m_senders.end(),
                                 [senderPad](const Sender &sender) { return sender.sinkPad == senderPad; });
    if (it == m_senders.end() || !it->fanout)
        return;
    // The source gets no more packets but stays in the pipeline, idle, linked to its section until a track
    // takes the section again or the peer stops: its streaming thread may be waiting inside webrtcbin for a
    // section that is not negotiated yet, and stopping the source alone would wait for that thread for ever.
    // Stopping the pipeline stops webrtcbin first.
    it->fanout->remove(it->source);
    it->fanout.reset();
    it->forwarded->set(nullptr);
    it->started = false;
    it->removedAfter = m_offersMade;
}

void SfuPeer::release(Sender &sender)
{
    gst_object_unref(sender.source);
    gst_object_unref(sender.sinkPad);
    gst_caps_unref(sender.offered);
}

} // namespace velmora::testservice
