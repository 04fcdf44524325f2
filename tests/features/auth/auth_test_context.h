#pragma once

// One state container wired as the client wires it for the account features: fake secure storage,
// preferences in a temporary folder, the platform languages fixed, the HTTP client on `baseUrl`, the
// kick handler installed and navigation recorded.

#include "features/auth/application/auth_session_kick_coordinator.h"

#include "core/network/api_client.h"
#include "core/platform/platform_providers.h"
#include "core/platform/plugin_names.h"
#include "core/platform/plugin_registry.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/snack_bar_messenger.h"
#include "l10n/locale_settings.h"
#include "support/fake_secure_storage.h"

#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace velmora::testing {

class AuthTestContext
{
public:
    // The default base URL is a closed port of this machine: nothing leaves it.
    explicit AuthTestContext(const QString &baseUrl = QStringLiteral("http://127.0.0.1:9"),
                             QList<l10n::AppLocale> platformLocales = {l10n::AppLocale::parse(u"en-US")})
    {
        registry.add(QString(platform::kSecureStoragePlugin), &storage);
        container.set(platform::pluginRegistryProvider, &registry);
        const QString preferencesFile = preferencesDir.filePath(QStringLiteral("preferences.json"));
        container.overrideWith(storage::preferencesFilePathProvider,
                               state::Provider<QString>([preferencesFile](state::Ref) { return preferencesFile; }));
        container.overrideWith(network::httpClientOptionsProvider,
                               state::Provider<network::HttpClientOptions>([baseUrl](state::Ref) {
                                   network::HttpClientOptions options = network::defaultHttpClientOptions();
                                   options.baseUrl = baseUrl;
                                   return options;
                               }));
        container.set(l10n::platformLocalesProvider, std::move(platformLocales));
        container.set(auth::authKickNavigateProvider,
                      [this](const QString &location) { navigations.append(location); });
        auth::installAuthSessionKickHandler(container);
    }

    ~AuthTestContext() { design::appRootScaffoldMessengerKey().attach(nullptr); }

    // Gives the root messenger a host, as the root view does.
    design::SnackBarMessenger &attachMessenger()
    {
        host = std::make_unique<QWidget>();
        host->resize(414, 736);
        messenger = new design::SnackBarMessenger(host.get()); // owned by the host
        design::appRootScaffoldMessengerKey().attach(messenger);
        return *messenger;
    }

    QString notice() const { return messenger ? messenger->currentMessage() : QString(); }

    std::shared_ptr<auth::AuthSessionKickCoordinator> coordinator()
    {
        return container.read(auth::authSessionKickCoordinatorProvider);
    }

    FakeSecureStorage storage;
    platform::PluginRegistry registry;
    QTemporaryDir preferencesDir;
    QStringList navigations;
    std::unique_ptr<QWidget> host;
    QPointer<design::SnackBarMessenger> messenger;
    state::ProviderContainer container; // last: its providers go before what they point to
};

// The snack bar's text when the session is signed out by a sign-in elsewhere, in English.
inline const QString kEnglishKickNotice =
    QStringLiteral("Your account signed in on another device. This session was signed out.");

} // namespace velmora::testing
