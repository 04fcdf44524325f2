#pragma once

// Starts tools/testservice for the tests of one executable and talks to its control API. Test suites
// usually derive from TestServiceSuite (support/test_service_suite.h), which shares one service per
// suite and resets it before every test.
//
// Each test process gets its own service on free ports of 127.0.0.1, so tests run in parallel. The
// service also stops by itself when the test process dies (its standard input closes).

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QProcess;

namespace velmora::testing {

// A request that the service received, as its log shows it.
struct RecordedRequest
{
    QByteArray method; // "WEBSOCKET" for a WebSocket handshake
    QString path;
    QString query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The header's value (case-insensitive name), none when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Makes requests to `path` (and `method`, when given) answer differently: held for `delay`, then
// answered with `status` and the body, or handled as usual when no status is given.
struct ServiceRule
{
    QString path;
    QByteArray method;
    std::optional<int> status;
    std::optional<QJsonValue> body; // sent as JSON
    std::optional<QString> bodyText; // sent as text/plain
    std::optional<QString> contentType;
    QString reason;
    QList<QPair<QString, QString>> headers;
    std::chrono::milliseconds delay{0};
    int times = -1; // -1: every matching request
};

struct ProxyEntry
{
    QString kind; // "http" or "connect"
    QString target; // host:port as the client named it
    QString method;
    QString path;
};

struct ProxyStats
{
    int httpRequests = 0;
    int tunnels = 0;
    QList<ProxyEntry> entries;
};

// A user that the service is seeded with.
struct SeedUser
{
    qint64 id;
    const char *userName;
    const char *email;
    const char *phone;
    const char *password;
};
inline constexpr SeedUser kAlice{1001, "alice", "alice@example.com", "13800000001", "alice-password"};
inline constexpr SeedUser kBob{1002, "bob", "bob@example.com", "13800000002", "bob-password"};

class TestServiceLauncher
{
public:
    TestServiceLauncher();
    ~TestServiceLauncher(); // stops the service
    TestServiceLauncher(const TestServiceLauncher &) = delete;
    TestServiceLauncher &operator=(const TestServiceLauncher &) = delete;

    // Starts the built service and waits for its ports; throws std::runtime_error when it does not start.
    void start();
    void stop();

    quint16 port() const { return m_port; }
    quint16 proxyPort() const { return m_proxyPort; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Back to the seeded state: no rules, empty logs, no tokens, proxy counters at zero.
    QCoro::Task<> reset();
    QCoro::Task<> addRule(ServiceRule rule);
    QCoro::Task<> clearRules();
    QCoro::Task<> revokeToken(QString accessToken);
    QCoro::Task<QList<RecordedRequest>> requests();
    QCoro::Task<> clearRequests();
    QCoro::Task<ProxyStats> proxyStats();
    // Signs in through the REST API and returns the access token.
    QCoro::Task<QString> login(QString identifier, QString password);

private:
    QCoro::Task<QJsonValue> call(QByteArray method, QString controlPath, QByteArray body = {});

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QNetworkAccessManager> m_network;
    quint16 m_port = 0;
    quint16 m_proxyPort = 0;
};

} // namespace velmora::testing
