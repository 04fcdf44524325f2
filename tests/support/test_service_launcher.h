#pragma once

// Starts tools/testservice for the tests of one executable and talks to its control API. Test suites
// usually derive from TestServiceSuite (support/test_service_suite.h), which shares one service per
// suite and resets it before every test.
//
// Each test process gets its own service on free ports of 127.0.0.1, so tests run in parallel. The
// service stops at the end of its standard input: when the launcher stops it, and when the test process
// dies. Stopped, it ends on its own (a sanitized one checks its memory for leaks on the way out), and
// what it left behind fails the test: a sanitizer report on its standard error, a crash, a non-zero
// exit status, or not ending at all.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QProcess;
class QTemporaryFile;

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
    // Without a status: reshape the usual answer, "non_object" (the JSON text "OK") or "break_types"
    // (every number as text).
    QString transform;
    QString reason;
    QList<QPair<QString, QString>> headers;
    std::chrono::milliseconds delay{0};
    int times = -1; // -1: every matching request
    QList<QJsonValue> bodies; // with a status: sent as JSON in turn, in place of `body`, again from the first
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
// Alice's contacts in the seeded workspace (tools/testservice/README.md): carol and dave are her friends,
// erin asked to be one, alice asked frank, and alice blocked grace.
inline constexpr SeedUser kCarol{1003, "carol", "carol@example.net", "13900000003", "carol-password"};
inline constexpr SeedUser kDave{1004, "dave", "dave@example.net", "13900000004", "dave-password"};
inline constexpr SeedUser kErin{1005, "erin", "erin@example.net", "13900000005", "erin-password"};
inline constexpr SeedUser kFrank{1006, "frank", "frank@example.net", "13900000006", "frank-password"};
inline constexpr SeedUser kGrace{1007, "grace", "grace@example.net", "13900000007", "grace-password"};
// The seeded conversations: alice with bob, alice with carol, and the group that alice owns (bob
// administers it; carol and dave are members).
inline constexpr qint64 kAliceBobChat = 101;
inline constexpr qint64 kAliceCarolChat = 102;
inline constexpr qint64 kProductGroup = 103;

// An event that a write of the messaging side produced, as the control API lists it.
struct ServiceImEvent
{
    QString name;
    QJsonObject data;
    QList<qint64> recipients;
};

// The "/meeting/ws" connections the service holds, and the most that one user ever held to one room
// at once since the last reset.
struct MeetingSocketCounts
{
    QList<QPair<qint64, qint64>> open; // room id, user id
    int mostAtOnce = 0;

    int openFor(qint64 roomId, qint64 userId) const { return int(open.count({roomId, userId})); }
};

struct TestServiceLauncherOptions
{
    // The program and the arguments that come before the launcher's own; empty: the built service
    // (the launcher's own tests start a stand-in).
    QString program;
    QStringList arguments;
    // Told of each problem once the service has ended (TestServiceSuite fails the test with it); empty:
    // printed.
    std::function<void(const std::string &problem)> reportProblem;
};

class TestServiceLauncher
{
public:
    explicit TestServiceLauncher(TestServiceLauncherOptions options = {});
    ~TestServiceLauncher(); // stops the service
    TestServiceLauncher(const TestServiceLauncher &) = delete;
    TestServiceLauncher &operator=(const TestServiceLauncher &) = delete;

    // Starts the built service and waits for its ports; throws std::runtime_error when it does not start.
    void start();
    // Closes the service's input, waits for it to end and reports what it left behind.
    void stop();

    quint16 port() const { return m_port; }
    quint16 proxyPort() const { return m_proxyPort; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;

    // Back to the seeded state: no rules, empty logs, no tokens, proxy counters at zero.
    QCoro::Task<> reset();
    QCoro::Task<> addRule(const ServiceRule &rule);
    QCoro::Task<> clearRules();
    QCoro::Task<> revokeToken(QString accessToken);
    QCoro::Task<QList<RecordedRequest>> requests();
    QCoro::Task<> clearRequests();
    QCoro::Task<ProxyStats> proxyStats();
    // Sends a message as any user, under the same rules as the user's own send; returns the answer's
    // JSON object, or throws when the service refuses.
    // A client message id, when given, goes with it (a client's own send, as the service sees it).
    QCoro::Task<QJsonObject> sendImMessageAs(qint64 senderId, qint64 conversationId, QString content,
                                             QString contentType = QStringLiteral("text"), QString clientMsgId = {});
    // Every message the conversation stores, oldest first, as the service writes them (with
    // "client_msg_id"), whoever may see them.
    QCoro::Task<QList<QJsonObject>> storedImMessages(qint64 conversationId);
    // Stores `count` messages of the sender at once, without events ("%1" in the content numbers them).
    QCoro::Task<QJsonObject> appendImMessages(qint64 senderId, qint64 conversationId, int count, QString content,
                                              QString contentType = QStringLiteral("text"));
    // Down: every call but the control API goes unanswered and the event sockets close; up again, the
    // service answers with its state as it was.
    QCoro::Task<> setOutage(bool down);
    QCoro::Task<QList<ServiceImEvent>> imEvents();
    QCoro::Task<> clearImEvents();
    // Closes every "/im/ws" connection of the user; returns how many there were.
    // The event sockets the user has open now.
    QCoro::Task<int> openImSockets(qint64 userId);
    QCoro::Task<int> dropImSockets(qint64 userId);
    // Revokes every token of the user and sends "session_revoked" {"message"} on their "/im/ws"
    // connections before closing them.
    QCoro::Task<> revokeImSession(qint64 userId, QString message);
    QCoro::Task<MeetingSocketCounts> meetingSockets();
    // Closes the "/meeting/ws" connections of the room and the user (0: any); returns how many there were.
    QCoro::Task<int> dropMeetingSockets(qint64 roomId, qint64 userId = 0);
    // How long a meeting member's room socket and SFU session may both stay gone before the service takes
    // her out of the room.
    QCoro::Task<> setMeetingAbsenceGrace(std::chrono::milliseconds grace);
    // Moves the service's clock forward (message time-to-live, recall window).
    QCoro::Task<> advanceClock(qint64 seconds);
    // Signs in through the REST API and returns the access token.
    QCoro::Task<QString> login(QString identifier, QString password);
    // GET /im/calls/sfu-session as the signed-in user: {"ws_url", "token", "ice_servers"}; throws on a refusal
    // (its status is in the message).
    QCoro::Task<QJsonObject> sfuSession(QString accessToken, qint64 conversationId, QString callId);
    // The SFU's control calls (README.md, "SFU"): the faults named in `faults` change, the others stay.
    QCoro::Task<> setSfuFaults(QJsonObject faults);
    // POST /_control/sfu/<what> with the body; the answer's object.
    QCoro::Task<QJsonObject> sfuControl(QString what, QJsonObject body);
    // Every SFU session as GET /_control/sfu/sessions lists it.
    QCoro::Task<QList<QJsonObject>> sfuSessions();
    // How many of the SFU's media pipelines exist, as GET /_control/sfu/sessions counts them.
    QCoro::Task<int> sfuPipelines();
    // What each SFU socket received, oldest socket first, as GET /_control/sfu/sockets lists it.
    QCoro::Task<QList<QJsonObject>> sfuSockets();
    // The service's process, for measuring what it spends.
    qint64 processId() const;
    // A call of the REST API as the user of `accessToken` (what another user's client would do); the
    // answer's JSON, or throws when the service refuses.
    QCoro::Task<QJsonValue> callAs(QString accessToken, QByteArray method, QString path, QJsonObject body = {});

private:
    QCoro::Task<> post(QString controlPath, QByteArray body);
    QCoro::Task<QJsonValue> call(QByteArray method, QString controlPath, QByteArray body = {}, QString accessToken = {});

    void report(const std::string &problem) const;

    TestServiceLauncherOptions m_options;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryFile> m_errorOutput;
    std::unique_ptr<QNetworkAccessManager> m_network;
    quint16 m_port = 0;
    quint16 m_proxyPort = 0;
};

} // namespace velmora::testing
