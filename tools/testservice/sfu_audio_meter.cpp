/*
 * Turns the packets of a received audio track into a list of loudness values. The constructor
 * builds a pipeline that takes them from the track's fanout, decodes them and hands the samples to
 * an appsink callback, which adds them to Levels on a streaming thread. levels() may read
 * meanwhile, so the mutex in Levels guards both sides. stop(), which the destructor also runs,
 * ends the supply and then the pipeline, but keeps the results.
 */
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "sfu_audio_meter.h"

#include "sfu_peer.h"
#include "sfu_pipeline.h"
#include "sfu_track_fanout.h"

#include <QMutexLocker>

#include <cmath>

namespace velmora::testservice {

struct SfuAudioMeter::Levels
{
    mutable QMutex mutex;
    QList<double> windows;
    double sumOfSquares = 0; // of the window under way
    int samples = 0;

    // Streaming thread.
    void add(const qint16 *pcm, gsize count)
    {
        // A window may span several calls, since its sum and count carry over: 960 samples close
        // two windows, 500 close one and leave 20. Once kMaxWindows are stored, further samples
        // are dropped.
        QMutexLocker lock(&mutex);
        for (gsize i = 0; i < count && windows.size() < kMaxWindows; ++i) {
            sumOfSquares += double(pcm[i]) * double(pcm[i]);
            if (++samples == kWindowSamples) {
                windows.append(std::sqrt(sumOfSquares / kWindowSamples));
                sumOfSquares = 0;
                samples = 0;
            }
        }
    }
};

SfuAudioMeter::SfuAudioMeter(const SfuReceivedTrack &track)
    : m_fanout(track.fanout)
    , m_levels(std::make_shared<Levels>())
{
    GError *error = nullptr;
    GstElement *bin = gst_parse_bin_from_description(
        "appsrc name=packets ! rtpopusdepay ! opusdec ! audioconvert ! audioresample"
        " ! audio/x-raw,format=S16LE,channels=1,rate=48000 ! appsink name=pcm",
        FALSE, &error);
    // The parser can return a bin along with an error, so both are checked and both released.
    if (!bin || error) {
        const std::string message = error ? error->message : "unknown";
        g_clear_error(&error);
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        throw SfuMediaError("audio meter: " + message);
    }
    m_pipeline = newSfuPipeline(QStringLiteral("sfu-meter-%1").arg(track.ssrc));
    gst_bin_add(GST_BIN(m_pipeline), bin);
    m_source = gst_bin_get_by_name(GST_BIN(bin), "packets");
    // A live source whose packets are measured as they come: no clock to wait for, no preroll.
    g_object_set(m_source, "caps", track.caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
                 nullptr);
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "pcm");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
        GstSample *sample = gst_app_sink_pull_sample(appSink);
        if (!sample)
            return GST_FLOW_OK;
        GstMapInfo map;
        if (GstBuffer *buffer = gst_sample_get_buffer(sample); buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            (*static_cast<std::shared_ptr<Levels> *>(data))
                ->add(reinterpret_cast<const qint16 *>(map.data), map.size / sizeof(qint16));
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    };
    // The sink gets its own shared_ptr to the levels, deleted by the notify function when the
    // callbacks are released.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Levels>(m_levels),
                               [](gpointer data) { delete static_cast<std::shared_ptr<Levels> *>(data); });
    gst_object_unref(sink);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    m_fanout->add(m_source);
}

SfuAudioMeter::~SfuAudioMeter()
{
    stop();
}

void SfuAudioMeter::stop()
{
    // A null pipeline marks a meter already stopped, which makes a second call harmless.
    if (!m_pipeline)
        return;
    m_fanout->remove(m_source);
    gst_object_unref(m_source);
    // Going to NULL ends the streaming threads, so no callback runs afterwards.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
}

QList<double> SfuAudioMeter::levels() const
{
    // The window still being filled is not included.
    QMutexLocker lock(&m_levels->mutex);
    return m_levels->windows;
}

} // namespace velmora::testservice
