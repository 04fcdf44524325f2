#include "features/im/application/realtime/im_realtime_provider.h"

#include "features/im/application/realtime/im_event_socket_loop.h"
#include "features/im/application/realtime/im_realtime_hooks.h"
#include "features/im/application/realtime/im_realtime_url.h"
#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/log/log.h"
#include "core/network/api_client.h"

#include <QPointer>

namespace velmora::im {
namespace {

struct BuildState
{
    bool disposed = false;
    QPointer<ImEventSocketLoop> loop;
};

// Asks for the profile: a refused session makes the shared client's session check kick the user.
QCoro::Task<> checkSession(std::shared_ptr<network::HttpClient> http)
{
    auto request = http->get(QStringLiteral("/me"));
    co_await std::move(request);
}

QCoro::Task<> connectRealtime(state::Ref ref, state::StreamSink<QJsonObject> sink, std::shared_ptr<BuildState> build)
{
    std::optional<QString> token;
    try {
        auto session = ref.watchFuture(auth::authSessionProvider);
        token = co_await std::move(session);
    } catch (...) {
        if (!build->disposed && ref.isCurrent())
            sink.addError(std::current_exception());
        co_return;
    }
    if (build->disposed || !ref.isCurrent() || !token || token->isEmpty())
        co_return;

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
        if (build->disposed || !ref.isCurrent())
            co_return;
    }

    const QUrl url = imRealtimeUrl(ref.read(network::httpClientOptionsProvider).baseUrl, *token);
    state::ProviderContainer *container = &ref.container();
    auto *loop = new ImEventSocketLoop(
        url, [sink](QJsonObject event) { sink.add(std::move(event)); },
        [container] {
            async::fireAndForget(checkSession(container->read(network::httpClientProvider)), "im_realtime");
        });
    build->loop = loop;
    log::write(u"im_realtime", u"connect", {{"url", imRealtimeUrlForLog(url)}});
    loop->start();
}

} // namespace

const state::StreamProvider<QJsonObject> imRealtimeProvider([](state::Ref ref, state::StreamSink<QJsonObject> sink) {
    auto build = std::make_shared<BuildState>();
    ref.onDispose([build] {
        build->disposed = true;
        if (build->loop)
            build->loop->dispose();
    });
    async::fireAndForget(connectRealtime(ref, std::move(sink), build), "im_realtime");
});

} // namespace velmora::im
