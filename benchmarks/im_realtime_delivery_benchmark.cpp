// Delivery over the event socket: Bob's client sends a message through the REST side and Alice's
// client, signed in beside it in its own container, receives the "message_created" event where the
// dispatcher listens. Loopback against tools/testservice; prints the median and the 99th percentile
// of 200 deliveries.

#include "figure.h"
#include "percentile.h"

#include "features/im/application/realtime/im_realtime_provider.h"
#include "features/im/data/im_repository.h"
#include "features/auth/application/auth_session.h"

#include "core/network/api_client.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/storage/storage_providers.h"
#include "support/fake_secure_storage.h"
#include "support/test_service_launcher.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using velmora::benchmarks::percentile;

namespace {

using namespace velmora;

constexpr int kDeliveries = 200;
// Bob sends every message into this conversation. Alice's listener matches on the client message
// id alone and does not look at the conversation.
constexpr qint64 kAliceBobChat = 101;

// A client's container signed in with `token` against the service.
struct SignedInClient
{
    // Puts the token straight into the fake secure storage, so the client counts as signed in
    // without a login of its own. Storage, registry and overrides are all in place before main
    // first listens to or reads the container.
    SignedInClient(const QString &baseUrl, const QString &token)
    {
        storage.values.insert(QStringLiteral("access_token"), token);
        registry.add(QString(platform::kSecureStoragePlugin), &storage);
        container.set(platform::pluginRegistryProvider, &registry);
        const QString preferencesFile = preferencesDir.filePath(QStringLiteral("preferences.json"));
        container.overrideWith(storage::preferencesFilePathProvider,
                               state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
        // `baseUrl` is captured by value because the lambda outlives the constructor, while the
        // reference may be bound to a temporary of the caller.
        container.overrideWith(network::httpClientOptionsProvider,
                               state::Provider<network::HttpClientOptions>([baseUrl](state::Ref) {
                                   network::HttpClientOptions options = network::defaultHttpClientOptions();
                                   options.baseUrl = baseUrl;
                                   return options;
                               }));
    }

    // The order matters: members are destroyed in reverse, so the container goes first, while the
    // registry and storage it was given by address still exist.
    testing::FakeSecureStorage storage;
    platform::PluginRegistry registry;
    QTemporaryDir preferencesDir;
    state::ProviderContainer container;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    network::useHttpBackend(velmora_http_backend());
    testing::TestServiceLauncher launcher;
    launcher.start();
    // Blocks until the service answers with a token. The password follows from the name: "alice"
    // signs in with "alice-password".
    const auto login = [&](const char *name) {
        return testing::waitFor(launcher.login(QString::fromLatin1(name), QStringLiteral("%1-password").arg(name)));
    };
    SignedInClient alice(launcher.baseUrl(), login("alice"));
    SignedInClient bob(launcher.baseUrl(), login("bob"));

    QString awaited; // the client message id Alice waits for
    bool arrived = false;
    QElapsedTimer timer; // started at each send
    qint64 arrivalNs = 0;
    bool connected = false;
    // Declared after the variables its callback captures by reference, so it is destroyed before
    // them. It has to stay in scope for all rounds.
    const state::Subscription socket = alice.container.listen(
        im::imRealtimeProvider, [&](const state::AsyncValue<QJsonObject> &value) {
            // Loading and error states carry no event to read, and the dereference below needs a
            // value.
            if (value.isLoading() || !value.hasValue())
                return;
            const QJsonObject &event = *value.value();
            const QString name = event.value(QStringLiteral("event")).toString();
            connected = connected || name == QStringLiteral("connected");
            // Each round has its own id, so a late event from an earlier round cannot end the
            // current one.
            if (name == QStringLiteral("message_created")
                && event.value(QStringLiteral("data")).toObject().value(QStringLiteral("client_msg_id")).toString() == awaited) {
                // The time is taken here in the callback, so whatever main still waits for
                // afterwards does not enter the figure.
                arrivalNs = timer.nsecsElapsed();
                arrived = true;
            }
        });
    // Sending starts only after the "connected" event, which keeps the time for setting up the
    // socket out of the first round.
    if (!QTest::qWaitFor([&] { return connected; }, 10000)) {
        std::fprintf(stderr, "alice's socket did not connect\n");
        return 1;
    }
    const im::ImRepository repository = bob.container.read(im::imRepositoryProvider);
    std::vector<double> millis;
    // Rounds -10 to -1 are sent and awaited like the others but not recorded, so 210 messages go
    // out and 200 are counted. A round ends before the next begins, so one message is under way at
    // a time.
    for (int i = -10; i < kDeliveries; ++i) { // ten rounds to warm up
        // The id, the flag and the timer are set before the send, because the callback can run
        // while the REST answer is still awaited.
        awaited = QStringLiteral("bench-%1").arg(i);
        arrived = false;
        timer.start();
        auto send = repository.sendMessage(kAliceBobChat, awaited, QStringLiteral("延迟测试 %1").arg(i),
                                           QStringLiteral("text"));
        // The event may come before or after the REST answer; only its arrival is measured.
        testing::waitFor(std::move(send));
        if (!arrived && !QTest::qWaitFor([&] { return arrived; }, 5000)) {
            std::fprintf(stderr, "message %d never arrived\n", i);
            return 1;
        }
        // Nanoseconds become milliseconds: 2,500,000 ns is stored as 2.5.
        if (i >= 0)
            millis.push_back(double(arrivalNs) / 1e6);
    }
    // `max_element` is dereferenced without a check: a round that fails returns from main earlier,
    // so 200 values are present here.
    std::printf("realtime delivery over loopback, %d messages: median %.2f ms, p99 %.2f ms, max %.2f ms\n",
                kDeliveries, percentile(millis, 0.5), percentile(millis, 0.99),
                *std::max_element(millis.begin(), millis.end()));
    benchmarks::printFigure("delivery.median_ms", percentile(millis, 0.5));
    benchmarks::printFigure("delivery.p99_ms", percentile(millis, 0.99));
    return 0;
}
