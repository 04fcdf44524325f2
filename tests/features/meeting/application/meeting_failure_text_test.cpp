// What the meetings say of a failure: every refusal the meeting service answers with, the statuses, the
// ways a request fails without an answer and the failures that are no request's, in both languages; the
// service's own words only in the log.

#include "features/meeting/application/meeting_failure_text.h"

#include "core/log/log.h"
#include "core/network/http_request_error.h"
#include "l10n/app_locale.h"
#include "support/failure_text_cases.h"

#include <QJsonObject>

#include <stdexcept>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;

namespace {

using velmora::testing::FailureTextCase;

// Checks the text that meetingFailureText gives for a failure, in Chinese and in English. Tables
// pair a stored exception with its two texts. serviceRefusal builds failures that carry an answer,
// unanswered those that carry none, both around the request made here. expectTexts passes a table
// on to the shared expectFailureTexts, with a callback that calls meetingFailureText. The last
// test uses no table: it puts its own sink into the log and compares what is shown with what is
// logged.
network::HttpRequest roomRequest() { return {.method = "POST", .pathOrUrl = u"/meeting/rooms/7/host/recording/start"_s}; }

// As the meeting service refuses: {"message", "code"} with the status.
std::exception_ptr serviceRefusal(int status, const QString &message)
{
    network::HttpResponse response;
    response.status = status;
    // A null message stands for an answer without a body, as in the row "404 without a body".
    // Otherwise the code is "x" whatever the refusal, so the expected texts can come only from the
    // message and the status.
    response.data = message.isNull() ? QJsonValue() : QJsonValue(QJsonObject{{u"message"_s, message}, {u"code"_s, u"x"_s}});
    return std::make_exception_ptr(network::HttpRequestError(network::HttpErrorType::badResponse,
                                                             u"The service answered %1"_s.arg(status), roomRequest(), response));
}

// Builds a failure without a response: there is no status and no service message to go by, only
// the error type and the transport's own message.
std::exception_ptr unanswered(network::HttpErrorType type, const QString &message = {})
{
    return std::make_exception_ptr(network::HttpRequestError(type, message, roomRequest()));
}

// An empty fallback means that the caller has no text of its own; the generic text is then
// expected for what no rule names. The callback holds the fallback by reference, so it is good
// only while this call runs.
void expectTexts(std::span<const FailureTextCase> cases, const QString &fallback = {})
{
    velmora::testing::expectFailureTexts(cases, [&fallback](const l10n::AppLocalizations &localizations, std::exception_ptr failure) {
        return meetingFailureText(localizations, failure, fallback);
    });
}

TEST(MeetingFailureTextTest, EveryRefusalOfTheMeetingServiceHasItsText)
{
    // The message alone does not settle the text: "not a room member" is about the caller with 403
    // and about the other person with 404. "call not found" contains "not found" and both come
    // with 404, yet their texts differ, so matching on a part of the message could pick the wrong
    // one. The last row needs blanks trimmed and letter case ignored: "  HOST ONLY " reads as
    // "host only".
    const FailureTextCase cases[] = {
        {"not invited", serviceRefusal(403, u"not invited"_s), u"你不在受邀名单中，无法加入该会议"_s,
         u"You are not on the invite list for this meeting"_s},
        {"invalid password", serviceRefusal(403, u"invalid password"_s), u"会议密码不正确"_s, u"Incorrect meeting password"_s},
        {"the caller is no member", serviceRefusal(403, u"not a room member"_s), u"你不是该会议的成员"_s,
         u"You are not a member of this meeting"_s},
        {"the member acted on is gone", serviceRefusal(404, u"not a room member"_s), u"该成员已不在会议中"_s,
         u"That person is no longer in the meeting"_s},
        {"host only", serviceRefusal(403, u"host only"_s), u"仅主持人可以进行此操作"_s, u"Only the host can do this"_s},
        {"creator only", serviceRefusal(403, u"creator only"_s), u"仅会议创建者可以查看录制"_s,
         u"Only the meeting's creator can see its recordings"_s},
        {"members may not share", serviceRefusal(403, u"screen share not allowed"_s), u"主持人未允许成员共享屏幕"_s,
         u"The host does not allow members to share their screen"_s},
        {"someone presents", serviceRefusal(409, u"someone else is presenting"_s), u"其他人正在共享屏幕"_s,
         u"Someone else is presenting"_s},
        {"muted in chat", serviceRefusal(403, u"chat_muted_by_host"_s), u"主持人已禁止你发送聊天"_s,
         u"The host has disabled chat for you"_s},
        {"recording runs", serviceRefusal(409, u"recording already active"_s), u"录制已在进行中"_s,
         u"Recording is already running"_s},
        {"no recording runs", serviceRefusal(409, u"no recording active"_s), u"当前没有进行中的录制"_s,
         u"No recording is running"_s},
        {"recording unfinished", serviceRefusal(409, u"recording not completed"_s), u"录制尚未完成，请稍后再试"_s,
         u"The recording is not finished yet. Try again later."_s},
        {"mic queue off", serviceRefusal(409, u"mic queue disabled"_s), u"麦序未开启"_s, u"The mic queue is off"_s},
        {"no call yet", serviceRefusal(404, u"call not found"_s), u"会议通话尚未开始"_s, u"The meeting's call has not started"_s},
        {"an ended meeting", serviceRefusal(404, u"not found"_s), u"会议不存在或已结束"_s,
         u"This meeting does not exist or has ended"_s},
        {"any letter case and blanks", serviceRefusal(403, u"  HOST ONLY "_s), u"仅主持人可以进行此操作"_s,
         u"Only the host can do this"_s},
    };
    expectTexts(cases);
}

TEST(MeetingFailureTextTest, AnUnknownRefusalIsToldByItsStatus)
{
    // None of these messages has a text of its own, so the status decides. 400 and 422 share one
    // text, as do 500 and 503, while 418 has no rule and ends at the generic text.
    const FailureTextCase cases[] = {
        {"400", serviceRefusal(400, u"bad json"_s), u"请求内容无效，请检查后重试"_s,
         u"The request was not accepted. Check it and try again."_s},
        {"401", serviceRefusal(401, u"unauthorized"_s), u"登录已失效，请重新登录"_s, u"Your session has expired. Sign in again."_s},
        {"403", serviceRefusal(403, u"forbidden"_s), u"你没有权限进行此操作"_s, u"You are not allowed to do this"_s},
        {"404 without a body", serviceRefusal(404, QString()), u"会议不存在或已结束"_s,
         u"This meeting does not exist or has ended"_s},
        {"409", serviceRefusal(409, u"boom"_s), u"会议状态已变化，请稍后重试"_s, u"The meeting has changed. Try again."_s},
        {"410", serviceRefusal(410, u"gone"_s), u"会议已结束"_s, u"Meeting ended"_s},
        {"422", serviceRefusal(422, u"content must have 1 to 2000 characters"_s), u"请求内容无效，请检查后重试"_s,
         u"The request was not accepted. Check it and try again."_s},
        {"429", serviceRefusal(429, u"slow down"_s), u"操作过于频繁，请稍后再试"_s, u"Too many requests. Try again shortly."_s},
        {"500", serviceRefusal(500, u"boom"_s), u"服务异常"_s, u"Server error"_s},
        {"503", serviceRefusal(503, u"SFU unavailable"_s), u"服务异常"_s, u"Server error"_s},
        {"another status", serviceRefusal(418, u"teapot"_s), u"操作失败，请稍后重试"_s, u"Something went wrong. Try again later."_s},
    };
    expectTexts(cases);
}

TEST(MeetingFailureTextTest, ARequestWithoutAnAnswerSaysHowItFailed)
{
    // Here the error type decides. A refused connection and a bad certificate both read as a
    // network error, and their transport messages do not appear in the expected text.
    const FailureTextCase cases[] = {
        {"refused connection", unanswered(network::HttpErrorType::connectionError, u"Connection refused"_s), u"网络错误"_s,
         u"Network error"_s},
        {"bad certificate", unanswered(network::HttpErrorType::badCertificate, u"SSL handshake failed"_s), u"网络错误"_s,
         u"Network error"_s},
        {"time-out", unanswered(network::HttpErrorType::receiveTimeout), u"请求超时"_s, u"Request timed out"_s},
        {"cancelled", unanswered(network::HttpErrorType::cancel), u"请求已取消"_s, u"Request cancelled"_s},
    };
    expectTexts(cases);
}

// The caller's own text stands for what no rule names, and only for that.
TEST(MeetingFailureTextTest, TheFallbackTellsOnlyWhatNoRuleNames)
{
    const QString fallback = u"加入失败"_s;
    // The fallback fills both language columns because it is shown as given, not translated. The
    // int 42 does not derive from std::exception, so a handler for that type alone would let it
    // through. 418 takes the fallback since no rule covers it; 502 keeps its status text although
    // a fallback is there.
    const FailureTextCase cases[] = {
        {"no request's failure", std::make_exception_ptr(std::runtime_error("invalid meeting room response")), fallback, fallback},
        {"not even an exception", std::make_exception_ptr(42), fallback, fallback},
        {"an unknown status", serviceRefusal(418, u"teapot"_s), fallback, fallback},
        {"a known refusal", serviceRefusal(403, u"not invited"_s), u"你不在受邀名单中，无法加入该会议"_s,
         u"You are not on the invite list for this meeting"_s},
        {"a status", serviceRefusal(502, u"bad gateway"_s), u"服务异常"_s, u"Server error"_s},
    };
    expectTexts(cases, fallback);
    // The same kind of failure without a fallback ends at the generic text, the one that 418 gets
    // in the table of statuses.
    const FailureTextCase generic[] = {{"no fallback given", std::make_exception_ptr(std::runtime_error("no downloads folder")),
                                        u"操作失败，请稍后重试"_s, u"Something went wrong. Try again later."_s}};
    expectTexts(generic);
}

TEST(MeetingFailureTextTest, TheServicesOwnWordsGoOnlyToTheLog)
{
    QStringList lines;
    log::resetThrottle(); // the tables above wrote more lines this second than the throttle lets through
    // The sink is shared by the whole process and this one refers to the local list, so it must
    // not outlive the test body.
    log::setSink([&lines](const QString &line) { lines.append(line); });
    const QString shown = meetingFailureText(l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US")),
                                             serviceRefusal(500, u"database on fire"_s));
    // The sink is reset before the first ASSERT: a failing ASSERT returns from the test at once
    // and would leave the log writing to a list that is gone.
    log::setSink({});
    EXPECT_EQ(shown, u"Server error"_s);
    // One failure writes exactly one line. This is an ASSERT because the checks below index
    // lines[0].
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(u"failureShown"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"status=500"_s)) << lines[0].toStdString();
    // The service's words must be in the log line, while the comparison above shows that the user
    // sees "Server error" and nothing of them.
    EXPECT_TRUE(lines[0].contains(u"database on fire"_s)) << lines[0].toStdString();
}

} // namespace
