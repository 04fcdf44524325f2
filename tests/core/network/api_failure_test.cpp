// The failure vocabulary: the service's error text from a body, the reduction of a request error to an
// ApiFailure, and the texts the user reads.

#include "core/network/api_failure.h"
#include "core/network/http_request_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace velmora::network;

namespace {

// Wraps the text in an array and takes out the first element, so that a bare string or null can be
// parsed like an object. Text that is not valid JSON would give an undefined value.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson("[" + QByteArray(text) + "]").array().at(0);
}

struct MessageCase
{
    const char *body;
    // No value means that no error text was found, which is different from finding an empty one.
    std::optional<QString> expected;
};

// A null counts as absent, so {"message":null,"error":"e"} moves on and gives "e". A number counts
// as present, so {"message":42,"detail":"not this one"} stops there and gives nothing. In the
// "errors" list the first entry decides, either as text or through its own "message", and an empty
// text there is returned as it is.
TEST(ParseApiErrorMessage, FollowsTheKeyOrderAndStopsAtTheFirstPresentKey)
{
    const MessageCase cases[] = {
        {R"({"message":"wrong password"})", QStringLiteral("wrong password")},
        {R"({"msg":"m","error":"e"})", QStringLiteral("m")},
        {R"({"message":null,"error":"e"})", QStringLiteral("e")},
        {R"({"detail":"d"})", QStringLiteral("d")},
        // A present but empty or non-text value ends the search among the four keys.
        {R"({"message":"","msg":"not this one"})", std::nullopt},
        {R"({"message":42,"detail":"not this one"})", std::nullopt},
        // ... but the "errors" list is still consulted.
        {R"({"message":"","errors":["first"]})", QStringLiteral("first")},
        {R"({"errors":[{"message":"m"},"second"]})", QStringLiteral("m")},
        {R"({"errors":[""]})", QStringLiteral("")},
        {R"({"errors":[{"message":7}]})", std::nullopt},
        {R"({"errors":[]})", std::nullopt},
        {R"({"errors":"not a list"})", std::nullopt},
        {R"(["message"])", std::nullopt},
        {R"("plain text body")", std::nullopt},
        {"null", std::nullopt},
    };
    // The body is printed on failure because the loop would not otherwise show which row was
    // wrong.
    for (const MessageCase &c : cases)
        EXPECT_EQ(parseApiErrorMessage(json(c.body)), c.expected) << c.body;
}

// Builds the error as a request would leave it. Without a status there is no response at all, as
// when the connection fails; with one, the response carries the status and the reason phrase.
HttpRequestError errorOf(HttpErrorType type, QString message, std::optional<int> status = std::nullopt,
                         QByteArray reason = {})
{
    HttpRequest request;
    request.method = "GET";
    request.pathOrUrl = QStringLiteral("/im/conversations");
    request.url = QUrl(QStringLiteral("https://api.example.com/im/conversations"));
    std::optional<HttpResponse> response;
    if (status) {
        response.emplace();
        response->status = *status;
        response->reason = reason;
    }
    return HttpRequestError(type, std::move(message), request, response);
}

// Every row gets the same transport text, so the difference in the message comes from the type
// alone. Timeouts and cancellation drop it and leave the wording to the fixed texts, while the
// network kinds keep it.
TEST(ToApiFailure, ReducesEachTransportErrorToItsKind)
{
    struct Case
    {
        HttpErrorType type;
        ApiFailureKind kind;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {HttpErrorType::connectionTimeout, ApiFailureKind::timedOut, std::nullopt},
        {HttpErrorType::sendTimeout, ApiFailureKind::timedOut, std::nullopt},
        {HttpErrorType::receiveTimeout, ApiFailureKind::timedOut, std::nullopt},
        {HttpErrorType::cancel, ApiFailureKind::cancelled, std::nullopt},
        {HttpErrorType::badCertificate, ApiFailureKind::network, QStringLiteral("transport says")},
        {HttpErrorType::connectionError, ApiFailureKind::network, QStringLiteral("transport says")},
        {HttpErrorType::unknown, ApiFailureKind::network, QStringLiteral("transport says")},
    };
    for (const Case &c : cases) {
        const ApiFailure failure = toApiFailure(errorOf(c.type, QStringLiteral("transport says")));
        EXPECT_EQ(failure.kind, c.kind) << httpErrorTypeName(c.type).toStdString();
        EXPECT_EQ(failure.message, c.message) << httpErrorTypeName(c.type).toStdString();
        // No status was passed to errorOf, so there is no response to take a code from.
        EXPECT_EQ(failure.statusCode, std::nullopt);
        EXPECT_EQ(failure.path, QStringLiteral("/im/conversations"));
    }
}

// For an answered request the reason phrase becomes the message, and the error's own text is left
// out.
TEST(ToApiFailure, BadResponseShowsTheReasonPhrase)
{
    const ApiFailure failure = toApiFailure(
        errorOf(HttpErrorType::badResponse, QStringLiteral("ignored"), 500, "Internal Server Error"));
    EXPECT_EQ(failure.kind, ApiFailureKind::badResponse);
    EXPECT_EQ(failure.statusCode, 500);
    EXPECT_EQ(failure.localizedMessage(true), QStringLiteral("Internal Server Error"));
    EXPECT_EQ(failure.toString(),
              QStringLiteral("ApiFailure(ApiFailureKind.badResponse, 500 /im/conversations): Internal Server Error"));

    // A 502 without a reason phrase leaves the message unset, not empty, and so the fixed text for
    // the kind is shown.
    const ApiFailure bare = toApiFailure(errorOf(HttpErrorType::badResponse, QString(), 502));
    EXPECT_EQ(bare.message, std::nullopt);
    EXPECT_EQ(bare.localizedMessage(true), QStringLiteral("服务异常"));
    EXPECT_EQ(bare.localizedMessage(false), QStringLiteral("Server error"));
}

// The failures are built without a message, so the fixed text has to be used. The argument chooses
// the language: true gives Chinese, false English.
TEST(ApiFailureText, IsChineseOrEnglishByTheActiveLanguage)
{
    struct Case
    {
        ApiFailureKind kind;
        // UTF-16 literals, because QString::fromUtf16 below reads them directly.
        const char16_t *chinese;
        const char16_t *english;
    };
    const Case cases[] = {
        {ApiFailureKind::timedOut, u"请求超时", u"Request timed out"},
        {ApiFailureKind::badResponse, u"服务异常", u"Server error"},
        {ApiFailureKind::cancelled, u"请求已取消", u"Request cancelled"},
        {ApiFailureKind::network, u"网络错误", u"Network error"},
    };
    for (const Case &c : cases) {
        const ApiFailure failure{c.kind, std::nullopt, std::nullopt, QStringLiteral("/me")};
        EXPECT_EQ(failure.localizedMessage(true), QString::fromUtf16(c.chinese));
        EXPECT_EQ(failure.localizedMessage(false), QString::fromUtf16(c.english));
    }
    // A network failure's own message wins; an empty one is not shown as an empty text.
    EXPECT_EQ(toApiFailure(errorOf(HttpErrorType::connectionError, QStringLiteral("Connection refused")))
                  .localizedMessage(false),
              QStringLiteral("Connection refused"));
    // The transport gave an empty text here, so the fixed one takes its place and the user does
    // not see a blank message.
    EXPECT_EQ(toApiFailure(errorOf(HttpErrorType::connectionError, QString())).localizedMessage(false),
              QStringLiteral("Network error"));
}

} // namespace
