// The HTTP client against the local test service: bodies and response types, failures with status and
// decoded body, our own time-outs, cancellation, multipart uploads from files, redirects, and clients
// dropped while their requests run.

#include "core/network/api_failure.h"
#include "core/network/http_client.h"
#include "support/manual_time_source.h"
#include "support/test_service_launcher.h"
#include "support/test_service_suite.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace velmora::network;
using velmora::testing::RecordedRequest;
using velmora::testing::ServiceRule;
using velmora::testing::TestServiceLauncher;
namespace vt = velmora::testing;

namespace {

// Sends requests through a real HttpClient to the test service, then asks the service what it
// received. A test usually adds a ServiceRule that scripts the answer for a path, sends, and
// checks both the response and the recorded request. For a request that must be caught in flight,
// the order is: start the task, waitUntilReceived, then move the clock or cancel, then await the
// task, through failureOf if it has to fail. Tests that move time install a ManualTimeSource and
// make a new client under it, since the one from SetUp was created before that clock was in place.
class HttpClientTest : public velmora::testing::TestServiceSuite
{
protected:
    void SetUp() override
    {
        // The base class goes first: the lines below read the base URL from `service`.
        TestServiceSuite::SetUp();
        HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        client = HttpClient::create(options);
    }

    // The error a request fails with; fails the test when it succeeds.
    static HttpRequestError failureOf(QCoro::Task<HttpResponse> task)
    {
        try {
            // The task is moved in and used up, so a caller can ask for its failure once. Just
            // HttpRequestError is turned into a result; another exception passes through to the
            // test.
            vt::waitFor(std::move(task));
        } catch (const HttpRequestError &error) {
            return error;
        }
        // Thrown outside the try block, so the handler above cannot take it for the request's own
        // error. GoogleTest's FAIL() would not compile here, as it needs a function that returns
        // void.
        throw std::runtime_error("the request succeeded");
    }

    // Each call fetches the service's record anew and keeps the requests whose path matches
    // exactly. The list is empty when there are none, and callers then use value(0), which gives a
    // default-constructed record where first() would assert.
    static QList<RecordedRequest> requestsTo(const QString &path)
    {
        QList<RecordedRequest> matching;
        for (const RecordedRequest &request : vt::waitFor(service->requests())) {
            if (request.path == path)
                matching.append(request);
        }
        return matching;
    }

    // Runs the event loop until the service has received a request for `path`.
    // Returns once the service holds the request and the client has had time to hear that it went out:
    // Qt's network thread tells the client so through a queued signal, which can come after the service
    // reads the request, and a test that moves the manual clock before it arrives would see the connect
    // timeout instead of the one it means to test.
    static void waitUntilReceived(const QString &path)
    {
        // The limit is 200 rounds, not a length of time: processEvents returns as soon as nothing
        // is pending, and 10 ms is just the most it may spend in one round.
        for (int i = 0; i < 200; ++i) {
            if (!requestsTo(path).isEmpty()) {
                // QElapsedTimer reads the real clock, so these 200 ms pass even while a
                // ManualTimeSource stands still.
                QElapsedTimer settling;
                settling.start();
                while (settling.elapsed() < 200)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // FAIL() returns from this helper alone. The test is marked as failed but carries on with
        // its next line.
        FAIL() << "the service never received " << path.toStdString();
    }

    // Tests may replace or reset this pointer. A request already running does not depend on it.
    std::shared_ptr<HttpClient> client;
};

// A "+" in a query would reach a standard server as a blank; the test service, also on Qt, reads both
// the same, so this looks at the request line on the wire.
TEST_F(HttpClientTest, APlusInAQueryGoesOutPercentEncoded)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QByteArray head;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &head] {
            head += socket->readAll();
            // TCP may deliver the head in several pieces, so they are gathered in `head` and the
            // answer waits for the blank line that ends it.
            if (head.contains("\r\n\r\n")) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                              "Connection: close\r\n\r\n{}");
                socket->disconnectFromHost();
            }
        });
    });
    HttpClientOptions options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    const auto raw = HttpClient::create(options);
    QUrlQuery query;
    // Covers a plus in a value and, in the next item, in a key. "C++ a+b" becomes C%2B%2B%20a%2Bb,
    // with the blank as %20 and not as a plus, and the key "x+y" becomes x%2By.
    query.addQueryItem(QStringLiteral("q"), QStringLiteral("C++ a+b"));
    query.addQueryItem(QStringLiteral("x+y"), QStringLiteral("1"));
    vt::waitFor(raw->get(QStringLiteral("/im/messages/search"), query));
    // Everything before the first line break is the request line, exactly as it was sent.
    EXPECT_EQ(head.left(head.indexOf("\r\n")), QByteArray("GET /im/messages/search?q=C%2B%2B%20a%2Bb&x%2By=1 HTTP/1.1"));
}

TEST_F(HttpClientTest, SendsJsonAndDecodesJsonAnswers)
{
    const QByteArray body = R"({"identifier":"alice","password":"alice-password"})";
    const HttpResponse response = vt::waitFor(client->postJson(QStringLiteral("/auth/login"), body));
    EXPECT_EQ(response.status, 200);
    ASSERT_TRUE(response.data.isObject());
    // A missing or non-string token also reads as an empty string, so this one check covers
    // absence and emptiness.
    EXPECT_FALSE(response.data.toObject().value("access_token").toString().isEmpty());

    const RecordedRequest sent = requestsTo(QStringLiteral("/auth/login")).value(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.body, body); // as encoded by the caller, key order kept
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));
    // header() gives an optional: a false result means the header was not sent at all, which is
    // different from one sent empty.
    EXPECT_FALSE(sent.header("Authorization"));
}

TEST_F(HttpClientTest, ContentTypeIsAClientSettingThatTypedBodiesOverride)
{
    ServiceRule rule;
    rule.path = QStringLiteral("/typed");
    rule.status = 200;
    rule.body = QJsonObject();
    vt::waitFor(service->addRule(rule));

    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("part.txt"));
    {
        // The inner scope closes the file, which flushes its buffered bytes to disk before a
        // request reads it.
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
    }
    const auto request = [](QByteArray method, HttpBody body, HttpHeaders headers = {}) {
        HttpRequest built;
        built.method = std::move(method);
        built.pathOrUrl = QStringLiteral("/typed");
        built.body = std::move(body);
        built.headers = std::move(headers);
        return built;
    };
    struct Case
    {
        const char *name;
        HttpRequest request;
        QByteArray expected; // a prefix of the Content-Type sent
    };
    // The cases climb in precedence: the client's own content type applies even without a body, a
    // typed body replaces it, and a header set on the request wins over both. The multipart
    // boundary is generated for the request, which is why the check compares a prefix.
    const Case cases[] = {
        {"GET without a body", request("GET", {}), "application/json"},
        {"DELETE without a body", request("DELETE", {}), "application/json"},
        {"JSON body", request("POST", JsonBody{"{}"}), "application/json"},
        {"bytes", request("PUT", BytesBody{"png", "image/png"}), "image/png"},
        {"multipart form", request("POST", MultipartBody{{}, {{QStringLiteral("file"), filePath, "part.txt"}}}),
         "multipart/form-data; boundary="},
        {"the request's own header", request("POST", JsonBody{"{}"}, {{"Content-Type", "text/plain"}}), "text/plain"},
    };
    for (const Case &c : cases) {
        // All cases use the same path, so the record is emptied first; otherwise the size check
        // below would count the requests of earlier cases too.
        vt::waitFor(service->clearRequests());
        vt::waitFor(client->send(c.request));
        const QList<RecordedRequest> sent = requestsTo(QStringLiteral("/typed"));
        ASSERT_EQ(sent.size(), 1) << c.name;
        // The fallback "(none)" starts with none of the expected prefixes, so a missing header
        // fails the check and shows up readably in its message.
        const QByteArray contentType = sent.first().header("Content-Type").value_or("(none)");
        EXPECT_TRUE(contentType.startsWith(c.expected)) << c.name << ": " << contentType.toStdString();
    }

    // A client set up without a content type sends none with a request that has no body.
    HttpClientOptions untyped = client->options();
    // A copy of the fixture client's options, so the base URL stays and the content type is the
    // one thing that differs.
    untyped.contentType.clear();
    vt::waitFor(service->clearRequests());
    // The temporary client lives until the end of the full expression, and so until waitFor has
    // returned.
    vt::waitFor(HttpClient::create(untyped)->get(QStringLiteral("/typed")));
    EXPECT_FALSE(requestsTo(QStringLiteral("/typed")).value(0).header("Content-Type"));
}

TEST_F(HttpClientTest, FailureCarriesStatusDecodedBodyAndText)
{
    ServiceRule rule;
    rule.path = QStringLiteral("/im/friends");
    rule.status = 500;
    rule.body = QJsonObject{{"message", "database on fire"}};
    vt::waitFor(service->addRule(rule));

    // The client reports a 500 by throwing, with the response attached. The checks below go from
    // the raw parts (type, status, reason, decoded body) to the texts built from them.
    const HttpRequestError error = failureOf(client->get(QStringLiteral("/im/friends")));
    EXPECT_EQ(error.type(), HttpErrorType::badResponse);
    EXPECT_EQ(error.statusCode(), 500);
    ASSERT_TRUE(error.response());
    EXPECT_EQ(error.response()->reason, "Internal Server Error");
    EXPECT_EQ(parseApiErrorMessage(error.response()->data), QStringLiteral("database on fire"));
    // The description names method, path and status but leaves out the body's message, which has
    // to be read from the response.
    EXPECT_EQ(error.description(), QStringLiteral("HttpRequestError [badResponse] GET /im/friends: status 500 "
                                                  "Internal Server Error"));
    // For this 500 the text for the user is "Internal Server Error", not the "database on fire"
    // that the server put in its body.
    EXPECT_EQ(toApiFailure(error).localizedMessage(false), QStringLiteral("Internal Server Error"));
}

TEST_F(HttpClientTest, HandsBackTextAndRawBytes)
{
    ServiceRule rule;
    rule.path = QStringLiteral("/notes");
    rule.status = 200;
    rule.bodyText = QStringLiteral("纯文本 body");
    vt::waitFor(service->addRule(rule));

    HttpRequest text;
    text.pathOrUrl = QStringLiteral("/notes");
    text.responseType = ResponseType::text;
    // For a text answer `data` holds a string value. The Chinese characters would come out garbled
    // if the body were decoded with the wrong character set.
    EXPECT_EQ(vt::waitFor(client->send(text)).data.toString(), QStringLiteral("纯文本 body"));
    // A JSON request to a text answer gets the text, not a failure.
    EXPECT_EQ(vt::waitFor(client->get(QStringLiteral("/notes"))).data.toString(), QStringLiteral("纯文本 body"));

    // 7 and 256 share no factor, so i * 7 % 256 runs through all 256 byte values before it
    // repeats: 0, 7, 14 and so on, with 259 wrapping to 3 at index 37. Zero bytes and bytes that
    // are not valid UTF-8 are therefore included, and a detour through text would damage them.
    QByteArray binary(70'000, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 7 % 256);
    // Bytes that are no text: uploaded as an avatar, then downloaded from its absolute URL.
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("avatar.bin"));
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(binary);
    }
    const QString token = vt::waitFor(service->login(QStringLiteral("alice"), QStringLiteral("alice-password")));
    HttpRequest upload;
    upload.method = "POST";
    upload.pathOrUrl = QStringLiteral("/me/avatar");
    upload.setHeader("Authorization", "Bearer " + token.toUtf8());
    upload.body = MultipartBody{{}, {{QStringLiteral("file"), filePath, QStringLiteral("avatar.bin")}}};
    const QString avatarUrl = vt::waitFor(client->send(upload)).data.toObject().value("avatar_url").toString();
    // Makes sure the service gave a full URL, since the download below is there to show that an
    // absolute URL is accepted in place of a path.
    ASSERT_TRUE(avatarUrl.startsWith(service->baseUrl()));

    const HttpResponse download = vt::waitFor(client->getBytes(avatarUrl)); // absolute URL
    EXPECT_EQ(download.body, binary);
    // A bytes request leaves `data` undefined; the content is in `body` alone.
    EXPECT_TRUE(download.data.isUndefined());
}

// A JSON answer decodes to its value (a scalar too, blanks around it or not), anything else to its text;
// one left undecoded is, once decodeJsonResponse has read it (on a worker for a large one), the same.
TEST_F(HttpClientTest, UndecodedJsonReadsLaterAsJsonDoes)
{
    const QString json = QStringLiteral("application/json");
    // Each case sets either `body` or `bodyText`, and an empty {} leaves that optional unset.
    // `contentType` is given where raw text has to be labelled as JSON, which lets a case send
    // blanks or broken JSON that a QJsonValue could not express.
    struct Case
    {
        const char *what;
        std::optional<QJsonValue> body;
        std::optional<QString> bodyText;
        std::optional<QString> contentType;
        QJsonValue expected;
    };
    const QJsonObject object{{"members", QJsonArray{1, 2}}, {"名", "值"}};
    // A body labelled as JSON that does not parse is not a failure: the cut-off {"members": [
    // comes back as that same text.
    const Case cases[] = {
        {"an object", object, {}, {}, object},
        {"a list", QJsonArray{1, "二"}, {}, {}, QJsonArray{1, "二"}},
        {"a scalar", QJsonValue(42), {}, {}, QJsonValue(42)},
        {"an object between blanks", {}, QStringLiteral("\r\n\t {\"a\": [1]} \n"), json,
         QJsonObject{{"a", QJsonArray{1}}}},
        {"a scalar between blanks", {}, QStringLiteral(" \"字\" "), json, QJsonValue(QStringLiteral("字"))},
        {"text", {}, QStringLiteral("纯文本 body"), {}, QJsonValue(QStringLiteral("纯文本 body"))},
        {"broken JSON", {}, QStringLiteral("{\"members\": ["), json, QJsonValue(QStringLiteral("{\"members\": ["))},
        {"an empty body", {}, QString(), {}, QJsonValue(QJsonValue::Null)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServiceRule rule;
        rule.path = QStringLiteral("/answer");
        rule.status = 200;
        rule.body = c.body;
        rule.bodyText = c.bodyText;
        rule.contentType = c.contentType;
        // The cases share one path, so the previous rule is removed before the new one is added.
        // The other way round would remove both.
        vt::waitFor(service->clearRules());
        vt::waitFor(service->addRule(rule));
        const HttpResponse decoded = vt::waitFor(client->get(QStringLiteral("/answer")));
        HttpRequest later;
        later.pathOrUrl = QStringLiteral("/answer");
        later.responseType = ResponseType::undecodedJson;
        const HttpResponse undecoded = vt::waitFor(client->send(later));
        EXPECT_EQ(decoded.data, c.expected);
        // Undefined means that nothing was decoded yet. It is not equal to the JSON null that an
        // empty body decodes to, so the two states can be told apart.
        EXPECT_TRUE(undecoded.data.isUndefined());
        EXPECT_EQ(undecoded.body, decoded.body);
        // Decoding later from the kept bytes must give the same value as decoding on arrival, the
        // fallback to text included.
        EXPECT_EQ(decodeJsonResponse(undecoded), decoded.data);
    }
}

TEST_F(HttpClientTest, UploadsAFilePartUnderItsOwnName)
{
    QTemporaryDir dir;
    const QString filePath = dir.filePath(QStringLiteral("local-name.png"));
    QByteArray content(3 * 1024 * 1024, '\0');
    // The fixed seed gives the same 3 MiB in each run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char &byte : content)
        byte = char(generator.bounded(256));
    {
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString token = vt::waitFor(service->login(QStringLiteral("alice"), QStringLiteral("alice-password")));
    HttpRequest request;
    request.method = "POST";
    request.pathOrUrl = QStringLiteral("/me/avatar");
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    // The first list holds plain form fields, the second the files. Each file gives its field
    // name, the local path to read, the name to send and, if wanted, a content type.
    request.body = MultipartBody{{{QStringLiteral("purpose"), QStringLiteral("avatar")}},
                                 {{QStringLiteral("file"), filePath, QStringLiteral("我的 \"头像\".png"), "image/png"}}};
    const HttpResponse response = vt::waitFor(client->send(request));
    EXPECT_TRUE(response.data.toObject().value("avatar_url").toString().endsWith(QLatin1String(".png")));

    const RecordedRequest sent = requestsTo(QStringLiteral("/me/avatar")).value(0);
    EXPECT_TRUE(sent.header("Content-Type").value_or("").startsWith("multipart/form-data; boundary="));
    EXPECT_TRUE(sent.body.contains(content));
    // The part carries the name given in the request, not local-name.png. It goes out as raw
    // UTF-8, with each quote inside it escaped by a backslash so that it does not end the filename
    // early.
    EXPECT_TRUE(sent.body.contains("name=\"file\"; filename=\"" + QStringLiteral("我的 \\\"头像\\\".png").toUtf8() + '"'));
    EXPECT_TRUE(sent.body.contains("Content-Type: image/png"));

    // The same request with a file that does not exist: the failure still reaches the caller as an
    // HttpRequestError, of type unknown because it is neither a time-out nor a connection error.
    request.body = MultipartBody{{}, {{QStringLiteral("file"), dir.filePath(QStringLiteral("missing.png")),
                                       QStringLiteral("missing.png")}}};
    EXPECT_EQ(failureOf(client->send(request)).type(), HttpErrorType::unknown);
}

TEST_F(HttpClientTest, AnswerSlowerThanTheReceiveTimeoutTimesOut)
{
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    HttpClientOptions options;
    options.baseUrl = service->baseUrl();
    client = HttpClient::create(options); // 15 s to connect, 30 s to receive, on the manual clock

    ServiceRule rule;
    rule.path = QStringLiteral("/slow");
    rule.delay = 60s; // real time: the client gives up long before
    vt::waitFor(service->addRule(rule));

    QCoro::Task<HttpResponse> pending = client->get(QStringLiteral("/slow"));
    waitUntilReceived(QStringLiteral("/slow"));
    // 29 s and then 1 s add up to the 30 s receive time-out, which is reached only at the second
    // step. The events run between them handle whatever the first step made due.
    time.advance(29s);
    QCoreApplication::processEvents();
    time.advance(1s);
    const HttpRequestError error = failureOf(std::move(pending));
    EXPECT_EQ(error.type(), HttpErrorType::receiveTimeout);
    const ApiFailure failure = toApiFailure(error);
    EXPECT_EQ(failure.kind, ApiFailureKind::timedOut);
    // The flag picks the language: true gives the Chinese text, false the English one.
    EXPECT_EQ(failure.localizedMessage(true), QStringLiteral("请求超时"));
    EXPECT_EQ(failure.localizedMessage(false), QStringLiteral("Request timed out"));
    EXPECT_EQ(failure.path, QStringLiteral("/slow"));
}

TEST_F(HttpClientTest, RequestThatGetsNoConnectionTimesOut)
{
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    HttpClientOptions options;
    options.baseUrl = service->baseUrl();
    client = HttpClient::create(options);

    // Qt opens at most six connections to one host; with six held by the service, a seventh request
    // waits for a connection that never comes.
    ServiceRule rule;
    rule.path = QStringLiteral("/busy");
    rule.delay = 60s;
    vt::waitFor(service->addRule(rule));
    // One token shared by all six requests, so a single cancel can end them together.
    auto release = CancelToken::create();
    std::vector<QCoro::Task<HttpResponse>> busy;
    for (int i = 0; i < 6; ++i) {
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/busy");
        request.cancelToken = release;
        busy.push_back(client->send(request));
    }
    // Asks the service again in each round, as the requests reach it one by one. The assertion
    // after the loop stops the test if fewer than six arrived, since the seventh would then find a
    // free connection.
    for (int i = 0; i < 200 && requestsTo(QStringLiteral("/busy")).size() < 6; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(requestsTo(QStringLiteral("/busy")).size(), 6);

    QCoro::Task<HttpResponse> queued = client->get(QStringLiteral("/me"));
    QCoreApplication::processEvents();
    // 15 s is the connect time-out. The six held requests are already connected and wait under the
    // 30 s receive time-out, so this step ends just the queued one.
    time.advance(15s);
    const HttpRequestError error = failureOf(std::move(queued));
    EXPECT_EQ(error.type(), HttpErrorType::connectionTimeout);
    EXPECT_EQ(toApiFailure(error).kind, ApiFailureKind::timedOut);
    // The request never left the client: it ran out of time while waiting for a connection.
    EXPECT_TRUE(requestsTo(QStringLiteral("/me")).isEmpty());

    release->cancel();
    // Failing with cancel also shows that none of the six had timed out when the clock moved.
    for (QCoro::Task<HttpResponse> &task : busy)
        EXPECT_EQ(failureOf(std::move(task)).type(), HttpErrorType::cancel);
}

TEST_F(HttpClientTest, AnswerWithinTheReceiveTimeoutArrives)
{
    velmora::testing::ManualTimeSource time;
    velmora::async::ScopedTimeSource scoped(time);
    HttpClientOptions options;
    options.baseUrl = service->baseUrl();
    client = HttpClient::create(options);

    ServiceRule rule;
    rule.path = QStringLiteral("/slowish");
    rule.status = 200;
    rule.body = QJsonObject{{"ok", true}};
    // Real time, and longer than the 200 ms that waitUntilReceived spends settling, so the answer
    // is normally still on its way when the clock jumps.
    rule.delay = 300ms;
    vt::waitFor(service->addRule(rule));
    QCoro::Task<HttpResponse> pending = client->get(QStringLiteral("/slowish"));
    waitUntilReceived(QStringLiteral("/slowish"));
    // One second short of the 30 s receive time-out, so the request has to survive the jump.
    time.advance(29s);
    EXPECT_TRUE(vt::waitFor(std::move(pending)).data.toObject().value("ok").toBool());
}

TEST_F(HttpClientTest, CancelStopsARunningRequestAndOneNotYetSent)
{
    ServiceRule rule;
    rule.path = QStringLiteral("/held");
    rule.delay = 10s;
    vt::waitFor(service->addRule(rule));

    auto token = CancelToken::create();
    HttpRequest request;
    request.pathOrUrl = QStringLiteral("/held");
    request.cancelToken = token;
    QCoro::Task<HttpResponse> pending = client->send(request);
    waitUntilReceived(QStringLiteral("/held"));
    token->cancel(QStringLiteral("page closed"));
    const HttpRequestError error = failureOf(std::move(pending));
    EXPECT_EQ(error.type(), HttpErrorType::cancel);
    EXPECT_EQ(toApiFailure(error).kind, ApiFailureKind::cancelled);

    vt::waitFor(service->clearRequests());
    // The request still carries the token cancelled above. A cancelled token stays cancelled, so
    // the new request fails at once and the service sees nothing of it.
    request.pathOrUrl = QStringLiteral("/never");
    EXPECT_EQ(failureOf(client->send(request)).type(), HttpErrorType::cancel);
    EXPECT_TRUE(requestsTo(QStringLiteral("/never")).isEmpty());
}

TEST_F(HttpClientTest, RedirectKeepsAuthorizationOnlyOnTheSameOrigin)
{
    // The same service on the same port, reached under another host name. An origin is scheme,
    // host and port together, so the name alone makes it a different one.
    const QString otherOrigin = QStringLiteral("http://localhost:%1").arg(service->port());
    // The first redirect gives a bare path in its Location header, the second a full URL on the
    // other origin.
    for (const auto &[from, to] : {std::pair{QStringLiteral("/same"), QStringLiteral("/landing-same")},
                                  std::pair{QStringLiteral("/away"), otherOrigin + QStringLiteral("/landing-away")}}) {
        ServiceRule redirect;
        redirect.path = from;
        redirect.status = 302;
        redirect.headers = {{QStringLiteral("Location"), to}};
        vt::waitFor(service->addRule(redirect));
    }
    for (const QString &landing : {QStringLiteral("/landing-same"), QStringLiteral("/landing-away")}) {
        ServiceRule ok;
        ok.path = landing;
        ok.status = 200;
        ok.body = QJsonObject{{"landed", true}};
        vt::waitFor(service->addRule(ok));
    }

    for (const QString &start : {QStringLiteral("/same"), QStringLiteral("/away")}) {
        HttpRequest request;
        request.pathOrUrl = start;
        request.setHeader("Authorization", "Bearer secret-token");
        // Both redirects are followed to their landing page, so the second one loses its header
        // and not its answer.
        EXPECT_TRUE(vt::waitFor(client->send(request)).data.toObject().value("landed").toBool());
    }
    EXPECT_EQ(requestsTo(QStringLiteral("/landing-same")).value(0).header("Authorization"),
              QByteArray("Bearer secret-token"));
    const RecordedRequest away = requestsTo(QStringLiteral("/landing-away")).value(0);
    // Shows that the request really went to the other host name; without this, the missing
    // Authorization header below would prove little.
    EXPECT_EQ(away.header("Host"), QStringLiteral("localhost:%1").arg(service->port()).toUtf8());
    EXPECT_FALSE(away.header("Authorization"));

    // A POST is not redirected: the caller gets the redirect as a failure.
    EXPECT_EQ(failureOf(client->postJson(QStringLiteral("/same"), "{}")).statusCode(), 302);
}

TEST_F(HttpClientTest, DroppingTheClientLetsRunningRequestsFinish)
{
    ServiceRule rule;
    rule.path = QStringLiteral("/long");
    rule.status = 200;
    rule.body = QJsonObject{{"done", true}};
    rule.delay = 200ms;
    vt::waitFor(service->addRule(rule));

    // The client is dropped right after the request starts, without waiting for the service to
    // receive it.
    QCoro::Task<HttpResponse> pending = client->get(QStringLiteral("/long"));
    client.reset(); // as a proxy change drops the shared client
    EXPECT_TRUE(vt::waitFor(std::move(pending)).data.toObject().value("done").toBool());
}

// A client dropped while its request runs is held by that request alone: the client and its transport go
// as the request ends, inside the transport's own report of that end (an answer, or an abort by the
// cancel token or a time-out).
TEST_F(HttpClientTest, ARequestOutlivingItsDroppedClientEndsSafelyHoweverItEnds)
{
    enum class End { answered, cancelled, timedOut };
    ServiceRule rule;
    rule.path = QStringLiteral("/long");
    rule.status = 200;
    rule.body = QJsonObject{{"done", true}};
    rule.delay = 300ms;
    vt::waitFor(service->addRule(rule));

    for (const End end : {End::answered, End::cancelled, End::timedOut}) {
        // The trace shows the number of the case: 0 for answered, 1 for cancelled, 2 for timed
        // out.
        SCOPED_TRACE(static_cast<int>(end));
        // Each round gets its own clock and client, so no time-out left from one round can fire in
        // the next.
        velmora::testing::ManualTimeSource time;
        velmora::async::ScopedTimeSource scoped(time);
        HttpClientOptions options;
        options.baseUrl = service->baseUrl();
        auto dropped = HttpClient::create(options);
        HttpRequest request;
        request.pathOrUrl = QStringLiteral("/long");
        request.cancelToken = CancelToken::create();
        // Each round uses the same path. With an old record left in place, waitUntilReceived would
        // return before this round's request had arrived.
        vt::waitFor(service->clearRequests());
        QCoro::Task<HttpResponse> pending = dropped->send(request);
        waitUntilReceived(QStringLiteral("/long"));
        dropped.reset();

        switch (end) {
        case End::answered:
            EXPECT_TRUE(vt::waitFor(std::move(pending)).data.toObject().value("done").toBool());
            break;
        case End::cancelled:
            // `request` was kept, so its token still reaches the running exchange although the
            // client pointer is gone.
            request.cancelToken->cancel();
            EXPECT_EQ(failureOf(std::move(pending)).type(), HttpErrorType::cancel);
            break;
        case End::timedOut:
            // The service has the request before the client hears that it went out and starts its
            // receive time-out.
            ASSERT_TRUE(QTest::qWaitFor([&] {
                // Exactly these two waits, the shorter first, mean that the connect time-out is
                // over and the receive time-out has started in full. Advancing the clock earlier
                // could end the request with a connect time-out instead.
                return time.dueTimes()
                    == QList<std::chrono::milliseconds>{options.receiveTimeout, options.responseDeadline};
            }));
            time.advance(options.receiveTimeout);
            EXPECT_EQ(failureOf(std::move(pending)).type(), HttpErrorType::receiveTimeout);
            break;
        }
        // What the ended exchange left queued runs now.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
}

TEST_F(HttpClientTest, RefusedConnectionIsANetworkFailure)
{
    HttpClientOptions options;
    // Nothing is expected to listen on port 1 of the local machine, so the connection is refused
    // at once and no time-out is involved.
    options.baseUrl = QStringLiteral("http://127.0.0.1:1");
    client = HttpClient::create(options);
    const HttpRequestError error = failureOf(client->get(QStringLiteral("/me")));
    EXPECT_EQ(error.type(), HttpErrorType::connectionError);
    // No answer ever came, so there is no response to read a status or body from.
    EXPECT_FALSE(error.response());
    EXPECT_EQ(toApiFailure(error).kind, ApiFailureKind::network);
    EXPECT_FALSE(toApiFailure(error).localizedMessage(true).isEmpty());
}

// The stand-in's account endpoints keep the request and response shapes that the auth layer relies on.
TEST_F(HttpClientTest, TestServiceAccountEndpointsRoundTrip)
{
    const QByteArray registration =
        R"({"full_name":"Carol Wu","company_name":"Acme","email":"carol@example.com","phone":"","password":"carol-pw"})";
    const QJsonObject tokens = vt::waitFor(client->postJson(QStringLiteral("/auth/register"), registration)).data.toObject();
    const QString access = tokens.value("access_token").toString();
    // An assertion that stops the test, because the requests further down send this token.
    ASSERT_FALSE(access.isEmpty());
    EXPECT_TRUE(tokens.value("refresh_token").isString());
    EXPECT_TRUE(tokens.value("expires_in").isDouble());

    // The same registration a second time: the account now exists, so the service answers 409 with
    // a message that can be parsed.
    const HttpRequestError duplicate = failureOf(client->postJson(QStringLiteral("/auth/register"), registration));
    EXPECT_EQ(duplicate.statusCode(), 409);
    EXPECT_TRUE(parseApiErrorMessage(duplicate.response()->data).has_value());

    HttpRequest update;
    update.method = "PUT";
    update.pathOrUrl = QStringLiteral("/me");
    update.setHeader("Authorization", "Bearer " + access.toUtf8());
    update.body = JsonBody{R"({"full_name":"Carol W.","company_name":"Acme Ltd","avatar_url":"","email":"carol@example.com","phone":"139"})"};
    const QJsonObject updated = vt::waitFor(client->send(update)).data.toObject();
    EXPECT_EQ(updated.value("full_name").toString(), QStringLiteral("Carol W."));
    EXPECT_EQ(updated.value("phone").toString(), QStringLiteral("139"));
    EXPECT_EQ(updated.value("userName").toString(), QStringLiteral("carol@example.com"));
    // toInteger gives 0 for a missing or non-numeric value, so a result above 0 shows that a real
    // id is there.
    EXPECT_GT(updated.value("id").toInteger(), 0);

    HttpRequest me;
    me.pathOrUrl = QStringLiteral("/me");
    me.setHeader("Authorization", "Bearer " + access.toUtf8());
    // Reading the account back must give the same object that the update returned, so the change
    // was stored and not just echoed.
    EXPECT_EQ(vt::waitFor(client->send(me)).data.toObject(), updated);
    me.setHeader("Authorization", "Bearer not-a-token");
    EXPECT_EQ(failureOf(client->send(me)).statusCode(), 401);
}

} // namespace
