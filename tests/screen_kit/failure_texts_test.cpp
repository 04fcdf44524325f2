// What the screens say about a failure: each form of the text over the same failures.

#include "screen_kit/failure_texts.h"

#include "core/network/http_request_error.h"
#include "features/im/data/im_repository_errors.h"
#include "support/failure_text_cases.h"

#include <QJsonObject>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace velmora::kit {
namespace {

using network::HttpErrorType;
using network::HttpRequestError;

const network::HttpRequest kRequest{.method = "POST", .pathOrUrl = u"/im/conversations/103/group/join-invite"_s};

std::exception_ptr refused(int status, QJsonValue body, QString message = {})
{
    network::HttpResponse response;
    response.status = status;
    response.data = std::move(body);
    return std::make_exception_ptr(HttpRequestError(HttpErrorType::badResponse, std::move(message), kRequest, response));
}

std::exception_ptr unanswered(QString message = {})
{
    return std::make_exception_ptr(HttpRequestError(HttpErrorType::connectionError, std::move(message), kRequest));
}

TEST(FailureTextsTest, AFailureSaysWhatItCarriesOrTheFallback)
{
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("磁盘已满"))), u"磁盘已满"_s);
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("x")), u"unknown"_s), u"x"_s);
    EXPECT_EQ(failureText(std::make_exception_ptr(42), u"unknown"_s), u"unknown"_s);
    EXPECT_EQ(failureText(nullptr, u"unknown"_s), u"unknown"_s);
    EXPECT_EQ(failureText(nullptr), QString());
    // A failed request is an exception too: its text form.
    EXPECT_EQ(failureText(unanswered(u"Connection refused"_s)),
              QString::fromUtf8(HttpRequestError(HttpErrorType::connectionError, u"Connection refused"_s, kRequest).what()));
}

TEST(FailureTextsTest, OnlyAFailedRequestIsARequestFailure)
{
    const std::optional<HttpRequestError> request = requestFailure(refused(502, QJsonValue(), u"bad"_s));
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->statusCode(), 502);
    EXPECT_EQ(request->message(), u"bad"_s);
    EXPECT_FALSE(requestFailure(std::make_exception_ptr(std::runtime_error("x"))).has_value());
    EXPECT_FALSE(requestFailure(nullptr).has_value());
}

TEST(FailureTextsTest, ARefusedActionPrefersTheServicesOwnMessage)
{
    EXPECT_EQ(serviceTextOrStatus(refused(403, QJsonObject{{"message", "邀请人无权邀请"}}, u"The service answered 403"_s)),
              u"邀请人无权邀请"_s);
    EXPECT_EQ(serviceTextOrStatus(refused(500, QJsonObject{{"message", "  "}}, u"The service answered 500"_s)),
              u"网络错误 (500)"_s);
    EXPECT_EQ(serviceTextOrStatus(refused(502, QJsonValue(u"Bad Gateway"_s), u"The service answered 502"_s)),
              u"网络错误 (502)"_s);
    EXPECT_EQ(serviceTextOrStatus(unanswered(u"Connection refused"_s)), u"网络错误 (?)"_s);
    EXPECT_EQ(serviceTextOrStatus(std::make_exception_ptr(im::ImArgumentError(u"targetLoginId or targetPublicUserNo required"_s))),
              u"targetLoginId or targetPublicUserNo required"_s);
}

TEST(FailureTextsTest, AFailedRequestBecomesItsMessageOrItsStatus)
{
    EXPECT_EQ(requestErrorMessage(refused(502, QJsonValue(), u"群不存在"_s)), u"群不存在"_s);
    EXPECT_EQ(requestErrorMessage(refused(502, QJsonValue())), u"网络错误 (502)"_s);
    EXPECT_EQ(requestErrorMessage(unanswered()), u"网络错误 (?)"_s);
    EXPECT_EQ(requestErrorMessage(std::make_exception_ptr(im::ImStateError(u"无效的会话"_s))), u"无效的会话"_s);
    EXPECT_EQ(requestErrorMessage(std::make_exception_ptr(42)), u"未知错误"_s);
}

TEST(FailureTextsTest, AFailedActionGivesTheServicesTextOrTheFailuresLocalizedText)
{
    EXPECT_EQ(actionFailureReason(refused(400, QJsonObject{{"message", "好友已存在"}})), u"好友已存在"_s);
    EXPECT_EQ(actionFailureReason(std::make_exception_ptr(std::runtime_error("x"))), u"x"_s);
    EXPECT_EQ(actionFailureReason(nullptr), u"未知错误"_s);
    EXPECT_EQ(serviceErrorText(std::make_exception_ptr(std::runtime_error("x"))), QString());
    EXPECT_EQ(serviceErrorText(unanswered(u"Connection refused"_s)), QString());
}

// The text a user reads never carries the service's or the exception's words: by status, by how the
// request failed, else the caller's fallback or a generic text, in the language asked for.
TEST(FailureTextsTest, TheLocalizedTextIsTheStatusOrTheWayTheRequestFailed)
{
    const testing::FailureTextCase cases[] = {
        {"401", refused(401, QJsonObject{{"message", "token expired"}}), u"登录已失效，请重新登录"_s,
         u"Your session has expired. Sign in again."_s},
        {"404", refused(404, QJsonObject{{"message", "群不存在"}}), u"内容不存在或已被删除"_s, u"It does not exist or was removed"_s},
        {"409", refused(409, QJsonValue()), u"状态已变化，请刷新后重试"_s, u"Something changed meanwhile. Refresh and try again."_s},
        {"5xx", refused(502, QJsonValue(u"Bad Gateway"_s), u"bad"_s), u"服务异常"_s, u"Server error"_s},
        {"no answer", unanswered(u"Connection refused"_s), u"网络错误"_s, u"Network error"_s},
        {"another status", refused(418, QJsonObject{{"message", "teapot"}}), u"操作失败，请稍后重试"_s,
         u"Something went wrong. Try again later."_s},
        {"no request's failure", std::make_exception_ptr(std::runtime_error("disk full")), u"操作失败，请稍后重试"_s,
         u"Something went wrong. Try again later."_s},
    };
    testing::expectFailureTexts(cases, [](const l10n::AppLocalizations &localizations, std::exception_ptr failure) {
        return localizedFailureText(localizations, failure);
    });
    const l10n::AppLocalizations &en = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US"));
    EXPECT_EQ(localizedFailureText(en, std::make_exception_ptr(std::runtime_error("disk full")), u"Could not save"_s),
              u"Could not save"_s);
    EXPECT_EQ(localizedFailureText(en, refused(503, QJsonValue()), u"Could not save"_s), u"Server error"_s);
}

} // namespace
} // namespace velmora::kit
