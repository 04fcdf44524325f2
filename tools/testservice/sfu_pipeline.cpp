#include <gst/gst.h>

#include "sfu_pipeline.h"

#include "joined_task_pool.h"

#include <atomic>
#include <cstdio>

namespace velmora::testservice {
namespace {

std::atomic<int> livePipelines{0};

GstBusSyncReply logBusMessage(GstBus *, GstMessage *message, gpointer)
{
    // Nothing waits on the bus: streaming tasks get threads that stopping them joins, errors are written
    // out, everything is dropped.
    joinStreamingThreads(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::fprintf(stderr, "velmora_testservice: sfu %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                     error ? error->message : "?");
        g_clear_error(&error);
    }
    // A dropped message is the handler's to free: it holds its source element, and with it the pipeline.
    gst_message_unref(message);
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
    livePipelines.fetch_add(1);
    g_object_weak_ref(G_OBJECT(pipeline), [](gpointer, GObject *) { livePipelines.fetch_sub(1); }, nullptr);
    return pipeline;
}

int liveSfuPipelines()
{
    return livePipelines.load();
}

} // namespace velmora::testservice
