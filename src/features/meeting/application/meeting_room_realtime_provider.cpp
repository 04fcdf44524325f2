#include "features/meeting/application/meeting_room_realtime_provider.h"

#include "features/meeting/application/meeting_room_event_socket_loop.h"
#include "features/meeting/application/meeting_room_realtime_url.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/api_client.h"

#include <QPointer>

namespace velmora::meeting {
namespace {

struct BuildState
{
    bool disposed = false;
    QPointer<MeetingRoomEventSocketLoop> loop;
};

QCoro::Task<> connectRoom(state::Ref ref, state::StreamSink<QJsonObject> sink, std::shared_ptr<BuildState> build,
                          qint64 roomId)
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
    if (build->disposed || !ref.isCurrent() || !token || token->isEmpty())
        co_return;

    const QUrl url = meetingRoomRealtimeUrl(ref.read(network::httpClientOptionsProvider).baseUrl, *token, roomId);
    auto *loop = new MeetingRoomEventSocketLoop(url, [sink](QJsonObject event) { sink.add(std::move(event)); });
    build->loop = loop;
    loop->start();
}

} // namespace

const state::Family<qint64, state::StreamProvider<QJsonObject>> meetingRoomRealtimeStreamProvider([](qint64 roomId) {
    return state::StreamProvider<QJsonObject>([roomId](state::Ref ref, state::StreamSink<QJsonObject> sink) {
               if (roomId <= 0)
                   return;
               auto build = std::make_shared<BuildState>();
               ref.onDispose([build] {
                   build->disposed = true;
                   if (build->loop)
                       build->loop->dispose();
               });
               async::fireAndForget(connectRoom(ref, std::move(sink), build, roomId), "meeting_realtime");
           })
        .autoDispose();
});

} // namespace velmora::meeting
