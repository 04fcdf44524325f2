// What the screens say about a failure: each form of the text over the same failures.

#include "screen_kit/failure_texts.h"

#include "core/log/log.h"
#include "core/network/http_request_error.h"
#include "core/platform/platform_exception.h"
#include "l10n/active_localization.h"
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

// Builds failures of different kinds and checks what each text function makes of them.
// unwrapFailure splits a failure into the request error, if there is one, and the words the
// service sent; the text functions differ in which of these they prefer and in what they say when
// there are none. Refused and unanswered requests come from two helpers that share this one
// request, whose path the log test looks for again. The tables run the same failures through
// several functions side by side, so a change to one text shows against the others.
const network::HttpRequest kRequest{.method = "POST", .pathOrUrl = u"/im/conversations/103/group/join-invite"_s};

// A request that got an answer with an error status. The body holds what the service said and the
// message what the client's own error says; they are kept apart because the texts rank them
// differently. Without a message the error carries an empty one.
std::exception_ptr refused(int status, QJsonValue body, QString message = {})
{
    network::HttpResponse response;
    response.status = status;
    response.data = std::move(body);
    return std::make_exception_ptr(HttpRequestError(HttpErrorType::badResponse, std::move(message), kRequest, response));
}

// A request that got no answer. It has no response, hence no status and no service words, and the
// texts can only use its own message or the kind of error.
std::exception_ptr unanswered(QString message = {})
{
    return std::make_exception_ptr(HttpRequestError(HttpErrorType::connectionError, std::move(message), kRequest));
}

TEST(FailureTextsTest, AFailureIsTakenApartOnce)
{
    // The two sources carry different words, so a mix-up shows: the service's text comes from the
    // body and the request's message stays "bad".
    const FailureParts refusal = unwrapFailure(refused(502, QJsonObject{{"message", "群已解散"}}, u"bad"_s));
    ASSERT_TRUE(refusal.request.has_value());
    EXPECT_EQ(refusal.request->statusCode(), 502);
    EXPECT_EQ(refusal.request->message(), u"bad"_s);
    EXPECT_EQ(refusal.serviceText, u"群已解散"_s);
    EXPECT_EQ(refusal.serviceMessage, u"群已解散"_s);

    // The body's "message" as text, trimmed; the service's text also from the other keys.
    EXPECT_EQ(unwrapFailure(refused(409, QJsonObject{{"message", 42}})).serviceMessage, u"42"_s);
    EXPECT_EQ(unwrapFailure(refused(409, QJsonObject{{"message", true}})).serviceMessage, u"true"_s);
    EXPECT_EQ(unwrapFailure(refused(403, QJsonObject{{"message", " not invited "}})).serviceMessage, u"not invited"_s);
    // serviceText also accepts other keys such as "msg", while serviceMessage reads "message"
    // alone. The same body therefore fills one and leaves the other empty.
    const FailureParts otherKey = unwrapFailure(refused(400, QJsonObject{{"msg", "参数错误"}}));
    EXPECT_EQ(otherKey.serviceText, u"参数错误"_s);
    EXPECT_EQ(otherKey.serviceMessage, QString());
    // A body that is a bare string has no keys, so a gateway's plain answer is not taken for the
    // service's words.
    EXPECT_EQ(unwrapFailure(refused(502, QJsonValue(u"Bad Gateway"_s))).serviceMessage, QString());

    // Blank words of the service are none.
    EXPECT_EQ(unwrapFailure(refused(500, QJsonObject{{"message", "  "}})).serviceText, QString());
    const FailureParts unreached = unwrapFailure(unanswered(u"Connection refused"_s));
    EXPECT_TRUE(unreached.request.has_value());
    EXPECT_EQ(unreached.serviceText, QString());

    // An exception that is no request error leaves the parts empty, and so does a null pointer,
    // which must not be rethrown on the way.
    const FailureParts other = unwrapFailure(std::make_exception_ptr(std::runtime_error("x")));
    EXPECT_FALSE(other.request.has_value());
    EXPECT_EQ(other.serviceText, QString());
    EXPECT_FALSE(unwrapFailure(nullptr).request.has_value());
}

TEST(FailureTextsTest, AFailureSaysWhatItCarriesOrTheFallback)
{
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("磁盘已满"))), u"磁盘已满"_s);
    // The fallback is used only when the failure has nothing to say; even a single letter of its
    // own comes first.
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("x")), u"unknown"_s), u"x"_s);
    // A thrown int has no text to read, so it ends at the fallback, as do the null pointer and the
    // blank what() below.
    EXPECT_EQ(failureText(std::make_exception_ptr(42), u"unknown"_s), u"unknown"_s);
    EXPECT_EQ(failureText(nullptr, u"unknown"_s), u"unknown"_s);
    EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error(" ")), u"unknown"_s), u"unknown"_s);
    // A plug-in's failure says its message, or its code when it has no message.
    EXPECT_EQ(failureText(std::make_exception_ptr(platform::PlatformException(u"unavailable"_s, u"没有可用的文件保存服务"_s))),
              u"没有可用的文件保存服务"_s);
    EXPECT_EQ(failureText(std::make_exception_ptr(platform::PlatformException(u"webrtc-unavailable"_s, {}))),
              u"webrtc-unavailable"_s);
    // A failed request is an exception too: its text form.
    EXPECT_EQ(failureText(unanswered(u"Connection refused"_s)),
              QString::fromUtf8(HttpRequestError(HttpErrorType::connectionError, u"Connection refused"_s, kRequest).what()));
}

// Each text over the same failures: the service's words after a prefix, a refused action's text, a
// failed load's text and a failed action's reason.
TEST(FailureTextsTest, EachTextOfEachKindOfFailure)
{
    const QString argument = u"targetLoginId or targetPublicUserNo required"_s;
    // Shared because failures that are not requests give their own text in three of the four
    // columns.
    const QString noSaver = u"没有可用的文件保存服务"_s;
    const struct
    {
        const char *what;
        std::exception_ptr failure;
        // The prefix goes only before words of the service. In every other case, including a
        // request with a message of its own, the result is the bare fallback.
        QString serviceTextOr;
        // The service's words without a prefix, else the status in brackets. A refused request
        // with blank words gives (500), and one without an answer gives (?), even when the error
        // has a message.
        QString serviceTextOrStatus;
        // The request's own message comes first and the service's words are passed over. The known
        // refusal shows this: its body has words but its error has no message, so the text is the
        // one with status 400.
        QString requestErrorMessage;
        // The service's words, else a category: the 500 and 502 rows give the server error text
        // even when the request has a message. Only an unanswered request shows its own message,
        // with the network error text when that is empty.
        QString actionFailureReason;
    } cases[] = {
        {"refused with the service's words", refused(403, QJsonObject{{"message", "邀请人无权邀请"}}, u"The service answered 403"_s),
         u"失败：邀请人无权邀请"_s, u"邀请人无权邀请"_s, u"The service answered 403"_s, u"邀请人无权邀请"_s},
        {"refused with a known refusal", refused(400, QJsonObject{{"message", "好友已存在"}}), u"失败：好友已存在"_s,
         u"好友已存在"_s, u"网络错误 (400)"_s, u"好友已存在"_s},
        {"refused with blank words", refused(500, QJsonObject{{"message", "  "}}, u"The service answered 500"_s),
         u"请稍后重试"_s, u"网络错误 (500)"_s, u"The service answered 500"_s, u"服务异常"_s},
        {"refused with a body that is no object", refused(502, QJsonValue(u"Bad Gateway"_s), u"The service answered 502"_s),
         u"请稍后重试"_s, u"网络错误 (502)"_s, u"The service answered 502"_s, u"服务异常"_s},
        {"refused with the request's own message", refused(502, QJsonValue(), u"群不存在"_s), u"请稍后重试"_s,
         u"网络错误 (502)"_s, u"群不存在"_s, u"服务异常"_s},
        {"refused without any message", refused(502, QJsonValue()), u"请稍后重试"_s, u"网络错误 (502)"_s,
         u"网络错误 (502)"_s, u"服务异常"_s},
        {"unanswered with a message", unanswered(u"Connection refused"_s), u"请稍后重试"_s, u"网络错误 (?)"_s,
         u"Connection refused"_s, u"Connection refused"_s},
        {"unanswered without a message", unanswered(), u"请稍后重试"_s, u"网络错误 (?)"_s, u"网络错误 (?)"_s, u"网络错误"_s},
        {"an argument error", std::make_exception_ptr(im::ImArgumentError(argument)), u"请稍后重试"_s, argument, argument,
         argument},
        {"a state error", std::make_exception_ptr(im::ImStateError(u"无效的会话"_s)), u"请稍后重试"_s, u"无效的会话"_s,
         u"无效的会话"_s, u"无效的会话"_s},
        {"a plug-in's failure", std::make_exception_ptr(platform::PlatformException(u"unavailable"_s, noSaver)),
         u"请稍后重试"_s, noSaver, noSaver, noSaver},
        {"another exception", std::make_exception_ptr(std::runtime_error("x")), u"请稍后重试"_s, u"x"_s, u"x"_s, u"x"_s},
        {"no exception", std::make_exception_ptr(42), u"请稍后重试"_s, u"请稍后重试"_s, u"请稍后重试"_s, u"请稍后重试"_s},
        {"no failure", nullptr, u"请稍后重试"_s, u"请稍后重试"_s, u"请稍后重试"_s, u"请稍后重试"_s},
    };
    for (const auto &c : cases) {
        // Names the row in a failure message, since the four checks below are the same lines for
        // every case.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(serviceTextOr(c.failure, u"失败："_s, u"请稍后重试"_s), c.serviceTextOr);
        EXPECT_EQ(serviceTextOrStatus(c.failure, u"请稍后重试"_s), c.serviceTextOrStatus);
        EXPECT_EQ(requestErrorMessage(c.failure, u"请稍后重试"_s), c.requestErrorMessage);
        EXPECT_EQ(actionFailureReason(c.failure, u"请稍后重试"_s), c.actionFailureReason);
    }
}

// A failure that says nothing says the same in every text: the caller's fallback, else one generic text in
// the active language.
TEST(FailureTextsTest, AFailureThatSaysNothingGivesOneTextEverywhere)
{
    // The three ways to say nothing: no exception at all, a thrown value that is no exception, and
    // an exception whose text is blank.
    const std::exception_ptr silent[] = {nullptr, std::make_exception_ptr(42),
                                         std::make_exception_ptr(std::runtime_error("  "))};
    // These calls take no localization and follow the active language, so the expected text has to
    // be chosen the same way for the test to pass in either.
    const QString generic
        = l10n::isChineseActive() ? u"操作失败，请稍后重试"_s : u"Something went wrong. Try again later."_s;
    for (const std::exception_ptr &failure : silent) {
        EXPECT_EQ(failureText(failure), generic);
        // An empty fallback counts as none and gives way to the generic text, which gets no
        // prefix.
        EXPECT_EQ(serviceTextOr(failure, u"失败："_s, {}), generic);
        EXPECT_EQ(serviceTextOrStatus(failure), generic);
        EXPECT_EQ(requestErrorMessage(failure), generic);
        EXPECT_EQ(actionFailureReason(failure), generic);
        EXPECT_EQ(shownFailureText(failure), generic);
        // With a fallback from the caller, that text replaces the generic one.
        EXPECT_EQ(shownFailureText(failure, u"保存失败"_s), u"保存失败"_s);
        EXPECT_EQ(requestErrorMessage(failure, u"保存失败"_s), u"保存失败"_s);
    }
}

// What a screen shows: the service's message, else the request's own message, else (a request that
// carries no text at all) its status or how it failed; another failure its own text; the caller's fallback
// or a generic text only for a failure that says nothing; in the language asked for where the words are
// the client's own.
TEST(FailureTextsTest, TheShownTextIsTheServicesOrTheFailuresOwnBeforeAnyCategory)
{
    // Each row has a label, a failure, and the expected Chinese and English text. Words from the
    // service or the failure are equal in both columns, since they are shown as they came; only
    // the client's own words differ. The 404 row has its words under "msg", which does not count
    // here, so the text follows the status.
    const testing::FailureTextCase cases[] = {
        {"the service's message",
         refused(403, QJsonObject{{"message", " not invited "}}, u"The service answered 403"_s), u"not invited"_s,
         u"not invited"_s},
        {"the service's words in markup, as typed", refused(400, QJsonObject{{"message", "<b>不行</b>"}}),
         u"<b>不行</b>"_s, u"<b>不行</b>"_s},
        {"the request's own message", refused(500, QJsonObject{{"message", "  "}}, u"The service answered 500"_s),
         u"The service answered 500"_s, u"The service answered 500"_s},
        {"no answer, its message", unanswered(u"Connection refused"_s), u"Connection refused"_s,
         u"Connection refused"_s},
        {"401 without text", refused(401, QJsonValue()), u"登录已失效，请重新登录"_s,
         u"Your session has expired. Sign in again."_s},
        {"404 without text", refused(404, QJsonObject{{"msg", "群不存在"}}), u"内容不存在或已被删除"_s,
         u"It does not exist or was removed"_s},
        {"409 without text", refused(409, QJsonValue()), u"状态已变化，请刷新后重试"_s,
         u"Something changed meanwhile. Refresh and try again."_s},
        {"5xx without text", refused(502, QJsonValue(u"Bad Gateway"_s)), u"服务异常"_s, u"Server error"_s},
        {"no answer without text", unanswered(), u"网络错误"_s, u"Network error"_s},
        {"another status without text", refused(418, QJsonValue()), u"操作失败，请稍后重试"_s,
         u"Something went wrong. Try again later."_s},
        {"another failure's own text", std::make_exception_ptr(std::runtime_error("disk full")), u"disk full"_s,
         u"disk full"_s},
        {"a failure that says nothing", std::make_exception_ptr(42), u"操作失败，请稍后重试"_s,
         u"Something went wrong. Try again later."_s},
    };
    // The localization comes in as an argument, so both languages are checked without switching
    // the active one.
    testing::expectFailureTexts(cases, [](const l10n::AppLocalizations &localizations, std::exception_ptr failure) {
        return shownFailureText(localizations, failure);
    });
    const l10n::AppLocalizations &en = l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US"));
    // The fallback stands in only for the generic text. The two checks after it show the limits:
    // an exception's own text wins over it, and so does the text for a 503, although that request
    // carries no words.
    EXPECT_EQ(shownFailureText(en, std::make_exception_ptr(42), u"Could not save"_s), u"Could not save"_s);
    EXPECT_EQ(shownFailureText(en, std::make_exception_ptr(std::runtime_error("disk full")), u"Could not save"_s),
              u"disk full"_s);
    EXPECT_EQ(shownFailureText(en, refused(503, QJsonValue()), u"Could not save"_s), u"Server error"_s);
}

// A request's text form names its method and path: the log has it, the user never sees it.
TEST(FailureTextsTest, ARequestsTextFormOnlyGoesToTheLog)
{
    QStringList lines;
    // Earlier tests in the same process have shown failures too; the reset keeps log throttling
    // left over from them from affecting the line count below.
    log::resetThrottle();
    log::setSink([&lines](const QString &line) { lines.append(line); });
    // No body and no message, so the shown text can come only from the status, and the request's
    // details have no way onto the screen except by mistake.
    const QString shown
        = shownFailureText(l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US")), refused(500, QJsonValue()));
    // Taken out before the checks, because the sink refers to the local list and a failed
    // assertion would return early.
    log::setSink({});
    EXPECT_EQ(shown, u"Server error"_s);
    // Exactly one line is expected, and the checks below index it, so a different count has to
    // stop the test here.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(u"failureShown"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"status=500"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(kRequest.pathOrUrl)) << lines[0].toStdString();
}

} // namespace
} // namespace velmora::kit
