/*
 * Feeds a room's provider from its event socket. Building the provider attaches a socket stream to
 * the ref and starts a detached coroutine, which waits for the session token and then opens the
 * stream with the room's address, settings and sink.
 */
#include "features/meeting/application/meeting_room_realtime_provider.h"

#include "features/meeting/application/meeting_room_event_socket.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/realtime/event_socket_stream.h"

namespace velmora::meeting {
namespace {

// The arguments are taken by value because the coroutine goes on after the provider's build
// function has returned.
QCoro::Task<> connectRoom(state::Ref ref, state::StreamSink<QJsonObject> sink,
                          std::shared_ptr<realtime::EventSocketStream> stream, qint64 roomId)
{
    std::optional<QString> token;
    try {
        auto session = ref.watchFuture(auth::authSessionProvider);
        token = co_await std::move(session);
    } catch (...) {
        // Without a session there is nothing to follow; the pages keep polling.
        log::write(u"meeting_realtime", u"no_session", {{"room_id", roomId}});
        co_return;
    }
    // The build may have been replaced or the stream ended during the wait for the token; opening
    // now would connect a socket for an outdated build.
    if (stream->ended() || !ref.isCurrent() || !token || token->isEmpty())
        co_return;

    const QUrl url = meetingRoomRealtimeUrl(ref.read(network::httpClientOptionsProvider).baseUrl, *token, roomId);
    stream->open(url, meetingRoomEventSocketSettings(), std::move(sink));
}

} // namespace

const state::Family<qint64, state::StreamProvider<QJsonObject>> meetingRoomRealtimeStreamProvider([](qint64 roomId) {
    return state::StreamProvider<QJsonObject>([roomId](state::Ref ref, state::StreamSink<QJsonObject> sink) {
               if (roomId <= 0)
                   return;
               async::fireAndForget(connectRoom(ref, std::move(sink), realtime::EventSocketStream::attach(ref), roomId),
                                    "meeting_realtime");
           })
        .autoDispose();
});

} // namespace velmora::meeting
