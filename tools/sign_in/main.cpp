// velmora_sign_in SERVICE NAME PASSWORD
//
// Signs NAME in against the service at the address SERVICE (the one the client is built for) and stores the session where velmorax looks for it
// (the secure storage service, in the Secret Service of the session bus it runs in), so that a velmorax
// started afterwards in the same session opens signed in. scripts/run-client.sh uses it to start several
// people side by side, each in a private session bus of their own. Prints nothing on success; a failure
// is printed on standard error with exit status 1.

#include "core/async/fire_and_forget.h"
#include "core/network/api_client.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/state/provider_container.h"
#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"
#include "plugins/secure_storage/secure_storage_service.h"

#include <QCoreApplication>

#include <cstdio>

using namespace velmora;

namespace {

QCoro::Task<> signIn(state::ProviderContainer &container, QString name, QString password)
{
    int status = 0;
    try {
        const auth::AuthRepository repository = container.read(auth::authRepositoryProvider);
        auto loggingIn = repository.login(name, password);
        const auth::AuthTokens tokens = co_await loggingIn;
        auto storing = container.notifier(auth::authSessionProvider).signIn(tokens.accessToken, tokens.refreshToken);
        co_await storing;
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "velmora_sign_in: %s: %s\n", qPrintable(name), failure.what());
        status = 1;
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: velmora_sign_in SERVICE NAME PASSWORD\n");
        return 2;
    }
    network::useHttpBackend(velmora_http_backend());
    plugins::SecureStorageService storage;
    platform::PluginRegistry registry;
    registry.add(QString(platform::kSecureStoragePlugin), &storage);
    int status = 0;
    {
        state::ProviderContainer container;
        container.set(platform::pluginRegistryProvider, &registry);
        const QString service = arguments[1];
        container.overrideWith(network::httpClientOptionsProvider,
                               state::Provider<network::HttpClientOptions>([service](state::Ref) {
                                   network::HttpClientOptions http = network::defaultHttpClientOptions();
                                   http.baseUrl = service;
                                   return http;
                               }));
        async::fireAndForget(signIn(container, arguments[2], arguments[3]), "sign-in");
        status = application.exec();
    }
    return status;
}
