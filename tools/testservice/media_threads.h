#pragma once

#include <QList>

typedef struct _GstElement GstElement;

namespace velmora::testservice {

// Threads that GStreamer and GLib start and never join: each ends on its own once its work is over, at a
// moment nobody waits for. The process waits for each of them by id, so that none is still ending when the
// process does: the leak check at exit stops every thread, and one that is halfway out crashes it.

// The threads of `webrtcbin` that it lets go unjoined: its own and its ICE agent's. They end when it is
// stopped and freed; taken while it still runs.
QList<int> webrtcbinThreads(GstElement *webrtcbin);

// Waits until each of `threads` (ids of this process's threads) has ended, a few seconds at most; says on
// standard error which have not.
void waitUntilEnded(const QList<int> &threads);

// On the way out, once every pipeline is freed: the idle threads of GLib's pools (GStreamer's
// asynchronous calls and GLib's own tasks run there) end now, and this returns once they are gone.
void endMediaThreads();

} // namespace velmora::testservice
