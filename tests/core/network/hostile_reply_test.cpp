// The HTTP client against a server that misbehaves: a reply that ends before its end fails instead of
// passing as a whole answer, a body over the size limit fails as it arrives, and a body that drips or
// never ends fails at the response deadline or the size limit instead of holding the request for ever.

#include "core/network/api_failure.h"
#include "core/network/http_client.h"
#include "hostile_server.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::network;
using velmora::testing::HostileServer;
namespace vt = velmora::testing;

namespace {

using Behaviour = HostileServer::Behaviour;

std::shared_ptr<HttpClient> clientFor(const HostileServer &server)
{
    HttpClientOptions options;
    options.baseUrl = server.baseUrl();
    return HttpClient::create(options);
}

// The error a request fails with; fails the test when it succeeds.
HttpRequestError failureOf(QCoro::Task<HttpResponse> task)
{
    try {
        vt::waitFor(std::move(task));
    } catch (const HttpRequestError &error) {
        return error;
    }
    throw std::runtime_error("the request succeeded");
}

TEST(HostileReplyTest, ReplyEndingBeforeItsEndIsAFailure)
{
    const QByteArray half(500, 'a');
    const QByteArray whole(1000, 'a');
    const QByteArray declared = "Content-Type: text/plain\r\nContent-Length: 1000\r\nConnection: close";
    struct Case
    {
        const char *name;
        Behaviour behaviour;
        QByteArray head;
        QByteArray body;
        bool complete;
    };
    const Case cases[] = {
        {"closed at 500 of 1,000 bytes", Behaviour::cutOff, "HTTP/1.1 200 OK\r\n" + declared, half, false},
        {"reset at 500 of 1,000 bytes", Behaviour::reset, "HTTP/1.1 200 OK\r\n" + declared, half, false},
        {"error status closed at 500 of 1,000 bytes", Behaviour::cutOff,
         "HTTP/1.1 500 Internal Server Error\r\n" + declared, half, false},
        {"all 1,000 bytes, then closed", Behaviour::cutOff, "HTTP/1.1 200 OK\r\n" + declared, whole, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server(c.behaviour, c.head, c.body);
        const std::shared_ptr<HttpClient> client = clientFor(server);
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/im/messages");
        request.responseType = ResponseType::text;
        std::optional<HttpRequestError> failure;
        try {
            const HttpResponse response = vt::waitFor(client->send(request));
            EXPECT_TRUE(c.complete) << "passed with " << response.body.size() << " bytes";
            EXPECT_EQ(response.body, c.body);
            continue;
        } catch (const HttpRequestError &error) {
            failure = error;
        }
        EXPECT_FALSE(c.complete) << failure->description().toStdString();
        EXPECT_EQ(failure->type(), HttpErrorType::connectionError);
        EXPECT_FALSE(failure->response());
        EXPECT_EQ(toApiFailure(*failure).kind, ApiFailureKind::network);
    }
}

TEST(HostileReplyTest, BodyOverTheLimitFailsAsItArrives)
{
    // Time stands still, so neither failure can be a time-out.
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

    // Declared at 8 MiB but sent a byte at a time: it fails on its headers.
    HostileServer declared(Behaviour::drip, json + "Content-Length: 8388608");
    const HttpRequestError early = failureOf(clientFor(declared)->get(QStringLiteral("/im/conversations")));
    EXPECT_EQ(early.type(), HttpErrorType::unknown);
    EXPECT_TRUE(early.message().contains(QLatin1String("larger than the limit"))) << early.message().toStdString();

    // No length declared and no end: it fails once its bytes pass the limit.
    HostileServer endless(Behaviour::flood, json + "Connection: close");
    const HttpRequestError late = failureOf(clientFor(endless)->get(QStringLiteral("/im/conversations")));
    EXPECT_EQ(late.type(), HttpErrorType::unknown);
    EXPECT_TRUE(late.message().contains(QLatin1String("larger than the limit"))) << late.message().toStdString();
    EXPECT_GE(endless.bodyBytesSent(), HttpClientOptions().maxResponseBytes);
}

TEST(HostileReplyTest, DrippingBodyFailsAtTheResponseDeadline)
{
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    HostileServer server(Behaviour::drip, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close");
    const std::shared_ptr<HttpClient> client = clientFor(server);
    const HttpClientOptions &options = client->options();
    ASSERT_LT(options.receiveTimeout, options.responseDeadline);

    QCoro::Task<HttpResponse> pending = client->get(QStringLiteral("/im/conversations"));
    // Every piece restarts the receive time-out, so the request outlives it many times over.
    const auto step = options.receiveTimeout / 3;
    std::chrono::milliseconds elapsed{0};
    while (elapsed + step < options.responseDeadline) {
        const qint64 sent = server.bodyBytesSent();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodyBytesSent() > sent + 2; }));
        QTest::qWait(10); // for the client to take them in
        time.advance(step);
        elapsed += step;
        ASSERT_FALSE(pending.isReady()) << "failed after " << elapsed.count() << " ms";
    }
    ASSERT_GT(elapsed, options.receiveTimeout);
    time.advance(options.responseDeadline - elapsed);
    const HttpRequestError error = failureOf(std::move(pending));
    EXPECT_EQ(error.type(), HttpErrorType::receiveTimeout);
    EXPECT_EQ(toApiFailure(error).localizedMessage(false), QStringLiteral("Request timed out"));
}

} // namespace
