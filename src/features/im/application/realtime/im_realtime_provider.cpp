/*
 * Turns the signed-in session into a stream of IM events. Each build waits for the access token,
 * then for local notifications to be prepared, and only then opens the socket that feeds the sink.
 * A build can be replaced during either wait, so it checks afterwards that its stream and ref
 * still stand before it goes on.
 */
#include "features/im/application/realtime/im_realtime_provider.h"

#include "features/im/application/realtime/im_event_socket.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/api_client.h"
#include "core/realtime/event_socket_stream.h"

namespace velmora::im {
namespace {

// Asks for the profile: a refused session makes the shared client's session check kick the user.
QCoro::Task<> checkSession(std::shared_ptr<network::HttpClient> http)
{
    auto request = http->get(QStringLiteral("/me"));
    co_await std::move(request);
}

QCoro::Task<> connectRealtime(state::Ref ref, state::StreamSink<QJsonObject> sink,
                              std::shared_ptr<realtime::EventSocketStream> stream)
{
    std::optional<QString> token;
    try {
        auto session = ref.watchFuture(auth::authSessionProvider);
        token = co_await std::move(session);
    } catch (...) {
        // A failed session lookup is reported only by a build that still counts; a replaced one
        // ends silently.
        if (!stream->ended() && ref.isCurrent())
            sink.addError(std::current_exception());
        co_return;
    }
    if (stream->ended() || !ref.isCurrent() || !token || token->isEmpty())
        co_return;

    // The hooks are copied into the coroutine frame, so the callback outlives the wait even if the
    // provider's value is replaced meanwhile.
    const ImRealtimeHooks hooks = ref.read(imRealtimeHooksProvider);
    if (hooks.prepareLocalNotifications) {
        // Events matter more than their notifications: a failure here does not keep the socket closed.
        try {
            auto prepare = hooks.prepareLocalNotifications(ref.container());
            co_await std::move(prepare);
        } catch (const std::exception &error) {
            log::write(u"im_realtime", u"notifications_unprepared", {{"error", error.what()}});
        } catch (...) {
            log::write(u"im_realtime", u"notifications_unprepared");
        }
        // Without this second check, a build replaced during the preparation would open a socket
        // with its old token.
        if (stream->ended() || !ref.isCurrent())
            co_return;
    }

    const QUrl url = imRealtimeUrl(ref.read(network::httpClientOptionsProvider).baseUrl, *token);
    // The callback keeps a plain pointer, so the container has to outlive the stream. The HTTP
    // client is looked up anew for each check.
    state::ProviderContainer *container = &ref.container();
    stream->open(url, imEventSocketSettings(), std::move(sink), [container] {
        async::fireAndForget(checkSession(container->read(network::httpClientProvider)), "im_realtime");
    });
}

} // namespace

const state::StreamProvider<QJsonObject> imRealtimeProvider([](state::Ref ref, state::StreamSink<QJsonObject> sink) {
    async::fireAndForget(connectRealtime(ref, std::move(sink), realtime::EventSocketStream::attach(ref)), "im_realtime");
});

} // namespace velmora::im
