#pragma once

typedef struct _GstMessage GstMessage;

namespace velmora::testservice {

// GStreamer runs a pipeline's streaming tasks on threads of GLib's shared pool, which end on their own
// some time after the task has stopped. Called with every message of a pipeline's bus, from its sync
// handler, this gives each task that the pipeline starts a thread of its own instead, which stopping the
// task joins: once the pipeline is back in its NULL state, none of its streaming threads is left.
void joinStreamingThreads(GstMessage *message);

} // namespace velmora::testservice
