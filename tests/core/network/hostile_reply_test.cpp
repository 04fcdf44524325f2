// The HTTP client against a server that misbehaves: a reply that ends before its end fails instead of
// passing as a whole answer, a body over the size limit fails as it arrives, and a body that drips or
// never ends fails at the response deadline or the size limit instead of holding the request for ever; a
// compressed body arrives whole.

#include "core/network/api_failure.h"
#include "core/network/http_client.h"
#include "hostile_server.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QTest>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::network;
using velmora::testing::HostileServer;
namespace vt = velmora::testing;

namespace {

using Behaviour = HostileServer::Behaviour;

template <typename Server>
std::shared_ptr<HttpClient> clientFor(const Server &server)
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

// A download streamed into a sink: a successful body goes there and not into the response, an error's
// body stays in the response for its message, a body cut off still fails, and a sink that cannot keep a
// piece fails the request.
TEST(HostileReplyTest, BodySinkTakesOnlyAWholeSuccessfulBody)
{
    const QByteArray half(500, 'a');
    const QByteArray whole(1000, 'a');
    const QByteArray declared = "Content-Type: application/zip\r\nContent-Length: 1000\r\nConnection: close";
    struct Case
    {
        const char *name;
        QByteArray head;
        QByteArray body;
        bool sinkKeeps;
        QByteArray sunk;         // what the sink got
        std::optional<int> fails; // the failure's status, 0 for one without a response
    };
    const Case cases[] = {
        {"whole", "HTTP/1.1 200 OK\r\n" + declared, whole, true, whole, std::nullopt},
        {"cut off", "HTTP/1.1 200 OK\r\n" + declared, half, true, half, 0},
        {"error status", "HTTP/1.1 409 Conflict\r\n" + declared, whole, true, {}, 409},
        {"sink refuses", "HTTP/1.1 200 OK\r\n" + declared, whole, false, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostileServer server(Behaviour::cutOff, c.head, c.body);
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/file");
        request.responseType = ResponseType::bytes;
        auto sunk = std::make_shared<QByteArray>();
        request.bodySink = [sunk, keeps = c.sinkKeeps](QByteArrayView piece) {
            if (keeps)
                sunk->append(piece);
            return keeps;
        };
        try {
            const HttpResponse response = vt::waitFor(clientFor(server)->send(request));
            EXPECT_FALSE(c.fails);
            EXPECT_TRUE(response.body.isEmpty());
        } catch (const HttpRequestError &error) {
            ASSERT_TRUE(c.fails) << error.description().toStdString();
            EXPECT_EQ(error.statusCode().value_or(0), *c.fails);
            if (*c.fails) {
                EXPECT_EQ(error.response()->body, c.body);
            }
        }
        EXPECT_EQ(*sunk, c.sunk);
    }
}

// A compressed body is decoded as it is read, and the reply counts less than it is about to give: the
// whole decoded body still reaches the response, or the sink.
TEST(HostileReplyTest, CompressedBodyArrivesWholeDecoded)
{
    QByteArray decoded;
    for (int i = 0; decoded.size() < 3 * 1024 * 1024; ++i)
        decoded += "{\"user_id\":" + QByteArray::number(i) + ",\"role\":\"member\"},";
    // qCompress puts the decoded length before a zlib stream, which is what "deflate" carries.
    const QByteArray deflated = qCompress(decoded).mid(4);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: deflate\r\n"
                            "Content-Length: "
        + QByteArray::number(deflated.size()) + "\r\nConnection: close";
    for (const bool intoSink : {false, true}) {
        SCOPED_TRACE(intoSink ? "into a sink" : "into the response");
        HostileServer server(Behaviour::cutOff, head, deflated);
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/file");
        request.responseType = ResponseType::bytes;
        auto sunk = std::make_shared<QByteArray>();
        if (intoSink) {
            request.bodySink = [sunk](QByteArrayView piece) {
                sunk->append(piece);
                return true;
            };
        }
        const HttpResponse response = vt::waitFor(clientFor(server)->send(request));
        const QByteArray &received = intoSink ? *sunk : response.body;
        EXPECT_TRUE(received == decoded) << received.size() << " of " << decoded.size() << " bytes";
    }
}

TEST(HostileReplyTest, BodyOverTheLimitFailsAsItArrives)
{
    // Time stands still, so neither failure can be a time-out.
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    const QByteArray json = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // A JSON answer left for its caller to decode has the same limit.
    for (const ResponseType type : {ResponseType::json, ResponseType::undecodedJson}) {
        SCOPED_TRACE(type == ResponseType::json ? "json" : "undecoded json");
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/im/conversations");
        request.responseType = type;

        // Declared at 8 MiB but sent a byte at a time: it fails on its headers.
        HostileServer declared(Behaviour::drip, json + "Content-Length: 8388608");
        const HttpRequestError early = failureOf(clientFor(declared)->send(request));
        EXPECT_EQ(early.type(), HttpErrorType::unknown);
        EXPECT_TRUE(early.message().contains(QLatin1String("larger than the limit"))) << early.message().toStdString();

        // No length declared and no end: it fails once its bytes pass the limit.
        HostileServer endless(Behaviour::flood, json + "Connection: close");
        const HttpRequestError late = failureOf(clientFor(endless)->send(request));
        EXPECT_EQ(late.type(), HttpErrorType::unknown);
        EXPECT_TRUE(late.message().contains(QLatin1String("larger than the limit"))) << late.message().toStdString();
        EXPECT_GE(endless.bodyBytesSent(), HttpClientOptions().maxResponseBytes);
    }
}

TEST(HostileReplyTest, DrippingBodyFailsAtItsDeadline)
{
    // JSON and text answers (also JSON left undecoded) have the response deadline; byte answers (downloads)
    // their own, longer one.
    struct Case
    {
        const char *what;
        QByteArray head;
        std::function<QCoro::Task<HttpResponse>(HttpClient &)> request;
        std::chrono::milliseconds HttpClientOptions::*deadline;
    };
    const Case cases[] = {
        {"json", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close",
         [](HttpClient &client) { return client.get(QStringLiteral("/im/conversations")); },
         &HttpClientOptions::responseDeadline},
        {"undecoded json", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close",
         [](HttpClient &client) {
             HttpRequest request;
             request.pathOrUrl = QStringLiteral("/meeting/rooms/1/members");
             request.responseType = ResponseType::undecodedJson;
             return client.send(request);
         },
         &HttpClientOptions::responseDeadline},
        {"download", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close",
         [](HttpClient &client) { return client.getBytes(QStringLiteral("/media/a.png")); },
         &HttpClientOptions::downloadDeadline},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        velmora::testing::ManualTimeSource time;
        velmora::async::ScopedTimeSource scoped(time);
        HostileServer server(Behaviour::drip, c.head);
        const std::shared_ptr<HttpClient> client = clientFor(server);
        const HttpClientOptions &options = client->options();
        const std::chrono::milliseconds deadline = options.*c.deadline;
        ASSERT_LT(options.receiveTimeout, deadline);

        QCoro::Task<HttpResponse> pending = c.request(*client);
        // Every piece restarts the receive time-out, so the request outlives it many times over.
        const auto step = std::max(options.receiveTimeout / 3, deadline / 30);
        std::chrono::milliseconds elapsed{0};
        while (elapsed + step < deadline) {
            // The client has taken in a piece since the last step once its receive time-out runs in full
            // from now, beside the deadline; a fixed pause instead lost the race on a loaded machine.
            QList<std::chrono::milliseconds> expected{options.receiveTimeout, deadline - elapsed};
            std::sort(expected.begin(), expected.end());
            ASSERT_TRUE(QTest::qWaitFor([&] { return time.dueTimes() == expected; }))
                << "no piece taken in after " << elapsed.count() << " ms";
            time.advance(step);
            elapsed += step;
            ASSERT_FALSE(pending.isReady()) << "failed after " << elapsed.count() << " ms";
        }
        ASSERT_GT(elapsed, options.receiveTimeout);
        time.advance(deadline - elapsed);
        const HttpRequestError error = failureOf(std::move(pending));
        EXPECT_EQ(error.type(), HttpErrorType::receiveTimeout);
        EXPECT_EQ(toApiFailure(error).localizedMessage(false), QStringLiteral("Request timed out"));
        // The connection goes with the request.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 2000));
    }
}

TEST(HostileReplyTest, ARequestGivenUpClosesItsConnection)
{
    // An endless download to be read until the connection closes, given up by its cancel token or its
    // size limit: the client closes the connection at once, so the server can send little more than
    // what was under way. The server floods from a thread of its own, as one elsewhere would: Qt's
    // network thread then reads without pause, and a client that left it to take the abort in its own
    // time read on for seconds, hundreds of megabytes, before it closed the connection.
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close";
    for (int trial = 0; trial < 4; ++trial) {
        const bool byLimit = trial % 2 == 1;
        SCOPED_TRACE(std::string(byLimit ? "size limit, trial " : "cancelled, trial ") + std::to_string(trial));
        vt::HostileServerThread server(Behaviour::flood, head);
        const std::shared_ptr<HttpClient> client = clientFor(server);
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/files/endless");
        request.responseType = ResponseType::bytes;
        request.cancelToken = std::make_shared<CancelToken>();
        request.maxResponseBytes = byLimit ? 1024 * 1024 : 1024 * 1024 * 1024;
        QCoro::Task<HttpResponse> pending = client->send(request);
        if (!byLimit) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.bodyBytesSent() > 2 * 1024 * 1024; }));
            request.cancelToken->cancel(QStringLiteral("gone"));
        }
        const HttpRequestError error = failureOf(std::move(pending));
        EXPECT_EQ(error.type(), byLimit ? HttpErrorType::unknown : HttpErrorType::cancel);
        const qint64 sentWhenGivenUp = server.bodyBytesSent();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 500)) << "still connected";
        EXPECT_LT(server.bodyBytesSent() - sentWhenGivenUp, 16 * 1024 * 1024) << "read on after it was given up";
    }
}

} // namespace
