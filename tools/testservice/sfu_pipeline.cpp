#include <gst/gst.h>

#include "sfu_pipeline.h"

#include <cstdio>

namespace velmora::testservice {
namespace {

GstBusSyncReply logBusMessage(GstBus *, GstMessage *message, gpointer)
{
    // Nothing waits on the bus: errors are written out, everything is dropped.
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::fprintf(stderr, "velmora_testservice: sfu %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                     error ? error->message : "?");
        g_clear_error(&error);
    }
    return GST_BUS_DROP;
}

} // namespace

GstElement *newSfuPipeline(const QString &name)
{
    GstElement *pipeline = gst_pipeline_new(name.toUtf8().constData());
    gst_object_ref_sink(pipeline);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, logBusMessage, nullptr, nullptr);
    gst_object_unref(bus);
    return pipeline;
}

} // namespace velmora::testservice
