#include <gst/gst.h>

#include "sfu_bot_streams.h"

#include "sfu_peer.h"
#include "sfu_pipeline.h"

#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <array>
#include <map>

namespace velmora::testservice {
namespace {

// Backgrounds far apart from each other and from the white ball.
constexpr std::array<quint32, 8> kColours{0xd62828, 0x2a9d8f, 0x1d4ed8, 0xf77f00,
                                          0x7b2cbf, 0x2d6a4f, 0xe9c46a, 0xc9184a};
// A tone loud enough to count as speech for the client's speaking detection.
constexpr double kToneVolume = 0.3;

// The streams that exist, by what they send; each goes once the last holder lets go of it.
std::map<QString, std::weak_ptr<SfuBotStream>> &streams()
{
    static std::map<QString, std::weak_ptr<SfuBotStream>> all;
    return all;
}

std::shared_ptr<SfuBotStream> streamOf(const QString &name, const QString &description)
{
    std::weak_ptr<SfuBotStream> &slot = streams()[name];
    if (std::shared_ptr<SfuBotStream> existing = slot.lock())
        return existing;
    auto made = std::make_shared<SfuBotStream>(name, description);
    slot = made;
    return made;
}

} // namespace

quint32 sfuBotColour(int colourIndex)
{
    return kColours.at(std::size_t(colourIndex) % kColours.size());
}

std::shared_ptr<SfuBotStream> sfuBotVideoStream(int colourIndex)
{
    // The encoder is tuned for a cheap real-time stream: the fastest VP8 speed, one thread, and a key frame at
    // least every three seconds besides those a new subscriber asks for.
    const QString description =
        QStringLiteral("videotestsrc is-live=true pattern=ball foreground-color=0xffffffff background-color=0xff%1"
                       " ! video/x-raw,format=I420,width=320,height=240,framerate=15/1"
                       " ! vp8enc deadline=1 cpu-used=16 threads=1 end-usage=cbr target-bitrate=300000"
                       " keyframe-max-dist=45"
                       " ! rtpvp8pay name=payloader pt=96 ! fakesink sync=false async=false")
            .arg(sfuBotColour(colourIndex), 6, 16, QLatin1Char('0'));
    return streamOf(QStringLiteral("sfu-bot-video-%1").arg(colourIndex % int(kColours.size())), description);
}

std::shared_ptr<SfuBotStream> sfuBotAudioStream(std::optional<int> pitchIndex)
{
    const int pitch = pitchIndex ? *pitchIndex % 8 : -1;
    const QString description =
        QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=%2"
                       " ! audio/x-raw,rate=48000,channels=2 ! opusenc bitrate=32000"
                       " ! rtpopuspay name=payloader pt=111 ! fakesink sync=false async=false")
            .arg(330 + 55 * std::max(pitch, 0))
            .arg(pitchIndex ? kToneVolume : 0.0);
    return streamOf(pitchIndex ? QStringLiteral("sfu-bot-tone-%1").arg(pitch) : QStringLiteral("sfu-bot-silence"),
                    description);
}

SfuBotStream::SfuBotStream(const QString &name, const QString &description)
{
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
    GstElement *payloader = gst_bin_get_by_name(GST_BIN(m_pipeline), "payloader");
    m_pad = gst_element_get_static_pad(payloader, "src");
    gst_object_unref(payloader);
    // A payloader pushes a frame's packets as one list.
    gst_pad_add_probe(
        m_pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        [](GstPad *, GstPadProbeInfo *info, gpointer data) {
            auto *stream = static_cast<SfuBotStream *>(data);
            if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
                GstBufferList *list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
                for (guint i = 0; i < gst_buffer_list_length(list); ++i)
                    stream->deliver(gst_buffer_list_get(list, i));
            } else {
                stream->deliver(GST_PAD_PROBE_INFO_BUFFER(info));
            }
            return GST_PAD_PROBE_OK;
        },
        this, nullptr);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

SfuBotStream::~SfuBotStream()
{
    // No packet is pushed once the pipeline has stopped: its streaming threads have ended.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pad);
    gst_object_unref(m_pipeline);
}

void SfuBotStream::add(const void *key, Listener listener)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.append({key, std::move(listener)});
}

void SfuBotStream::remove(const void *key)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.removeIf([key](const auto &listener) { return listener.first == key; });
}

void SfuBotStream::deliver(GstBuffer *packet)
{
    QMutexLocker lock(&m_mutex);
    for (const auto &[key, listener] : std::as_const(m_listeners))
        listener(packet);
}

} // namespace velmora::testservice
