// The desktop proxy rule: address normalization, the directive for each setting, the environment's
// proxy, and the process-wide factory that every HTTP request and WebSocket of the client consults.

#include "core/network/api_client.h"
#include "core/network/client_http_proxy_runtime.h"
#include "core/network/network_proxy.h"
#include "core/network/qt_network/velx_http_overrides.h"
#include "core/state/provider_container.h"
#include "core/storage/storage_providers.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroWebSocket>
#include <QHash>
#include <QNetworkProxyFactory>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace velmora::network;
using velmora::testing::TestServiceLauncher;
namespace vt = velmora::testing;
namespace state = velmora::state;
namespace storage = velmora::storage;

namespace {

using AddressProblem = ClientHttpProxyRuntime::AddressProblem;

// A runtime of its own with an empty environment, so that the machine's proxy variables never leak in.
class ProxyRuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runtime.setEnvironmentLookup([this](const char *name) { return environment.value(QByteArray(name)); });
    }

    QString directive(const char *url) const { return runtime.resolveFindProxy(QUrl(QString::fromLatin1(url))); }

    ClientHttpProxyRuntime runtime;
    QHash<QByteArray, QByteArray> environment;
};

TEST_F(ProxyRuleTest, TypedAddressesNormalize)
{
    struct Case
    {
        const char *typed;
        const char *hostAndPort;
        std::optional<AddressProblem> problem;
    };
    const Case cases[] = {
        {"http://127.0.0.1", "127.0.0.1:80", std::nullopt},
        {"https://127.0.0.1", "127.0.0.1:443", std::nullopt},
        {"http://127.0.0.1:7890/x?y=1", "127.0.0.1:7890", std::nullopt},
        {"http://user:pw@proxy.lan:3128", "proxy.lan:3128", std::nullopt},
        {"  127.0.0.1:7890  ", "127.0.0.1:7890", std::nullopt},
        {"localhost:7890", "localhost:7890", std::nullopt},
        {"http://[::1]:8080", "[::1]:8080", std::nullopt},
        {"   ", "", std::nullopt},
        // Taken as typed, but unusable: a directive without a port breaks every connection.
        {"127.0.0.1", "127.0.0.1", AddressProblem::missingPort},
        {"proxy.lan:", "proxy.lan:", AddressProblem::missingPort},
        {"proxy.lan:99999", "proxy.lan:99999", AddressProblem::invalidPort},
        {"proxy.lan:http", "proxy.lan:http", AddressProblem::invalidPort},
        {"socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080", AddressProblem::invalidAddress},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ClientHttpProxyRuntime::parseClientProxyHostPort(QString::fromLatin1(c.typed)),
                  QString::fromLatin1(c.hostAndPort))
            << c.typed;
        EXPECT_EQ(ClientHttpProxyRuntime::addressProblem(QString::fromLatin1(c.typed)), c.problem) << c.typed;
    }
    EXPECT_EQ(ClientHttpProxyRuntime::addressProblemText(AddressProblem::missingPort, true),
              QStringLiteral("代理地址缺少端口，例如 127.0.0.1:7890"));
}

TEST_F(ProxyRuleTest, DirectiveFollowsTheSettings)
{
    environment.insert("HTTP_PROXY", "http://envproxy:3128");

    runtime.set(false, true, QStringLiteral("http://127.0.0.1"));
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("PROXY 127.0.0.1:80"));
    runtime.set(true, true, QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("PROXY 127.0.0.1:7890"));

    // Manual on without an address: the environment decides, even with bypass on.
    runtime.set(true, true, QString());
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("PROXY envproxy:3128"));
    // An unusable stored address counts as none.
    runtime.set(false, true, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(runtime.hostAndPort(), QString());
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("PROXY envproxy:3128"));

    // Manual off and bypass on: always direct.
    runtime.set(true, false, QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("DIRECT"));

    // Both off: the environment decides.
    runtime.set(false, false, QStringLiteral("127.0.0.1:7890"));
    EXPECT_EQ(directive("http://api.example.com/me"), QStringLiteral("PROXY envproxy:3128"));
}

TEST_F(ProxyRuleTest, EnvironmentProxyBySchemeWithNoProxyExceptions)
{
    environment.insert("http_proxy", "lower:1");
    environment.insert("HTTP_PROXY", "upper:2");
    environment.insert("HTTPS_PROXY", "https://secure-proxy");
    environment.insert("NO_PROXY", "internal.lan, .corp.example");
    EXPECT_EQ(directive("http://a.example/x"), QStringLiteral("PROXY lower:1"));
    EXPECT_EQ(directive("ws://a.example/im/ws"), QStringLiteral("PROXY lower:1"));
    EXPECT_EQ(directive("https://a.example/x"), QStringLiteral("PROXY secure-proxy:1080"));
    EXPECT_EQ(directive("wss://a.example/im/ws"), QStringLiteral("PROXY secure-proxy:1080"));
    EXPECT_EQ(directive("http://internal.lan/x"), QStringLiteral("DIRECT"));
    EXPECT_EQ(directive("http://git.corp.example/x"), QStringLiteral("DIRECT"));
    EXPECT_EQ(directive("http://corp.example/x"), QStringLiteral("DIRECT"));
    environment.clear();
    EXPECT_EQ(directive("https://a.example/x"), QStringLiteral("DIRECT"));
}

TEST(VelxHttpOverridesTest, DirectivesBecomeQtProxies)
{
    const auto proxy = VelxHttpOverrides::proxiesForDirective(QStringLiteral("PROXY 127.0.0.1:7890"));
    ASSERT_EQ(proxy.size(), 1);
    EXPECT_EQ(proxy.first().type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.first().hostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(proxy.first().port(), 7890);
    for (const char *directive : {"DIRECT", "PROXY 127.0.0.1", "PROXY ", "garbage"})
        EXPECT_EQ(VelxHttpOverrides::proxiesForDirective(QString::fromLatin1(directive)).first().type(),
                  QNetworkProxy::NoProxy)
            << directive;
}

// The whole road: saved settings, the process-wide factory, and the test proxy counting what passes.
//
// Qt never asks the proxy factory for localhost or loopback addresses, so the client talks to the
// service as http://0.0.0.0:<port>: Linux delivers a connection to 0.0.0.0 to this machine's loopback,
// and Qt does not count that address as local. The test proxy forwards to 127.0.0.1 only.
class ProxyRoadTest : public velmora::testing::TestServiceSuite
{
protected:
    static void TearDownTestSuite()
    {
        TestServiceSuite::TearDownTestSuite();
        QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
        ClientHttpProxyRuntime::instance().set(false, false, QString());
        ClientHttpProxyRuntime::instance().setEnvironmentLookup({});
    }

    void SetUp() override
    {
        TestServiceSuite::SetUp();
        ClientHttpProxyRuntime::instance().setEnvironmentLookup([](const char *) { return QByteArray(); });
        container.overrideWith(storage::preferencesFilePathProvider, state::Provider<QString>([this](state::Ref) {
                                   return directory.filePath(QStringLiteral("preferences.json"));
                               }));
        container.overrideWith(httpClientOptionsProvider, state::Provider<HttpClientOptions>([](state::Ref) {
                                   HttpClientOptions options = defaultHttpClientOptions();
                                   options.baseUrl = serviceUrl(QStringLiteral("http"));
                                   return options;
                               }));
        vt::waitFor(initAppHttpProxyFromPrefs(container));
    }

    static QString serviceUrl(const QString &scheme)
    {
        return QStringLiteral("%1://0.0.0.0:%2").arg(scheme).arg(service->port());
    }

    // One REST request through the shared client and one WebSocket opened the way the realtime
    // sockets open theirs.
    void talkToTheService()
    {
        const HttpResponse login = vt::waitFor(container.read(httpClientProvider)->postJson(
            QStringLiteral("/auth/login"), R"({"identifier":"alice","password":"alice-password"})"));
        const QString token = login.data.toObject().value(QStringLiteral("access_token")).toString();
        QWebSocket socket;
        EXPECT_TRUE(vt::waitFor(qCoro(&socket).open(
            QUrl(serviceUrl(QStringLiteral("ws")) + QStringLiteral("/im/ws?token=") + token), std::chrono::seconds(5))));
        EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState) << socket.errorString().toStdString();
        socket.close();
    }

    QTemporaryDir directory;
    state::ProviderContainer container;
};

TEST_F(ProxyRoadTest, SavedProxyCarriesRestAndWebSocketAndClearingItStops)
{
    const QString proxyAddress = QStringLiteral("http://127.0.0.1:%1").arg(service->proxyPort());
    const std::shared_ptr<HttpClient> before = container.read(httpClientProvider);
    vt::waitFor(saveClientProxySettings(container, proxyAddress, false, true));
    QCoreApplication::processEvents();
    EXPECT_NE(container.read(httpClientProvider), before); // the next request goes through a new client

    talkToTheService();
    vt::ProxyStats stats = vt::waitFor(service->proxyStats());
    EXPECT_EQ(stats.httpRequests, 1);
    EXPECT_EQ(stats.tunnels, 1);
    const QString target = QStringLiteral("0.0.0.0:%1").arg(service->port());
    ASSERT_EQ(stats.entries.size(), 2);
    EXPECT_EQ(stats.entries.at(0).target, target);
    EXPECT_EQ(stats.entries.at(0).path, QStringLiteral("/auth/login"));
    EXPECT_EQ(stats.entries.at(1).kind, QStringLiteral("connect"));
    EXPECT_EQ(stats.entries.at(1).target, target);

    // Cleared: manual off, ignore the environment. The same calls reach the service directly.
    vt::waitFor(saveClientProxySettings(container, proxyAddress, true, false));
    QCoreApplication::processEvents();
    vt::waitFor(service->reset());
    talkToTheService();
    stats = vt::waitFor(service->proxyStats());
    EXPECT_EQ(stats.httpRequests, 0);
    EXPECT_EQ(stats.tunnels, 0);
    int received = 0;
    for (const auto &request : vt::waitFor(service->requests()))
        received += request.path == QLatin1String("/auth/login") || request.path == QLatin1String("/im/ws");
    EXPECT_EQ(received, 2);

    // The typed address stays stored while the manual proxy is off.
    const storage::PreferencesStore store = vt::waitFor(container.future(storage::preferencesStoreProvider));
    EXPECT_EQ(store.clientProxyAddress(), proxyAddress);
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_TRUE(store.clientProxyBypassSystem());
}

TEST_F(ProxyRoadTest, AddressWithoutPortIsRefusedAndNothingIsStored)
{
    const int reloads = container.read(networkProxyReloadProvider);
    try {
        vt::waitFor(saveClientProxySettings(container, QStringLiteral("127.0.0.1"), false, true, false));
        FAIL() << "an address without a port was accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "The proxy address needs a port, e.g. 127.0.0.1:7890");
    }
    const storage::PreferencesStore store = vt::waitFor(container.future(storage::preferencesStoreProvider));
    EXPECT_FALSE(store.clientProxyUseCustom());
    EXPECT_EQ(store.clientProxyAddress(), QString());
    EXPECT_EQ(container.read(networkProxyReloadProvider), reloads);

    // With the manual proxy off the typed text is kept as it is.
    vt::waitFor(saveClientProxySettings(container, QStringLiteral(" 127.0.0.1 "), false, false));
    EXPECT_EQ(store.clientProxyAddress(), QStringLiteral("127.0.0.1"));
}

} // namespace
