#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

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
    if (m_sources.removeOne(source))
        gst_object_unref(source);
}

void SfuTrackFanout::push(GstBuffer *buffer)
{
    QMutexLocker lock(&m_mutex);
    for (GstElement *source : std::as_const(m_sources)) {
        // The packet as it came; the subscriber's pipeline stamps it with its own running time.
        GstBuffer *copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        gst_app_src_push_buffer(GST_APP_SRC(source), copy);
    }
}

} // namespace velmora::testservice
