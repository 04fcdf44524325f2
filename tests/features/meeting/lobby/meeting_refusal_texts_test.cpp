// What a refused lookup, join or room read of the lobby says, in both languages: the join by number's
// rules in their order (not invited, invalid password, a missing meeting, the service's message, the
// request's own message, the number's hint), the pre-join's room read (after a 403 without a lookup) and
// its join, over refusals with and without the service's message and failures that are no request's.

#include "features/meeting/lobby/meeting_join_failure_message.h"
#include "features/meeting/lobby/meeting_prejoin_rules.h"

#include "core/network/http_request_error.h"
#include "l10n/app_locale.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::meeting;

// Named, not anonymous: the lobby's tests are compiled together.
namespace refusal_texts_test {

const l10n::AppLocalizations &zh()
{
    return l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"zh-CN"));
}
const l10n::AppLocalizations &en()
{
    return l10n::lookupAppLocalizations(l10n::AppLocale::parse(u"en-US"));
}

// A request the service answered with `status` and `body` (status 0: no answer), carrying `ownMessage`.
std::exception_ptr refusal(int status, const QJsonValue &body, const QString &ownMessage = QString())
{
    network::HttpRequest request{.method = "POST", .pathOrUrl = u"/meeting/rooms/1/join"_s};
    std::optional<network::HttpResponse> response;
    if (status > 0) {
        response.emplace();
        response->status = status;
        response->data = body;
    }
    return std::make_exception_ptr(network::HttpRequestError(status > 0 ? network::HttpErrorType::badResponse
                                                                        : network::HttpErrorType::connectionError,
                                                             ownMessage, request, response));
}

// As the meeting service refuses: {"message", "code"}, and the client's own message of a refused request.
std::exception_ptr refused(int status, const QJsonValue &message)
{
    return refusal(status, QJsonObject{{u"message"_s, message}, {u"code"_s, u"x"_s}},
                   u"The service answered %1"_s.arg(status));
}

struct Texts
{
    QString zh;
    QString en;
};

Texts both(const QString &text)
{
    return {text, text};
}

const Texts kNotInvited{u"你不在受邀名单中，无法加入该会议"_s, u"You are not on the invite list for this meeting"_s};
const Texts kWrongPassword{u"会议密码不正确"_s, u"Incorrect meeting password"_s};
const Texts kNoSuchNumber{u"未找到该会议号，请核对后重试"_s,
                          u"Meeting not found. Check the 9-digit number and try again"_s};
const Texts kNumberHint{u"请输入 9 位数字会议号"_s, u"Enter a 9-digit meeting number"_s};
const Texts kNotInThisMeeting{
    u"你尚未加入该会议。请使用包含会议号的完整邀请链接，或从会议大厅输入会议号加入。"_s,
    u"You are not in this meeting yet. Use a full invite link that includes the meeting number, or join from the lobby with the meeting number."_s};

TEST(MeetingRefusalTextsTest, EachRefusalInEachLanguage)
{
    const struct
    {
        const char *what;
        std::exception_ptr failure;
        Texts joinByNumber; // meetingJoinFailureMessage
        QString code; // the pre-join's meeting number, too short to be looked up or none
        Texts prejoinRoomRead; // meetingPrejoinLoadFailureText
        Texts prejoinJoin; // meetingPrejoinJoinFailureText
    } cases[] = {
        {"not invited, any case and blanks", refused(403, u"  Not Invited "_s), kNotInvited, u"abc"_s,
         both(u"Not Invited"_s), kNotInvited},
        {"invalid password", refused(403, u"INVALID PASSWORD"_s), kWrongPassword, u"abc"_s, both(u"INVALID PASSWORD"_s),
         both(u"INVALID PASSWORD"_s)},
        {"not invited before invalid password", refused(403, u"invalid password / not invited"_s), kNotInvited,
         u"abc"_s, both(u"invalid password / not invited"_s), kNotInvited},
        {"not invited before a 404", refused(404, u"not invited"_s), kNotInvited, u"abc"_s, both(u"not invited"_s),
         kNotInvited},
        {"invalid password before a 404", refused(404, u"invalid password"_s), kWrongPassword, u"abc"_s,
         both(u"invalid password"_s), both(u"invalid password"_s)},
        {"a 404 before its message", refused(404, u"gone"_s), kNoSuchNumber, u"abc"_s, both(u"gone"_s),
         both(u"gone"_s)},
        {"not found in the message", refused(410, u"Room Not Found"_s), kNoSuchNumber, u"abc"_s,
         both(u"Room Not Found"_s), both(u"Room Not Found"_s)},
        {"a 404 without a body", refusal(404, QJsonValue(), u"The service answered 404"_s), kNoSuchNumber, u"abc"_s,
         both(u"The service answered 404"_s), both(u"The service answered 404"_s)},
        // The pre-join's 403 with a number too short to look up shows the service's message.
        {"another refusal: the service's message", refused(403, u" not a room member "_s), both(u"not a room member"_s),
         u"abc"_s, both(u"not a room member"_s), both(u"not a room member"_s)},
        {"a 403 without a meeting number", refused(403, u"not a room member"_s), both(u"not a room member"_s),
         QString(), kNotInThisMeeting, both(u"not a room member"_s)},
        {"a message that is a number", refused(409, 42), both(u"42"_s), u"abc"_s, both(u"42"_s), both(u"42"_s)},
        {"a blank message: the request's own", refused(500, u"  "_s), both(u"The service answered 500"_s), u"abc"_s,
         both(u"The service answered 500"_s), both(u"The service answered 500"_s)},
        {"a body that is no object", refusal(502, QJsonValue(u"Bad Gateway"_s), u"The service answered 502"_s),
         both(u"The service answered 502"_s), u"abc"_s, both(u"The service answered 502"_s),
         both(u"The service answered 502"_s)},
        // Only a request that carries no text at all is told by its status.
        {"no text at all",
         refusal(403, QJsonValue()),
         kNumberHint,
         u"abc"_s,
         {u"你没有权限进行此操作"_s, u"You are not allowed to do this"_s},
         both(u"加入失败"_s)},
        {"no answer", refusal(0, QJsonValue(), u"Connection refused"_s), both(u"Connection refused"_s), u"abc"_s,
         both(u"Connection refused"_s), both(u"Connection refused"_s)},
        {"no answer and no text",
         refusal(0, QJsonValue()),
         kNumberHint,
         u"abc"_s,
         {u"网络错误"_s, u"Network error"_s},
         both(u"加入失败"_s)},
        {"no request's failure: its own text",
         std::make_exception_ptr(std::runtime_error("invalid meeting room response")),
         both(u"invalid meeting room response"_s), QString(), both(u"invalid meeting room response"_s),
         both(u"invalid meeting room response"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(meetingJoinFailureMessage(zh(), c.failure), c.joinByNumber.zh);
        EXPECT_EQ(meetingJoinFailureMessage(en(), c.failure), c.joinByNumber.en);
        EXPECT_EQ(meetingPrejoinLoadFailureText(zh(), c.failure, c.code), c.prejoinRoomRead.zh);
        EXPECT_EQ(meetingPrejoinLoadFailureText(en(), c.failure, c.code), c.prejoinRoomRead.en);
        EXPECT_EQ(meetingPrejoinJoinFailureText(zh(), c.failure), c.prejoinJoin.zh);
        EXPECT_EQ(meetingPrejoinJoinFailureText(en(), c.failure), c.prejoinJoin.en);
    }
}

// The lookup by the pre-join's meeting number after a 403: the service's message, else the page's own text.
TEST(MeetingRefusalTextsTest, AFailedLookupOfThePrejoinsNumber)
{
    EXPECT_EQ(meetingPrejoinLookupFailureText(en(), refused(404, u"not found"_s)), u"not found"_s);
    EXPECT_EQ(meetingPrejoinLookupFailureText(zh(), refusal(500, QJsonValue(), u"The service answered 500"_s)),
              u"无法加载会议信息"_s);
    EXPECT_EQ(meetingPrejoinLookupFailureText(en(), refusal(0, QJsonValue(), u"Connection refused"_s)),
              u"Could not load meeting details"_s);
    EXPECT_EQ(meetingPrejoinLookupFailureText(en(), std::make_exception_ptr(std::runtime_error("bad reply"))),
              u"Could not load meeting details"_s);
}

} // namespace refusal_texts_test
