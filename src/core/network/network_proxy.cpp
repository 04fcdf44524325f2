/*
 * Loads the proxy preferences at start-up and saves later changes to them. Both coroutines await
 * the preferences store and hand it to the one ClientHttpProxyRuntime instance. Saving also raises
 * a counter, which tells its watchers that the settings have changed.
 */
#include "core/network/network_proxy.h"

#include "core/log/log.h"
#include "core/network/client_http_proxy_runtime.h"
#include "core/network/http_backend_library.h"
#include "core/storage/storage_providers.h"

#include <stdexcept>

namespace velmora::network {

QCoro::Task<> initAppHttpProxyFromPrefs(state::ProviderContainer &container)
{
    try {
        const storage::PreferencesStore store = co_await container.future(storage::preferencesStoreProvider);
        ClientHttpProxyRuntime::instance().apply(store);
    } catch (const std::exception &error) {
        // Logged and not rethrown, so that the rule below is still installed.
        log::write(u"network", u"proxy_preferences_unavailable", {{QStringLiteral("error"), error.what()}});
    }
    installHttpProxyRule();
}

QCoro::Task<> saveClientProxySettings(state::ProviderContainer &container, QString address, bool bypassSystem,
                                      bool useCustom, bool chinese)
{
    if (useCustom) {
        if (const auto problem = ClientHttpProxyRuntime::addressProblem(address))
            throw std::invalid_argument(ClientHttpProxyRuntime::addressProblemText(*problem, chinese).toStdString());
    }
    // Only the address is kept across the suspensions, so the container must outlive the task.
    state::ProviderContainer *target = &container;
    const storage::PreferencesStore store = co_await target->future(storage::preferencesStoreProvider);
    std::exception_ptr writeFailure;
    try {
        QCoro::Task<> saving = store.setClientProxySettings(address, bypassSystem, useCustom);
        co_await std::move(saving);
    } catch (...) {
        writeFailure = std::current_exception(); // in memory already: applied now, reported below
    }
    // Applied before the counter moves, so that whatever reacts to the counter finds the new
    // settings in place.
    ClientHttpProxyRuntime::instance().apply(store);
    // Only the change matters, not the number: the first save turns 0 into 1.
    target->set(networkProxyReloadProvider, target->read(networkProxyReloadProvider) + 1);
    if (writeFailure)
        std::rethrow_exception(writeFailure);
}

const state::StateProvider<int> networkProxyReloadProvider([](state::Ref) { return 0; });

} // namespace velmora::network
