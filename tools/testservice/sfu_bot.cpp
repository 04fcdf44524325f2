#include <gst/gst.h>

#include "sfu_bot.h"

#include "sfu_pipeline.h"
#include "sfu_track_fanout.h"

#include <QRandomGenerator>

#include <array>

namespace velmora::testservice {
namespace {

// Backgrounds far apart from each other and from the white ball.
constexpr std::array<quint32, 8> kColours{0xd62828, 0x2a9d8f, 0x1d4ed8, 0xf77f00,
                                          0x7b2cbf, 0x2d6a4f, 0xe9c46a, 0xc9184a};
// A tone loud enough to count as speech for the client's speaking detection.
constexpr double kToneVolume = 0.3;
constexpr int kVideoPayloadType = 96;
constexpr int kAudioPayloadType = 111;

quint32 newSsrc()
{
    return QRandomGenerator::global()->bounded(1u, 0xffffffffu);
}

} // namespace

SfuBot::SfuBot(const QString &name, int index, bool speaking)
    : m_colour(kColours.at(std::size_t(index) % kColours.size()))
    , m_speaking(speaking)
{
    const quint32 videoSsrc = newSsrc();
    const quint32 audioSsrc = newSsrc();
    // The encoders are tuned for a cheap real-time stream: the fastest VP8 speed, one thread, and a key
    // frame at least every three seconds besides those a new subscriber asks for.
    const QString description =
        QStringLiteral("videotestsrc is-live=true pattern=ball foreground-color=0xffffffff background-color=0xff%1"
                       " ! video/x-raw,format=I420,width=320,height=240,framerate=15/1"
                       " ! vp8enc deadline=1 cpu-used=16 threads=1 end-usage=cbr target-bitrate=300000"
                       " keyframe-max-dist=45"
                       " ! rtpvp8pay name=videopay pt=%2 ssrc=%3 ! fakesink sync=false async=false"
                       " audiotestsrc name=tone is-live=true wave=sine freq=%4 volume=%5"
                       " ! audio/x-raw,rate=48000,channels=2 ! opusenc bitrate=32000"
                       " ! rtpopuspay name=audiopay pt=%6 ssrc=%7 ! fakesink sync=false async=false")
            .arg(m_colour, 6, 16, QLatin1Char('0'))
            .arg(kVideoPayloadType)
            .arg(videoSsrc)
            .arg(330 + 55 * (index % 8))
            .arg(speaking ? kToneVolume : 0.0)
            .arg(kAudioPayloadType)
            .arg(audioSsrc);
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), FALSE, &error);
    if (!bin || error) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        throw SfuMediaError("bot pipeline: " + message);
    }
    m_pipeline = newSfuPipeline(name);
    gst_bin_add(GST_BIN(m_pipeline), bin);
    m_tone = gst_bin_get_by_name(GST_BIN(bin), "tone");
    addTrack("videopay", QStringLiteral("video"), videoSsrc,
             "application/x-rtp,media=(string)video,encoding-name=(string)VP8,clock-rate=(int)90000");
    addTrack("audiopay", QStringLiteral("audio"), audioSsrc,
             "application/x-rtp,media=(string)audio,encoding-name=(string)OPUS,clock-rate=(int)48000,"
             "encoding-params=(string)2");
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

void SfuBot::addTrack(const char *payloaderName, const QString &kind, quint32 ssrc, const char *capsText)
{
    GstElement *payloader = gst_bin_get_by_name(GST_BIN(m_pipeline), payloaderName);
    GstPad *pad = gst_element_get_static_pad(payloader, "src");
    gst_object_unref(payloader);

    SfuReceivedTrack track;
    track.fanout = std::make_shared<SfuTrackFanout>(pad);
    track.caps = gst_caps_from_string(capsText);
    gst_caps_set_simple(track.caps, "payload", G_TYPE_INT, kind == u"video" ? kVideoPayloadType : kAudioPayloadType,
                        "ssrc", G_TYPE_UINT, ssrc, nullptr);
    track.kind = kind;
    track.ssrc = ssrc;
    // A payloader pushes a frame's packets as one list.
    gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            SfuTrackFanout &fanout = **static_cast<std::shared_ptr<SfuTrackFanout> *>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                    fanout.push(gst_buffer_list_get(list, i));
            } else {
                fanout.push(GST_PAD_PROBE_INFO_BUFFER(info));
            }
            return GST_PAD_PROBE_OK;
        },
        new std::shared_ptr<SfuTrackFanout>(track.fanout),
        [](gpointer data) { delete static_cast<std::shared_ptr<SfuTrackFanout> *>(data); });
    gst_object_unref(pad);
    m_tracks.append(track);
}

SfuBot::~SfuBot()
{
    stop();
    for (const SfuReceivedTrack &track : std::as_const(m_tracks)) {
        track.fanout->detach();
        gst_caps_unref(track.caps);
    }
    if (m_tone)
        gst_object_unref(m_tone);
    gst_object_unref(m_pipeline);
}

QString SfuBot::colour() const
{
    return QStringLiteral("#%1").arg(m_colour, 6, 16, QLatin1Char('0'));
}

void SfuBot::setSpeaking(bool speaking)
{
    m_speaking = speaking;
    if (m_tone)
        g_object_set(m_tone, "volume", speaking ? kToneVolume : 0.0, nullptr);
}

void SfuBot::stop()
{
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
}

} // namespace velmora::testservice
