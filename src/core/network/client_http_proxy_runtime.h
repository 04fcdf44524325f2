#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace velmora::storage {
class PreferencesStore;
}

namespace velmora::network {

// The proxy rule in force for every HTTP connection of the process, REST and WebSocket alike: one
// instance, filled from the preferences at start-up and again on every save.
class ClientHttpProxyRuntime
{
public:
    // Why a typed proxy address cannot be used.
    enum class AddressProblem { missingPort, invalidPort, invalidAddress };

    static ClientHttpProxyRuntime &instance();

    bool bypassSystemProxy() const { return m_bypassSystem; }
    bool useCustomProxy() const { return m_useCustom; }
    // "host:port", or "" when none (or when the stored address is unusable).
    const QString &hostAndPort() const { return m_hostAndPort; }

    // Takes the three proxy preferences. An address that cannot be used (no port, say) counts as none,
    // so the environment decides, and is logged.
    void apply(const storage::PreferencesStore &store);
    void set(bool bypassSystem, bool useCustom, const QString &typedAddress);

    // Normalizes a typed address: "" for blank text; for an http or https URL with a host, host:port
    // (the URL's port, else 80 or 443; path, user and query dropped); anything else trimmed as typed.
    static QString parseClientProxyHostPort(const QString &text);
    // What is wrong with a typed address once normalized, none when it is usable (or blank).
    static std::optional<AddressProblem> addressProblem(const QString &text);
    static QString addressProblemText(AddressProblem problem, bool chinese);

    // The directive for one connection: "PROXY host:port" or "DIRECT".
    QString resolveFindProxy(const QUrl &url) const;

    // The directive that the environment gives (HTTP_PROXY, HTTPS_PROXY, NO_PROXY, either case), read
    // through `lookup` (the process environment by default).
    using EnvironmentLookup = std::function<QByteArray(const char *name)>;
    static QString environmentDirective(const QUrl &url, const EnvironmentLookup &lookup);
    void setEnvironmentLookup(EnvironmentLookup lookup); // tests; empty restores the process's

private:
    bool m_bypassSystem = false;
    bool m_useCustom = false;
    QString m_hostAndPort;
    EnvironmentLookup m_environment;
};

} // namespace velmora::network
