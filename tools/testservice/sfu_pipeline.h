#pragma once

#include <QString>

typedef struct _GstElement GstElement;

namespace velmora::testservice {

// A new GStreamer pipeline of the SFU (owned by the caller: gst_object_unref), whose errors are written
// to standard error; nothing else waits on its bus.
GstElement *newSfuPipeline(const QString &name);

// The SFU's pipelines that exist: made and not yet freed, wherever a reference to one is still held.
int liveSfuPipelines();

} // namespace velmora::testservice
