/*
 * Ties a socket loop to one provider build: attach() hooks end() to the build's disposal, and
 * open() starts the loop that feeds the sink.
 */
#include "core/realtime/event_socket_stream.h"

namespace velmora::realtime {

std::shared_ptr<EventSocketStream> EventSocketStream::attach(const state::Ref &ref)
{
    auto stream = std::make_shared<EventSocketStream>();
    ref.onDispose([stream] { stream->end(); });
    return stream;
}

void EventSocketStream::open(QUrl url, EventSocketSettings settings, state::StreamSink<QJsonObject> sink,
                             EventSocketLoop::SessionCheck sessionCheck)
{
    if (m_ended)
        return;
    // A repeated open() replaces the earlier loop, so two never feed sinks at once.
    if (m_loop)
        m_loop->dispose();
    // Has no parent: the loop deletes itself after dispose(), and the QPointer then turns null.
    m_loop = new EventSocketLoop(
        std::move(url), std::move(settings), [sink](QJsonObject event) { sink.add(std::move(event)); },
        std::move(sessionCheck));
    m_loop->start();
}

void EventSocketStream::end()
{
    // Makes a late open(), from a build that was still waiting, do nothing.
    m_ended = true;
    if (m_loop)
        m_loop->dispose();
}

} // namespace velmora::realtime
