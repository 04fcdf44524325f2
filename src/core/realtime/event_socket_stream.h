#pragma once

#include "core/realtime/event_socket_loop.h"
#include "core/state/providers.h"

#include <QJsonObject>
#include <QPointer>

#include <memory>

namespace velmora::realtime {

// The event socket of one build of a stream provider: the build learns its address (it may wait for a
// token first), opens the socket, and the socket ends with the build (an invalidation, a rebuild of
// what it watches, or its last watcher gone).
class EventSocketStream
{
public:
    // A stream for the build of `ref`, ended when that build is disposed.
    static std::shared_ptr<EventSocketStream> attach(const state::Ref &ref);

    // The build has been disposed: nothing opens any more.
    bool ended() const { return m_ended; }

    // Opens the loop, which adds every event to `sink`; nothing when the build has ended.
    void open(QUrl url, EventSocketSettings settings, state::StreamSink<QJsonObject> sink,
              EventSocketLoop::SessionCheck sessionCheck = {});

private:
    void end();

    bool m_ended = false;
    QPointer<EventSocketLoop> m_loop;
};

} // namespace velmora::realtime
