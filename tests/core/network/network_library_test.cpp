// The module's network library as the client opens it: the built data/app_network.so carries requests,
// a missing or foreign library is reported and makes requests fail as connection errors, and the proxy
// rule asked for before the library opens is installed when it does.

#include "core/network/client_http_proxy_runtime.h"
#include "core/network/http_backend.h"
#include "core/network/http_backend_library.h"
#include "core/network/http_client.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QJsonObject>
#include <QNetworkProxyFactory>

#include <gtest/gtest.h>

using namespace velmora::network;
namespace vt = velmora::testing;

namespace {

class NetworkLibraryTest : public vt::TestServiceSuite
{
protected:
    // Every test ends on the backend linked into the tests, as the other suites expect.
    void TearDown() override
    {
        useHttpBackend(velmora_http_backend());
        TestServiceSuite::TearDown();
    }

    std::shared_ptr<HttpClient> client() const
    {
        HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        return HttpClient::create(options);
    }
};

TEST_F(NetworkLibraryTest, TheBuiltLibraryCarriesRequests)
{
    QString error;
    HttpBackend *backend = openHttpBackendLibrary(QStringLiteral(NETWORK_LIBRARY_PATH), &error);
    ASSERT_TRUE(backend) << qPrintable(error);
    EXPECT_NE(backend, velmora_http_backend()); // its own copy, not the one linked into the test

    useHttpBackend(backend);
    const HttpResponse response = vt::waitFor(
        client()->postJson(QStringLiteral("/auth/login"), R"({"identifier":"alice","password":"alice-password"})"));
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.data.toObject().contains(QStringLiteral("access_token")));
}

TEST_F(NetworkLibraryTest, MissingOrForeignLibraryIsReported)
{
    struct Row
    {
        QString path;
        QString reason;
    };
    const Row rows[] = {
        {QStringLiteral("/nonexistent/app_network.so"), QStringLiteral("/nonexistent/app_network.so")},
        {QStringLiteral(APP_MODULE_PATH), QString::fromLatin1(kHttpBackendSymbol)},
    };
    for (const Row &row : rows) {
        QString error;
        EXPECT_EQ(openHttpBackendLibrary(row.path, &error), nullptr) << qPrintable(row.path);
        EXPECT_TRUE(error.contains(row.reason)) << qPrintable(error);
    }
}

TEST_F(NetworkLibraryTest, WithoutTheLibraryRequestsFailAsConnectionErrors)
{
    useHttpBackend(nullptr);
    try {
        vt::waitFor(client()->get(QStringLiteral("/me")));
        FAIL() << "the request succeeded";
    } catch (const HttpRequestError &error) {
        EXPECT_EQ(error.type(), HttpErrorType::connectionError);
        EXPECT_TRUE(error.message().contains(QStringLiteral("network library"))) << qPrintable(error.message());
    }
}

TEST_F(NetworkLibraryTest, TheProxyRuleAskedForEarlierIsInstalledWhenTheLibraryOpens)
{
    ClientHttpProxyRuntime &runtime = ClientHttpProxyRuntime::instance();
    runtime.set(true, true, QStringLiteral("127.0.0.1:7890"));
    const QNetworkProxyQuery query(QUrl(QStringLiteral("http://api.example.com/me")));

    useHttpBackend(nullptr);
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    installHttpProxyRule();
    EXPECT_EQ(QNetworkProxyFactory::proxyForQuery(query).value(0).type(), QNetworkProxy::NoProxy);

    useHttpBackend(velmora_http_backend());
    const QNetworkProxy proxy = QNetworkProxyFactory::proxyForQuery(query).value(0);
    EXPECT_EQ(proxy.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(proxy.port(), 7890);

    runtime.set(false, false, QString());
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

} // namespace
