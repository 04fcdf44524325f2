#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>

#include "sfu_bot.h"

#include "sfu_bot_streams.h"
#include "sfu_track_fanout.h"

#include <QRandomGenerator>

namespace velmora::testservice {
namespace {

constexpr int kVideoPayloadType = 96;
constexpr int kAudioPayloadType = 111;
// An Opus packet's duration in RTP time: 20 ms at 48 kHz.
constexpr quint32 kAudioPacketTicks = 960;

quint32 newSsrc()
{
    return QRandomGenerator::global()->bounded(1u, 0xffffffffu);
}

} // namespace

// One track of the bot: the packets of a shared stream, under the bot's SSRC, its own sequence numbers, and
// timestamps that go on across a change of stream.
class SfuBot::SentTrack
{
public:
    SentTrack(const QString &kind, const char *capsText, int payloadType)
        : m_ssrc(newSsrc())
        , m_sequence(quint16(QRandomGenerator::global()->bounded(0x10000)))
    {
        m_track.kind = kind;
        m_track.ssrc = m_ssrc;
        m_track.caps = gst_caps_from_string(capsText);
        gst_caps_set_simple(m_track.caps, "payload", G_TYPE_INT, payloadType, "ssrc", G_TYPE_UINT, m_ssrc, nullptr);
    }
    ~SentTrack()
    {
        stop();
        if (m_track.fanout)
            m_track.fanout->detach();
        gst_caps_unref(m_track.caps);
    }

    // Sends `stream`'s packets from now on (a video track asks it for key frames).
    void send(std::shared_ptr<SfuBotStream> stream)
    {
        stop();
        if (!m_track.fanout)
            m_track.fanout = std::make_shared<SfuTrackFanout>(m_track.kind == u"video" ? stream->payloaderPad() : nullptr);
        m_resync = true;
        m_stream = std::move(stream);
        m_stream->add(this, [this](GstBuffer *packet) { forward(packet); });
    }
    // No packet goes out after this returns.
    void stop()
    {
        if (m_stream)
            m_stream->remove(this);
        m_stream.reset();
    }
    const SfuReceivedTrack &track() const { return m_track; }

private:
    // The stream's streaming thread.
    void forward(GstBuffer *packet)
    {
        if (!m_track.fanout->hasSubscribers())
            return;
        GstBuffer *copy = gst_buffer_copy_deep(packet);
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (gst_rtp_buffer_map(copy, GST_MAP_WRITE, &rtp)) {
            const quint32 timestamp = gst_rtp_buffer_get_timestamp(&rtp);
            if (m_resync) {
                // The first packet of another stream follows the last one sent.
                m_offset = m_sentAny ? m_lastTimestamp + kAudioPacketTicks - timestamp : 0;
                m_resync = false;
            }
            m_lastTimestamp = timestamp + m_offset;
            m_sentAny = true;
            gst_rtp_buffer_set_ssrc(&rtp, m_ssrc);
            gst_rtp_buffer_set_seq(&rtp, m_sequence++);
            gst_rtp_buffer_set_timestamp(&rtp, m_lastTimestamp);
            gst_rtp_buffer_unmap(&rtp);
            m_track.fanout->push(copy);
        }
        gst_buffer_unref(copy);
    }

    SfuReceivedTrack m_track;
    quint32 m_ssrc;
    std::shared_ptr<SfuBotStream> m_stream;
    // The streaming thread's, one stream at a time.
    quint16 m_sequence;
    quint32 m_offset = 0;
    quint32 m_lastTimestamp = 0;
    bool m_resync = true;
    bool m_sentAny = false;
};

SfuBot::SfuBot(int index, bool speaking)
    : m_index(index)
    , m_speaking(speaking)
    , m_video(std::make_unique<SentTrack>(QStringLiteral("video"),
                                          "application/x-rtp,media=(string)video,encoding-name=(string)VP8,"
                                          "clock-rate=(int)90000",
                                          kVideoPayloadType))
    , m_audio(std::make_unique<SentTrack>(QStringLiteral("audio"),
                                          "application/x-rtp,media=(string)audio,encoding-name=(string)OPUS,"
                                          "clock-rate=(int)48000,encoding-params=(string)2",
                                          kAudioPayloadType))
{
    m_video->send(sfuBotVideoStream(index));
    m_audio->send(sfuBotAudioStream(speaking ? std::optional<int>(index) : std::nullopt));
    m_tracks = {m_video->track(), m_audio->track()};
}

SfuBot::~SfuBot()
{
    stop();
}

QString SfuBot::colour() const
{
    return QStringLiteral("#%1").arg(sfuBotColour(m_index), 6, 16, QLatin1Char('0'));
}

void SfuBot::setSpeaking(bool speaking)
{
    if (speaking == m_speaking)
        return;
    m_speaking = speaking;
    if (!m_stopped)
        m_audio->send(sfuBotAudioStream(speaking ? std::optional<int>(m_index) : std::nullopt));
}

void SfuBot::stop()
{
    m_stopped = true;
    m_video->stop();
    m_audio->stop();
}

} // namespace velmora::testservice
