/*
 * Opens the network library at most once through httpBackend() and hands its backend to callers,
 * keeping the outcome in one process-wide BackendState. The proxy rule and the backend may arrive
 * in either order: whichever comes second triggers the installation. The state has no lock, so
 * calls must stay on one thread.
 */
#include "core/network/http_backend_library.h"

#include "core/log/log.h"
#include "core/network/client_http_proxy_runtime.h"
#include "core/network/http_backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <memory>
#include <vector>

namespace velmora::network {
namespace {

struct BackendState
{
    // Set by the first attempt, even a failed one, so a missing library is not tried and logged
    // again on every request.
    bool attempted = false;
    HttpBackend *backend = nullptr;
    QString error;
    // Remembers a request for the proxy rule made before there was a backend to install it on.
    bool proxyRuleWanted = false;
};

BackendState &state()
{
    static BackendState s;
    return s;
}

void installProxyRuleOn(HttpBackend &backend)
{
    // The runtime is asked anew for each URL, so preferences saved later apply without installing
    // the rule again.
    backend.installProxyRule([](const QUrl &url) { return ClientHttpProxyRuntime::instance().resolveFindProxy(url); });
}

std::vector<std::unique_ptr<QLibrary>> &openedLibraries()
{
    static std::vector<std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

QString defaultLibraryPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app_network.so"));
}

} // namespace

HttpBackend *openHttpBackendLibrary(const QString &path, QString *error)
{
    auto library = std::make_unique<QLibrary>(path);
    if (!library->load()) {
        if (error)
            *error = library->errorString();
        return nullptr;
    }
    // resolve() gives null when the symbol is absent; that and an entry returning null are both
    // reported as a missing symbol.
    const auto entry = reinterpret_cast<HttpBackendFunction>(library->resolve(kHttpBackendSymbol));
    HttpBackend *backend = entry ? entry() : nullptr;
    if (!backend) {
        if (error)
            *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(kHttpBackendSymbol));
        library->unload();
        return nullptr;
    }
    // Kept loaded: transports and the proxy factory run its code until the process ends.
    openedLibraries().push_back(std::move(library));
    return backend;
}

HttpBackend *httpBackend(QString *error)
{
    BackendState &s = state();
    if (!s.attempted) {
        s.attempted = true;
        s.backend = openHttpBackendLibrary(defaultLibraryPath(), &s.error);
        // The rule goes in before the backend is returned, hence before a caller can open a
        // connection with it.
        if (!s.backend)
            log::write(u"network", u"network_library_unavailable", {{QStringLiteral("error"), s.error}});
        else if (s.proxyRuleWanted)
            installProxyRuleOn(*s.backend);
    }
    if (!s.backend && error)
        *error = s.error;
    return s.backend;
}

void useHttpBackend(HttpBackend *backend)
{
    BackendState &s = state();
    // Counts as the attempt, so httpBackend() never opens the library over the backend given here.
    s.attempted = true;
    s.backend = backend;
    s.error.clear();
    if (s.backend && s.proxyRuleWanted)
        installProxyRuleOn(*s.backend);
}

void installHttpProxyRule()
{
    BackendState &s = state();
    s.proxyRuleWanted = true;
    if (s.backend)
        installProxyRuleOn(*s.backend);
}

} // namespace velmora::network
