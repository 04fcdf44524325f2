#pragma once

namespace velmora::testservice {

// Ends the threads that GStreamer and GLib would otherwise let end on their own at some later moment, and
// waits until they are gone: idle threads of GLib's pools (GStreamer's streaming threads return there)
// end when told to, and webrtcbin does not join the thread of a connection it has closed. Called on the way
// out, once every pipeline has stopped, so that no thread is still ending when the process does: the leak
// check at exit stops every thread, and one that is halfway out crashes it.
void settleMediaThreads();

} // namespace velmora::testservice
