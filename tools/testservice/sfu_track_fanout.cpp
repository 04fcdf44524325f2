/*
 * Copies one track's packets to a changing set of appsrc elements and passes key frame requests
 * the other way. The mutex guards the pad and the list of sources, which streaming threads and
 * others share; the audio level's id and the time of last speech are atomics, read without it.
 * Each source in the list is held by a reference of its own.
 */
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>

#include "sfu_track_fanout.h"

#include <QMutexLocker>

namespace velmora::testservice {

SfuTrackFanout::SfuTrackFanout(GstPad *pad)
    : m_pad(pad)
{
}

SfuTrackFanout::~SfuTrackFanout()
{
    for (GstElement *source : std::as_const(m_sources))
        gst_object_unref(source);
}

void SfuTrackFanout::detach()
{
    QMutexLocker lock(&m_mutex);
    m_pad = nullptr;
}

void SfuTrackFanout::attach(GstPad *pad)
{
    QMutexLocker lock(&m_mutex);
    m_pad = pad;
}

// The pad is referenced under the lock and used after it, so detach() cannot take it away midway
// and push() is not held up while the event travels.
void SfuTrackFanout::requestKeyFrame()
{
    GstPad *pad = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        if (m_pad)
            pad = GST_PAD(gst_object_ref(m_pad));
    }
    if (!pad)
        return;
    gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM,
                                                 gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN,
                                                                   TRUE, nullptr)));
    gst_object_unref(pad);
}

void SfuTrackFanout::add(GstElement *source)
{
    QMutexLocker lock(&m_mutex);
    m_sources.append(GST_ELEMENT(gst_object_ref(source)));
}

bool SfuTrackFanout::hasSubscribers()
{
    QMutexLocker lock(&m_mutex);
    return !m_sources.isEmpty();
}

void SfuTrackFanout::remove(GstElement *source)
{
    QMutexLocker lock(&m_mutex);
    // The reference from add() is given back only if the source was listed; a second remove()
    // changes nothing.
    if (m_sources.removeOne(source))
        gst_object_unref(source);
}

namespace {

// RFC 6464 gives the level as -dBov, 0 loudest to 127 silence; a speaking microphone stays well above -50 dBov.
constexpr int kSpeechLevel = 50;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void SfuTrackFanout::readAudioLevels(int id)
{
    m_audioLevelId.store(id);
}

bool SfuTrackFanout::spokeWithin(std::chrono::milliseconds span) const
{
    const qint64 spoke = m_spokeAtMs.load();
    // -1 means no speech has passed yet.
    return spoke >= 0 && steadyMs() - spoke <= span.count();
}

void SfuTrackFanout::push(GstBuffer *buffer)
{
    if (const int id = m_audioLevelId.load(std::memory_order_relaxed); id > 0) {
        GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
        if (gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
            gpointer data = nullptr;
            guint size = 0;
            // The top bit is a voice flag, so it is masked off: 0x9e gives 30, which is speech,
            // and 0x7f gives 127, silence.
            if (gst_rtp_buffer_get_extension_onebyte_header(&rtp, guint8(id), 0, &data, &size) && size >= 1
                && (*static_cast<const guint8 *>(data) & 0x7f) <= kSpeechLevel)
                m_spokeAtMs.store(steadyMs(), std::memory_order_relaxed);
            gst_rtp_buffer_unmap(&rtp);
        }
    }
    // Held through the whole loop, so once remove() returns, no push to that source is under way.
    QMutexLocker lock(&m_mutex);
    for (GstElement *source : std::as_const(m_sources)) {
        // The packet as it came; the subscriber's pipeline stamps it with its own running time.
        GstBuffer *copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        // The appsrc takes over the copy, so it is not released here.
        gst_app_src_push_buffer(GST_APP_SRC(source), copy);
    }
}

} // namespace velmora::testservice
