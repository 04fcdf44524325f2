// GStreamer's headers come before Qt's: GLib uses "signals" as a name.
#include <gst/gst.h>
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include "support/webrtc_peer/webrtc_test_peer.h"

#include "joined_task_pool.h"
#include "media_threads.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QWebSocket>

#include <cstdlib>
#include <stdexcept>

namespace velmora::testing {
namespace {

// Runs a webrtcbin pipeline whose media and signalling are driven from the peer's own thread. An
// offer starts the exchange: createAndSetLocal() makes a description, send() passes it to the
// socket or straight to a paired peer, and handleFrame() brings back answers, offers and
// candidates, which reach webrtcbin through applyRemote() and flushQueuedCandidates(). Requests to
// webrtcbin block in waitForReply(), which throws on a refusal; the reply belongs to the promise,
// so it must be read before the promise is released. Packets are counted on GStreamer's streaming
// threads, under m_mutex, by media section and SSRC. They are matched to stream ids only when a
// count is asked for, with the SDP seen so far.
const GstStructure *waitForReply(GstPromise *promise, const char *what)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        throw std::runtime_error(std::string(what) + ": no reply");
    const GstStructure *reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error")) {
        GError *error = nullptr;
        gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
        const std::string message = std::string(what) + ": " + (error ? error->message : "failed");
        g_clear_error(&error);
        throw std::runtime_error(message);
    }
    return reply;
}

// The stream id of each media section of an SDP text, by media id: "a=msid:<stream> <track>" or
// "a=ssrc:<ssrc> msid:<stream> <track>"; sections without one are left out.
QHash<QString, QString> streamsByMid(const QString &sdp)
{
    QHash<QString, QString> streams;
    QString mid;
    QString stream;
    // Stores a section once all its lines are read, so the order of "a=mid:" and the msid lines
    // does not matter. Clearing both values keeps one section's stream from being given to the
    // next.
    const auto flush = [&] {
        if (!mid.isEmpty() && !stream.isEmpty())
            streams.insert(mid, stream);
        mid.clear();
        stream.clear();
    };
    for (QString line : sdp.split(u'\n')) {
        // SDP lines end in CRLF: trimming takes off the "\r" that the split leaves, which would
        // otherwise become part of the id.
        line = line.trimmed();
        if (line.startsWith(u"m="))
            flush();
        else if (line.startsWith(u"a=mid:"))
            mid = line.mid(6);
        else if (line.startsWith(u"a=msid:"))
            stream = line.mid(7).section(u' ', 0, 0);
        else if (line.startsWith(u"a=ssrc:") && line.contains(u" msid:"))
            stream = line.section(u" msid:"_qs, 1).section(u' ', 0, 0);
    }
    // The last section has no "m=" line after it to store it.
    flush();
    return streams;
}

// The stream of each SSRC of an SDP text: "a=ssrc:<ssrc> cname:<stream>" or "a=ssrc:<ssrc> msid:<stream> <track>".
QHash<quint32, QString> streamsBySsrc(const QString &sdp)
{
    QHash<quint32, QString> streams;
    for (QString line : sdp.split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u"a=ssrc:"))
            continue;
        // "a=ssrc:1234 cname:alice" gives 1234 here and "cname:alice" as the attribute, so 1234
        // maps to "alice". When an SSRC has both a cname and an msid line, the later line wins.
        const quint32 ssrc = line.mid(7).section(u' ', 0, 0).toUInt();
        const QString attribute = line.section(u' ', 1);
        if (attribute.startsWith(u"cname:"))
            streams.insert(ssrc, attribute.mid(6).section(u' ', 0, 0));
        else if (attribute.startsWith(u"msid:"))
            streams.insert(ssrc, attribute.mid(5).section(u' ', 0, 0));
    }
    return streams;
}

// Gives one entry for each "m=" line, so that an index in the list is the m-line index that
// webrtcbin reports with a candidate. A section without "a=mid:" keeps an empty entry; leaving it
// out would shift the ids of the sections after it.
QStringList mediaIds(const QString &sdp)
{
    QStringList mids;
    for (QString line : sdp.split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u"m="))
            mids.append(QString());
        else if (line.startsWith(u"a=mid:") && !mids.isEmpty())
            mids.last() = line.mid(6);
    }
    return mids;
}

GstElement *makeBranch(const char *description)
{
    GError *error = nullptr;
    // TRUE turns the branch's unlinked pad into a ghost pad of the bin, which is the "src" pad
    // that the constructor's addSource links.
    GstElement *bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        const std::string message = error ? error->message : "?";
        g_clear_error(&error);
        throw std::runtime_error("test peer media: " + message);
    }
    return bin;
}

// A sync handler runs on the thread that posts the message, so no GLib main loop is needed.
// Dropping the messages keeps them from piling up on a bus that is not read here. An error is
// logged and does not stop the peer.
GstBusSyncReply dropBusMessage(GstBus *, GstMessage *message, gpointer)
{
    velmora::testservice::joinStreamingThreads(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qWarning("test peer: %s: %s", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), error ? error->message : "?");
        g_clear_error(&error);
    }
    // A dropped message is the handler's to free; it holds its source element (and so the pipeline).
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

WebRtcTestPeer::WebRtcTestPeer(const QString &name, Options options)
{
    // The exit handler is registered together with the initialisation, so several peers in one
    // process do not register it again.
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
        // The peers' media threads end before the process does (before its leak check, which runs later).
        std::atexit(velmora::testservice::endMediaThreads);
    }
    m_pipeline = gst_pipeline_new(name.toUtf8().constData());
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, dropBusMessage, nullptr, nullptr);
    gst_object_unref(bus);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    if (!m_webrtc)
        throw std::runtime_error("webrtcbin is not installed");
    // With max-bundle all media share one transport. Latency 0 keeps the jitter buffer from
    // holding packets back, which would distort latency measurements.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 0, nullptr);
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    g_object_set(ice, "ice-tcp", FALSE, nullptr);
    gst_object_unref(ice);
    // The bin takes over the element's floating reference: from here m_webrtc is a borrowed
    // pointer that lives as long as m_pipeline.
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);

    // Plain functions that GLib can call, with the peer as `data`. Being local to the constructor,
    // they may use the peer's private members.
    struct Handlers
    {
        // Runs on a thread of webrtcbin, so the text is copied and the rest queued to the peer's
        // thread, where m_localMids and the socket are used. The queueing also keeps the order:
        // while createAndSetLocal() blocks that thread no candidate goes out, so candidates found
        // meanwhile follow the description they belong to, with its media ids already stored.
        static void candidate(GstElement *, guint mline, gchar *candidate, gpointer data)
        {
            auto *peer = static_cast<WebRtcTestPeer *>(data);
            const QString text = QString::fromUtf8(candidate);
            QMetaObject::invokeMethod(
                peer,
                [peer, mline, text] {
                    // The prefix is added only when missing: "1 1 UDP ..." becomes "candidate:1 1
                    // UDP ...".
                    peer->send(QJsonObject{{"type", "candidate"},
                                           {"candidate", text.startsWith(u"candidate:") ? text : u"candidate:"_qs + text},
                                           {"sdpMid", peer->m_localMids.value(int(mline))},
                                           {"sdpMLineIndex", int(mline)}});
                },
                Qt::QueuedConnection);
        }
        static void padAdded(GstElement *, GstPad *pad, gpointer data)
        {
            // The signal also fires for the sink pads that addSource requests; only source pads
            // carry received media.
            if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC)
                static_cast<WebRtcTestPeer *>(data)->takePad(pad);
        }
        static GstPadProbeReturn sent(GstPad *, GstPadProbeInfo *info, gpointer data)
        {
            auto *peer = static_cast<WebRtcTestPeer *>(data);
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            if (peer->onPacketSent && buffer && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
                peer->onPacketSent(gst_rtp_buffer_get_ssrc(&rtp), gst_rtp_buffer_get_seq(&rtp));
                gst_rtp_buffer_unmap(&rtp);
            }
            return GST_PAD_PROBE_OK;
        }
    };
    g_signal_connect(m_webrtc, "on-ice-candidate", G_CALLBACK(Handlers::candidate), this);
    g_signal_connect(m_webrtc, "pad-added", G_CALLBACK(Handlers::padAdded), this);

    // Requesting the sink pad creates the transceiver. Its codec preferences are set before an
    // offer is made, so that the offer names the same codec and payload type as the branch's
    // payloader. The getters hand out references, which are released here; the pads and the
    // transceiver stay with their elements.
    const auto addSource = [&](const char *description, const char *caps) {
        GstElement *branch = makeBranch(description);
        gst_bin_add(GST_BIN(m_pipeline), branch);
        GstPad *source = gst_element_get_static_pad(branch, "src");
        GstCaps *rtpCaps = gst_caps_from_string(caps);
        GstPad *sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(sink, "transceiver", &transceiver, nullptr);
        g_object_set(transceiver, "codec-preferences", rtpCaps, nullptr);
        gst_object_unref(transceiver);
        gst_caps_unref(rtpCaps);
        gst_pad_add_probe(source, GST_PAD_PROBE_TYPE_BUFFER, Handlers::sent, this, nullptr);
        gst_pad_link(source, sink);
        gst_object_unref(source);
        gst_object_unref(sink);
    };
    if (options.sendVideo) {
        // At 15 frames per second, a key frame at least every 30 frames means one every 2 seconds
        // or sooner, so a receiver that joins late soon has a picture. Payloads of 1200 bytes
        // leave room for the added headers within a usual 1500-byte network packet.
        addSource("videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,framerate=15/1 "
                  "! vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 ! rtpvp8pay pt=96 mtu=1200",
                  "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
    }
    if (options.sendAudio) {
        // RTP for Opus has a 48000 Hz clock and declares two channels whatever the encoder is fed.
        addSource("audiotestsrc is-live=true wave=sine ! audioconvert ! audioresample ! opusenc ! rtpopuspay pt=111",
                  "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,encoding-params=(string)2");
    }
    // The media run from here on, before there is a socket or a paired peer. Nothing listens for
    // webrtcbin's wish to negotiate: offers come only from sendOffer().
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

WebRtcTestPeer::~WebRtcTestPeer()
{
    // webrtcbin does not join all of its threads: they are waited for once it is freed.
    const QList<int> unjoinedThreads = velmora::testservice::webrtcbinThreads(m_webrtc);
    // Stopping comes first: it ends the streaming threads whose probes and signal handlers use
    // this peer. The unref below then frees the pipeline and webrtcbin with it, which is why the
    // thread list is taken before.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    g_signal_handlers_disconnect_by_data(m_webrtc, this);
    gst_object_unref(m_pipeline);
    velmora::testservice::waitUntilEnded(unjoinedThreads);
    // The socket may still report its disconnection while it is destroyed, and that handler writes
    // to members of this peer.
    if (m_socket)
        m_socket->disconnect(this);
}

void WebRtcTestPeer::takePad(GstPad *pad)
{
    // On a streaming thread: counted and dropped.
    auto received = std::make_shared<Received>();
    // The transceiver tells which media section the pad belongs to. Without one the id stays
    // empty, and the packets can be matched to a stream by their SSRC only.
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar *mid = nullptr;
        g_object_get(transceiver, "mid", &mid, nullptr);
        received->mid = QString::fromUtf8(mid);
        g_free(mid);
        gst_object_unref(transceiver);
    }
    // The caps' "media" field is "audio" or "video", the kind that packets() compares. A pad
    // without caps yet keeps an empty kind and is left out of those totals, though
    // receivedStreams() still sees it.
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        received->kind = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"));
        gst_caps_unref(caps);
    }
    {
        QMutexLocker lock(&m_mutex);
        // The entry is shared by this list and the pad's probe, so either may be the last to let
        // go of it.
        m_received.append(received);
    }
    struct Counter
    {
        static GstPadProbeReturn count(GstPad *, GstPadProbeInfo *info, gpointer data)
        {
            auto *peer = static_cast<WebRtcTestPeer *>(data);
            GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            if (peer->onPacketReceived && buffer && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
                peer->onPacketReceived(gst_rtp_buffer_get_ssrc(&rtp), gst_rtp_buffer_get_seq(&rtp));
                gst_rtp_buffer_unmap(&rtp);
            }
            return GST_PAD_PROBE_OK;
        }
    };
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    // Without "sync" a packet is consumed on arrival instead of at its timestamp; without "async"
    // the sink, added to a running pipeline, does not make it wait for a first buffer.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), sink);
    // A new element starts stopped. It has to follow the pipeline's state before the pads are
    // linked, or it would refuse the first packets.
    gst_element_sync_state_with_parent(sink);
    GstPad *sinkPad = gst_element_get_static_pad(sink, "sink");
    // Placed before the link, so that the first packet is counted too. The pair is owned by the
    // probe and deleted by its destroy function.
    gst_pad_add_probe(
        sinkPad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *pad, GstPadProbeInfo *info, gpointer data) {
            auto *entry = static_cast<std::pair<WebRtcTestPeer *, std::shared_ptr<Received>> *>(data);
            GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
            // A buffer that cannot be read as RTP is still counted, under SSRC 0.
            quint32 ssrc = 0;
            if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
                buffer && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
                ssrc = gst_rtp_buffer_get_ssrc(&rtp);
                gst_rtp_buffer_unmap(&rtp);
            }
            {
                // The lock ends before onPacketReceived is called: a callback that reads the
                // counts would otherwise wait for a mutex its own thread holds.
                QMutexLocker lock(&entry->first->m_mutex);
                ++entry->second->packets;
                ++entry->second->packetsBySsrc[ssrc];
            }
            return Counter::count(pad, info, entry->first);
        },
        new std::pair<WebRtcTestPeer *, std::shared_ptr<Received>>(this, received),
        [](gpointer data) { delete static_cast<std::pair<WebRtcTestPeer *, std::shared_ptr<Received>> *>(data); });
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

void WebRtcTestPeer::connectTo(const QUrl &url)
{
    m_url = url;
    openSocket();
}

void WebRtcTestPeer::reattach()
{
    if (m_socket) {
        // Disconnected before it is closed, so that the old socket's end does not set m_closed and
        // m_closeCode, which from now on describe the new socket.
        m_socket->disconnect(this);
        m_socket->close();
        // Kept until the peer goes, instead of being destroyed at once, so that its close can
        // still run through the event loop.
        m_oldSockets.append(std::shared_ptr<QWebSocket>(m_socket.release()));
    }
    openSocket();
}

void WebRtcTestPeer::openSocket()
{
    // Only the closing state starts afresh. Frames, counters and the streams learned from SDP
    // carry over from one socket to the next.
    m_closed = false;
    m_closeCode = 0;
    m_socket = std::make_unique<QWebSocket>();
    m_socket->setProxy(QNetworkProxy::NoProxy);
    // The handler below reads the close code from the socket it was connected to, not from
    // whatever m_socket holds by then.
    QWebSocket *socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this, [this] { sendOffer(); });
    // Remembered so that stopReading() can cut the text frames alone; binary frames are still
    // counted and a close is still noticed.
    m_reading = connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { handleFrame(text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) { ++m_binaryFrames; });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        m_closed = true;
        m_closeCode = socket->closeCode();
    });
    socket->open(m_url);
}

void WebRtcTestPeer::leave()
{
    // Goes out before the close, since send() drops frames once the socket is no longer connected.
    send(QJsonObject{{"type", "bye"}});
    if (m_socket)
        m_socket->close();
}

void WebRtcTestPeer::renegotiate()
{
    sendOffer();
}

void WebRtcTestPeer::stopReading()
{
    disconnect(m_reading);
}

bool WebRtcTestPeer::socketOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebRtcTestPeer::pairWith(WebRtcTestPeer &answerer)
{
    // Both directions are set before the offer, so that the answer finds its way back. Neither
    // peer owns the other.
    m_pairedWith = &answerer;
    answerer.m_pairedWith = this;
    sendOffer();
}

void WebRtcTestPeer::send(const QJsonObject &frame)
{
    // Pairing takes precedence over a socket. The frame is queued, not handled at once, because
    // handling an offer sends an answer: direct calls would nest one peer's negotiation inside the
    // other's. Frames keep their order, and those still queued for a destroyed peer are discarded.
    if (WebRtcTestPeer *other = m_pairedWith) {
        const QString text = QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
        QMetaObject::invokeMethod(other, [other, text] { other->handleFrame(text); }, Qt::QueuedConnection);
        return;
    }
    if (socketOpen())
        m_socket->sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

// Blocks the peer's thread through two requests, each with a promise of its own, since a promise
// is answered once. The first yields the description, the second makes webrtcbin adopt it; a
// refusal of either leaves as an exception.
QString WebRtcTestPeer::createAndSetLocal(bool offer)
{
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
    GstWebRTCSessionDescription *description = nullptr;
    const GstStructure *reply = waitForReply(promise, offer ? "create-offer" : "create-answer");
    // This copies the description out of the reply, so the promise can be released before the
    // description is used. The copy is freed below.
    gst_structure_get(reply, offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-local-description", description, promise);
    waitForReply(promise, "set-local-description");
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    // Refreshed with each local description, since a renegotiation can add sections, and
    // candidates are labelled from this list.
    m_localMids = mediaIds(sdp);
    return sdp;
}

void WebRtcTestPeer::applyRemote(int type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new(&message);
    const QByteArray bytes = sdp.toUtf8();
    gst_sdp_message_parse_buffer(reinterpret_cast<const guint8 *>(bytes.constData()), guint(bytes.size()), message);
    // The description takes ownership of the parsed message, so freeing the description frees
    // both.
    GstWebRTCSessionDescription *description = gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    GstPromise *promise = gst_promise_new();
    g_signal_emit_by_name(m_webrtc, "set-remote-description", description, promise);
    waitForReply(promise, "set-remote-description");
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(description);
    // Reached only when webrtcbin accepted the description; a refused one throws above and changes
    // none of the records below.
    m_lastRemoteSdp = sdp;
    const QHash<QString, QString> streams = streamsByMid(sdp);
    // New entries are merged into the old ones, so packets counted earlier keep their stream when
    // a later SDP no longer names it. If section "2" passes from "alice" to "bob", its entry is
    // overwritten, while the SSRC entry of alice's packets still says "alice".
    for (auto it = streams.begin(); it != streams.end(); ++it) {
        m_streamOfMid.insert(it.key(), it.value());
    }
    m_streamOfSsrc.insert(streamsBySsrc(sdp));
    m_haveRemote = true;
    // Candidates that came before the first remote description waited for this point.
    flushQueuedCandidates();
}

void WebRtcTestPeer::sendOffer()
{
    // While this is set, incoming offers are put aside: webrtcbin cannot take a remote offer while
    // its own waits for an answer.
    m_ownOfferPending = true;
    send(QJsonObject{{"type", "offer"}, {"sdp", createAndSetLocal(true)}});
}

void WebRtcTestPeer::flushQueuedCandidates()
{
    // The queue is emptied before the candidates are passed on, so none is added twice. They are
    // placed by "sdpMLineIndex" alone, and a frame without it counts as section 0.
    const QList<QJsonObject> queued = std::exchange(m_queuedCandidates, {});
    for (const QJsonObject &frame : queued) {
        g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(frame.value("sdpMLineIndex").toInt()),
                              frame.value("candidate").toString().toUtf8().constData());
    }
}

void WebRtcTestPeer::handleFrame(const QString &text)
{
    // Recorded before any parsing, so frames() also holds texts that are not JSON. Such a text
    // gives an empty type and matches no branch below.
    m_frames.append(text);
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value("type").toString().toLower();
    try {
        // An answer counts only while an own offer waits; any other is ignored.
        if (type == u"answer" && m_ownOfferPending) {
            applyRemote(GST_WEBRTC_SDP_TYPE_ANSWER, frame.value("sdp").toString());
            m_ownOfferPending = false;
            ++m_answersApplied;
            // Offers that arrived meanwhile are taken up in order. With A and B queued, the own
            // answer is applied first, then A is applied and answered, then B, since each offer
            // needs its answer before the next can be set.
            const QStringList offers = std::exchange(m_queuedOffers, {});
            for (const QString &offer : offers) {
                applyRemote(GST_WEBRTC_SDP_TYPE_OFFER, offer);
                ++m_offersApplied;
                send(QJsonObject{{"type", "answer"}, {"sdp", createAndSetLocal(false)}});
            }
        } else if (type == u"offer") {
            if (m_ownOfferPending) {
                m_queuedOffers.append(frame.value("sdp").toString());
                return;
            }
            applyRemote(GST_WEBRTC_SDP_TYPE_OFFER, frame.value("sdp").toString());
            ++m_offersApplied;
            send(QJsonObject{{"type", "answer"}, {"sdp", createAndSetLocal(false)}});
        } else if (type == u"candidate") {
            if (!m_haveRemote) {
                m_queuedCandidates.append(frame);
                return;
            }
            // Takes the same way as the waiting ones: queued and flushed at once.
            m_queuedCandidates.append(frame);
            flushQueuedCandidates();
        }
    } catch (const std::exception &error) {
        // A failed step is logged and the event loop goes on; a test notices it by a counter that
        // does not rise.
        qWarning("test peer: %s frame: %s", qPrintable(type), error.what());
    }
}

// Only the frame's own type is lower-cased, so `type` has to be given in lower case.
QList<QJsonObject> WebRtcTestPeer::framesOfType(const QString &type) const
{
    QList<QJsonObject> out;
    for (const QString &text : m_frames) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("type").toString().toLower() == type)
            out.append(frame);
    }
    return out;
}

// Streams are looked up now, not when the packets came, so packets that arrived before the SDP
// naming them are included later. With 40 packets of SSRC 111 ("alice") and 10 of SSRC 222 ("bob")
// on one video section, asking for alice's video gives 40. The mutex covers the counts but not the
// stream tables, so this belongs on the thread that handles the frames.
int WebRtcTestPeer::packets(const QString &streamId, const QString &kind) const
{
    QMutexLocker lock(&m_mutex);
    int total = 0;
    for (const auto &received : m_received) {
        if (received->kind != kind)
            continue;
        for (auto it = received->packetsBySsrc.cbegin(); it != received->packetsBySsrc.cend(); ++it) {
            if (streamOf(received->mid, it.key()) == streamId)
                total += it.value();
        }
    }
    return total;
}

QString WebRtcTestPeer::streamOf(const QString &mid, quint32 ssrc) const
{
    // Empty when the SDP named neither the SSRC nor the section.
    return m_streamOfSsrc.value(ssrc, m_streamOfMid.value(mid));
}

QStringList WebRtcTestPeer::receivedStreams() const
{
    QMutexLocker lock(&m_mutex);
    QStringList streams;
    for (const auto &received : m_received) {
        for (auto it = received->packetsBySsrc.cbegin(); it != received->packetsBySsrc.cend(); ++it) {
            const QString stream = streamOf(received->mid, it.key());
            // A stream with both audio and video arrives on two pads but is listed once; packets
            // without a known stream are left out.
            if (it.value() > 0 && !stream.isEmpty() && !streams.contains(stream))
                streams.append(stream);
        }
    }
    streams.sort();
    return streams;
}

QString WebRtcTestPeer::connectionState() const
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "connection-state", &state, nullptr);
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: return QStringLiteral("connected");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: return QStringLiteral("connecting");
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: return QStringLiteral("failed");
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: return QStringLiteral("closed");
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED: return QStringLiteral("disconnected");
    default: return QStringLiteral("new");
    }
}

} // namespace velmora::testing
