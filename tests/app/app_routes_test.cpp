/*
 * Runs locations through the app's route resolver and looks at where they land: the route's name,
 * the location left after redirects, and the type and values of the inputs handed to the page in a
 * std::any. resolveAs builds a new resolver for one session state on each call, so no resolver is
 * carried from one case to the next. argsAs unpacks the inputs and throws when they have another
 * type. The big case table also gathers the names it reached, so a route added to the app needs a
 * row there and a new count in two tests.
 */
#include "app/app_routes.h"
#include "core/navigation/route_args/im_route_args.h"
#include "core/navigation/route_args/meeting_route_args.h"
#include "core/navigation/route_args/workspace_route_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace velmora::app {
namespace {

using navigation::RouteMatch;
using navigation::RouteResolution;
using meeting::MeetingCallMode;

// The lambda holds the session by value, so the state stays the same through the whole resolve,
// redirects included. `extra` is the record a caller passes beside the location; left out, it is
// an empty any.
RouteResolution resolveAs(SessionState session, const QString &location, const std::any &extra = {})
{
    return makeAppRouteResolver([session] { return session; }).resolve(location, extra);
}

// Each row is resolved to the end, so it pins the final location and not just the first redirect.
// Rows that land where they started, such as signed out on "/help", show that the page is left
// alone.
TEST(AppSessionRedirectTest, FollowsTheSession)
{
    struct Case
    {
        SessionState session;
        QString location;
        // Compared with its query: "/im/chat/5?title=x" must come back whole when signed in, while
        // "/register?x=1" ends as a bare "/" and loses its query.
        QString landsOn;
    };
    using S = SessionState;
    // Locations recur under several sessions so the rules can be told apart: "/help" waits on the
    // splash while loading but stays put both signed in and signed out.
    const Case cases[] = {
        // Loading: everything waits on the splash screen.
        {S::loading, "/splash", "/splash"},
        {S::loading, "/", "/splash"},
        {S::loading, "/login", "/splash"},
        {S::loading, "/help", "/splash"},
        {S::loading, "/im/chat/5?title=x", "/splash"},
        // Signed out: only the login, register and help pages.
        {S::signedOut, "/splash", "/login"},
        {S::signedOut, "/", "/login"},
        {S::signedOut, "/profile", "/login"},
        {S::signedOut, "/login", "/login"},
        {S::signedOut, "/register", "/register"},
        {S::signedOut, "/help", "/help"},
        {S::signedOut, "/j/123456789", "/login"},
        // Signed in: never the auth pages.
        {S::signedIn, "/splash", "/"},
        {S::signedIn, "/login", "/"},
        {S::signedIn, "/register?x=1", "/"},
        {S::signedIn, "/help", "/help"},
        {S::signedIn, "/profile", "/profile"},
        {S::signedIn, "/im/chat/5?title=x", "/im/chat/5?title=x"},
    };
    for (const Case &c : cases) {
        const RouteResolution resolution = resolveAs(c.session, c.location);
        // Ends the test on an unmatched location because the next check reads the match; a wrong
        // landing place only fails its own row.
        ASSERT_TRUE(resolution.isMatched()) << c.location.toStdString();
        EXPECT_EQ(resolution.match.location, c.landsOn)
            << "session " << int(c.session) << " location " << c.location.toStdString();
    }
}

// Calls the redirect rule directly: nullopt means the location may stay, a value says where to go
// instead. "/helpdesk" begins with the allowed "/help" and must still go to the login page, so a
// bare prefix match would fail here.
TEST(AppSessionRedirectTest, TestsThePathWithoutTheQuery)
{
    EXPECT_EQ(appSessionRedirect(SessionState::signedIn, "/login"), QString("/"));
    EXPECT_EQ(appSessionRedirect(SessionState::signedOut, "/helpdesk"), QString("/login"));
    EXPECT_EQ(appSessionRedirect(SessionState::signedOut, "/help"), std::nullopt);
    // A signed-out user on an unknown location sees the not-found screen, not a redirect.
    EXPECT_EQ(resolveAs(SessionState::signedOut, "/nowhere").kind, RouteResolution::Kind::notFound);
}

TEST(AppRoutesTest, TableHoldsSixtyOneUniqueRoutesWithTheSplashFirst)
{
    const auto &routes = appRouteDefs();
    // Stops here on a wrong count, so front() and back() below are not reached with an empty
    // table.
    ASSERT_EQ(routes.size(), 61u);
    // Sets drop repeats: if two of the 61 routes shared a name, this one would end with 60 entries
    // and the check below would fail.
    std::set<QString> names;
    std::set<QString> patterns;
    for (const auto &route : routes) {
        names.insert(route.name);
        patterns.insert(route.pattern);
    }
    EXPECT_EQ(names.size(), 61u);
    EXPECT_EQ(patterns.size(), 61u);
    EXPECT_EQ(routes.front().pattern, kInitialLocation);
    // Pins the other end of the table, so a route appended after this one fails here as well as on
    // the count.
    EXPECT_EQ(routes.back().name, "meetingInCall");
}

// Gives a reference into `match`, not a copy, so the match must outlive every use of the result.
template<typename T>
const T &argsAs(const RouteMatch &match)
{
    // The pointer form of any_cast returns null, instead of throwing, when the any is empty or
    // holds any type other than exactly T.
    const T *args = std::any_cast<T>(&match.args);
    // A fatal gtest assertion needs a function returning void, so the mismatch is thrown and left
    // for the caller's EXPECT_NO_THROW to report.
    if (!args)
        throw std::runtime_error("the route's inputs have another type");
    return *args;
}

// Has both a URL and a token, the two fields the call route asks for; a later test clears them one
// at a time. The address is only compared as text here.
webrtc::ImSfuSession validSession()
{
    webrtc::ImSfuSession session;
    session.wsUrl = "ws://127.0.0.1:7000/sfu";
    session.token = "t";
    return session;
}

// Every route of the table: a location that reaches it (signed in, except the auth pages) and what
// its page receives.
TEST(AppRoutesTest, EveryRouteGivesItsPageTheDescribedInputs)
{
    using Check = std::function<void(const RouteMatch &)>;
    // For pages without inputs. The any must be empty, so a route that begins to pass even a
    // default-made record fails.
    const Check none = [](const RouteMatch &match) { EXPECT_FALSE(match.args.has_value()) << match.name.toStdString(); };
    struct Case
    {
        QString location;
        QString name;
        Check check;
        // Most rows pass nothing. A record of the wrong type, as in one invite row, must be
        // treated like a missing one.
        std::any extra = {};
        // Last, so most rows can leave it out; a row that sets it must write {} for `extra` first.
        // The splash, login and register rows need it because a signed-in user is sent from those
        // pages to "/".
        SessionState session = SessionState::signedIn;
    };

    im::ImRtcCallRouteArgs call;
    call.conversationId = 9;
    call.title = "Team";
    call.isGroup = true;
    call.invitedUserIds = QList<qint64>{3, 4};
    call.isVideo = true;
    call.callId = "rtc_1";
    // Without a URL and a token the route would hand over its invalid-call inputs, and the check
    // of this row would throw.
    call.sfuSession = validSession();

    // Each value differs from the fallback {0, 0, "-", "", false, false} expected when no record
    // is passed, so no field can match by falling back.
    meeting::MeetingEndedRouteArgs ended{125, 77, "123456789", "Weekly", true, true};
    // Id 77 and audio contradict the location "/meeting/room/5?mode=video" it is passed with, so
    // the check can tell which source was used.
    meeting::MeetingInCallRouteArgs inCall{77, "123456789", "Weekly", MeetingCallMode::audio, true, false,
                                           QString("8888"), 1'700'000'000'123};

    // Rows sharing a name try different inputs of one page. Path segments arrive decoded, as
    // "n%201" gives "n 1". A friend id that is no number ("abc") or does not fit 64 bits (the long
    // run of nines) becomes 0, and the route still matches.
    const std::vector<Case> cases = {
        {"/splash", "splash", none, {}, SessionState::loading},
        {"/", "home", none},
        {"/login", "login", none, {}, SessionState::signedOut},
        {"/register", "register", none, {}, SessionState::signedOut},
        {"/identity", "identity", none},
        {"/negotiations", "negotiations", none},
        {"/negotiations/n%201/room", "negotiationRoom",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<navigation::NegotiationRouteArgs>(m).negotiationId, "n 1"); }},
        {"/negotiations/n2/summary", "negotiationSummary",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<navigation::NegotiationRouteArgs>(m).negotiationId, "n2"); }},
        {"/contracts", "contracts", none},
        {"/contracts/generate", "contractGenerate", none},
        {"/contracts/generate/review", "contractGenerateReview", none},
        {"/contracts/edit/clauses", "contractEditClauses", none},
        {"/contracts/edit", "contractEdit", none},
        {"/contracts/verify/result", "contractVerifyResult", none},
        {"/contracts/verify/pending", "contractVerifyPending", none},
        {"/contracts/sign", "contractSign", none},
        {"/contracts/signed-success", "contractSignedSuccess", none},
        {"/contracts/archive", "contractArchive", none},
        {"/matching", "matching", none},
        {"/messages", "messages", none},
        {"/help", "help", none, {}, SessionState::signedOut},
        {"/profile", "profile", none},
        {"/customers", "customers", none},
        {"/resources", "resources", none},
        {"/im", "imWorkspace", none},
        {"/im/notifications", "imFriendRequestsHub", none},
        {"/im/scan", "imQrScan", none},
        {"/im/my-qr", "imMyQr", none},
        {"/im/add-friend?login_id=alice%40corp", "imFriendAddLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendAddLandingRouteArgs>(m).loginId, "alice@corp"); }},
        {"/im/add-friend", "imFriendAddLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendAddLandingRouteArgs>(m).loginId, ""); }},
        // A blank arrives whole from either encoding; an encoded "+" stays a "+".
        {"/im/add-friend?login_id=a+b", "imFriendAddLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendAddLandingRouteArgs>(m).loginId, "a b"); }},
        {"/im/add-friend?login_id=a%20b", "imFriendAddLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendAddLandingRouteArgs>(m).loginId, "a b"); }},
        {"/im/add-friend?login_id=a%2Bb", "imFriendAddLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendAddLandingRouteArgs>(m).loginId, "a+b"); }},
        {"/im/blocked-users", "imBlockedUsers", none},
        {"/im/friend/42", "imFriendDetail",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendDetailRouteArgs>(m).userId, 42); }},
        {"/im/friend/abc", "imFriendDetail",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendDetailRouteArgs>(m).userId, 0); }},
        {"/im/friend/99999999999999999999", "imFriendDetail",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImFriendDetailRouteArgs>(m).userId, 0); }},
        {"/im/rtc-call", "imRtcCall",
         [](const RouteMatch &m) {
             // A number, a list and a field of the nested session stand for the whole record,
             // which must reach the page as it was passed.
             const auto &args = argsAs<im::ImRtcCallRouteArgs>(m);
             EXPECT_EQ(args.conversationId, 9);
             EXPECT_EQ(args.invitedUserIds, (QList<qint64>{3, 4}));
             EXPECT_EQ(args.sfuSession.wsUrl, "ws://127.0.0.1:7000/sfu");
         },
         call},
        {"/im/join-group?conversation_id=12&inviter_user_id=x", "imGroupJoin",
         [](const RouteMatch &m) {
             // The two ids are read apart: "x" gives an inviter of 0 and leaves the 12 beside it
             // intact.
             EXPECT_EQ(argsAs<im::ImGroupJoinRouteArgs>(m).conversationId, 12);
             EXPECT_EQ(argsAs<im::ImGroupJoinRouteArgs>(m).inviterUserId, 0);
         }},
        {"/im/join-group?inviter_user_id=7", "imGroupJoin",
         [](const RouteMatch &m) {
             // An absent id gives 0, the same value as the unreadable one in the row above.
             EXPECT_EQ(argsAs<im::ImGroupJoinRouteArgs>(m).conversationId, 0);
             EXPECT_EQ(argsAs<im::ImGroupJoinRouteArgs>(m).inviterUserId, 7);
         }},
        {"/im/chat/5/group-manage/announcement?title=Ignored", "imGroupAnnouncement",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImGroupAnnouncementRouteArgs>(m).conversationId, "5"); }},
        {"/im/chat/5/group-manage/album", "imGroupAlbum",
         [](const RouteMatch &m) {
             // The chat id stays text on this page, unlike the join page, where it is a number.
             EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).conversationId, "5");
             // A default title stands in only when the parameter is absent: the add-friends row
             // with "title=" keeps its empty title.
             EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).title, "群聊");
         }},
        {"/im/chat/5/group-manage/folder?title=%E9%A1%B9%E7%9B%AE+A", "imGroupFolder",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).title, "项目 A"); }},
        {"/im/chat/5/group-manage/add-friends?title=", "imGroupBulkFriend",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).title, ""); }},
        {"/im/chat/5/group-manage?title=Team", "imGroupManage",
         [](const RouteMatch &m) {
             EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).conversationId, "5");
             EXPECT_EQ(argsAs<im::ImGroupRouteArgs>(m).title, "Team");
         }},
        {"/im/chat/5/search", "imChatSearch",
         [](const RouteMatch &m) {
             EXPECT_EQ(argsAs<im::ImChatSearchRouteArgs>(m).conversationId, "5");
             // The search and chat pages fall back to a different text than the group pages above.
             EXPECT_EQ(argsAs<im::ImChatSearchRouteArgs>(m).title, "聊天");
         }},
        {"/im/chat/5", "imChat",
         [](const RouteMatch &m) {
             const auto &args = argsAs<im::ImChatRouteArgs>(m);
             EXPECT_EQ(args.conversationId, "5");
             EXPECT_EQ(args.title, "聊天");
             EXPECT_EQ(args.anchorMessageId, std::nullopt);
         }},
        {"/devices", "devices", none},
        {"/support", "support", none},
        {"/evidence/detail/ev-1", "evidenceDetail",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<navigation::EvidenceDetailRouteArgs>(m).evidenceId, "ev-1"); }},
        {"/evidence/records", "evidenceRecords", none},
        {"/evidence", "evidence", none},
        {"/settings", "settings", none},
        {"/settings/legal/privacy", "settingsLegalDoc",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<navigation::LegalDocumentRouteArgs>(m).type, "privacy"); }},
        {"/settings/network-proxy", "settingsNetworkProxy", none},
        {"/finance", "financeDashboard", none},
        {"/finance/contract/latest", "financeContractAnalysis",
         [](const RouteMatch &m) {
             // The segment is passed on as text, so a word such as "latest" works where an id
             // would.
             EXPECT_EQ(argsAs<navigation::ContractFinAnalysisRouteArgs>(m).contractId, "latest");
         }},
        {"/finance/report", "financeReportGenerate", none},
        {"/finance/portfolio", "financePortfolioMonitor", none},
        {"/finance/assistant", "financeAssistant", none},
        {"/meeting", "meetingHub", none},
        // "/j/:roomCode" has no page: it lands on the invite page (redirect table below).
        {"/j/123456789", "meetingInviteLanding",
         [](const RouteMatch &m) { EXPECT_EQ(argsAs<meeting::MeetingInviteLandingRouteArgs>(m).code, "123456789"); }},
        {"/meeting/invite?code=%20123456789%20&rid=42&mode=%20audio%20", "meetingInviteLanding",
         [](const RouteMatch &m) {
             // The encoded blanks around the code and the mode are trimmed off. The password is
             // not part of the location: it comes from the record in `extra`.
             const auto &args = argsAs<meeting::MeetingInviteLandingRouteArgs>(m);
             EXPECT_EQ(args.code, "123456789");
             EXPECT_EQ(args.roomId, 42);
             EXPECT_EQ(args.modeText, "audio");
             EXPECT_EQ(args.inferredPassword, QString("1234"));
         },
         meeting::MeetingInviteLandingExtra{"1234"}},
        {"/meeting/invite?rid=0&mode=%20", "meetingInviteLanding",
         [](const RouteMatch &m) {
             // "rid=0" counts as no room, a blank mode becomes "video" and a missing code an empty
             // string. The record in `extra` belongs to the prejoin page, so its text must not
             // turn up as the password.
             const auto &args = argsAs<meeting::MeetingInviteLandingRouteArgs>(m);
             EXPECT_EQ(args.code, "");
             EXPECT_EQ(args.roomId, std::nullopt);
             EXPECT_EQ(args.modeText, "video");
             EXPECT_EQ(args.inferredPassword, std::nullopt);
         },
         meeting::MeetingPrejoinExtra{"wrong type"}},
        {"/meeting/prejoin?roomId=77&mode=audio&t=Weekly&code=%20123", "meetingPrejoin",
         [](const RouteMatch &m) {
             // Here the mode arrives as an enum value, while the invite page keeps it as text.
             const auto &args = argsAs<meeting::MeetingPrejoinRouteArgs>(m);
             EXPECT_EQ(args.roomId, 77);
             EXPECT_EQ(args.code, QString(" 123")); // untrimmed
             EXPECT_EQ(args.mode, MeetingCallMode::audio);
             EXPECT_EQ(args.title, QString("Weekly"));
             EXPECT_EQ(args.hostKnownPassword, QString("9999"));
         },
         meeting::MeetingPrejoinExtra{"9999"}},
        {"/meeting/prejoin?roomId=x&mode=Audio", "meetingPrejoin",
         [](const RouteMatch &m) {
             // An unreadable room id is 0 on this page, whereas the invite page reports "rid=0" as
             // nullopt. A missing code is nullopt here and an empty string there.
             const auto &args = argsAs<meeting::MeetingPrejoinRouteArgs>(m);
             EXPECT_EQ(args.roomId, 0);
             EXPECT_EQ(args.code, std::nullopt);
             EXPECT_EQ(args.mode, MeetingCallMode::video); // compared exactly
             EXPECT_EQ(args.title, std::nullopt);
             EXPECT_EQ(args.hostKnownPassword, std::nullopt);
         }},
        {"/meeting/schedule", "meetingSchedule", none},
        {"/meeting/history", "meetingHistory", none},
        {"/meeting/ended", "meetingEnded",
         [ended](const RouteMatch &m) { EXPECT_EQ(argsAs<meeting::MeetingEndedRouteArgs>(m), ended); }, ended},
        {"/meeting/ended", "meetingEnded",
         [](const RouteMatch &m) {
             // Without a record the page still opens, on these fallback values; "-" takes the
             // place that "123456789" has in `ended`.
             const auto &args = argsAs<meeting::MeetingEndedRouteArgs>(m);
             EXPECT_EQ(args, (meeting::MeetingEndedRouteArgs{0, 0, "-", "", false, false}));
         }},
        {"/meeting/room/5?mode=video", "meetingInCall",
         [inCall](const RouteMatch &m) {
             EXPECT_EQ(argsAs<meeting::MeetingInCallRouteArgs>(m), inCall); // the record wins over the location
             // Built from the record's id 77 and its last field, the join time in milliseconds,
             // not from the 5 in the location.
             EXPECT_EQ(m.pageKey, "meeting_in_call_77_1700000000123");
         },
         inCall},
    };

    std::set<QString> covered;
    for (const Case &c : cases) {
        // Adds the location to failures raised inside the checks, most of which do not print it.
        SCOPED_TRACE(c.location.toStdString());
        const RouteResolution resolution = resolveAs(c.session, c.location, c.extra);
        ASSERT_TRUE(resolution.isMatched());
        EXPECT_EQ(resolution.match.name, c.name);
        // Turns the exception argsAs throws on a wrong type into a failure of this row, so the
        // later rows still run.
        EXPECT_NO_THROW(c.check(resolution.match));
        // Takes the name that was reached, not the expected one, so a row landing on the wrong
        // page does not count as cover for its own.
        covered.insert(resolution.match.name);
    }
    // The short path redirects, so its name is not that of a final match. It is added by hand,
    // which leaves 60 names for the rows to reach.
    covered.insert("meetingInviteShortPath");
    EXPECT_EQ(covered.size(), 61u);
}

TEST(AppRoutesTest, ChatAnchorIsKeptOnlyForMessageIdsOfAtLeastOne)
{
    struct Case
    {
        QString query;
        std::optional<qint64> anchor;
    };
    // "%2B15" decodes to "+15" and reads as 15. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold: a detour through one would give ...992 and fail.
    const Case cases[] = {
        {"anchor=0", std::nullopt}, {"anchor=-3", std::nullopt}, {"anchor=x", std::nullopt},
        {"anchor=", std::nullopt},  {"anchor=1", 1},             {"anchor=%2B15", 15},
        {"anchor=9007199254740993", 9007199254740993},
    };
    for (const Case &c : cases) {
        const RouteResolution resolution = resolveAs(SessionState::signedIn, "/im/chat/5?title=&" + c.query);
        // Refers into `resolution`, which is why that is kept in a variable for the length of the
        // loop body.
        const auto &args = argsAs<im::ImChatRouteArgs>(resolution.match);
        EXPECT_EQ(args.anchorMessageId, c.anchor) << c.query.toStdString();
        EXPECT_EQ(args.title, ""); // an empty title stays empty
    }
}

TEST(AppRoutesTest, ShortInvitePathRedirectsToTheInvitePage)
{
    struct Case
    {
        QString location;
        QString target;
    };
    // The target lists code, rid and mode in that order, whatever order they came in:
    // "?mode=audio&rid=7" ends as "&rid=7&mode=audio". Empty values are dropped, so "?rid=&mode="
    // leaves the code alone. The blank in "%20x" is written back as "+".
    const Case cases[] = {
        {"/j/123456789?rid=42&mode=audio", "/meeting/invite?code=123456789&rid=42&mode=audio"},
        {"/j/123456789", "/meeting/invite?code=123456789"},
        {"/j/123456789?rid=&mode=", "/meeting/invite?code=123456789"},
        {"/j/123456789?mode=audio&rid=7", "/meeting/invite?code=123456789&rid=7&mode=audio"},
        {"/j/%20123%20?rid=%20x", "/meeting/invite?code=123&rid=+x"}, // code trimmed, rid passed unchanged
    };
    for (const Case &c : cases) {
        // Signed in, because a signed-out user on this path is sent to the login page instead.
        const RouteResolution resolution = resolveAs(SessionState::signedIn, c.location);
        ASSERT_TRUE(resolution.isMatched()) << c.location.toStdString();
        EXPECT_EQ(resolution.match.location, c.target) << c.location.toStdString();
        // Exactly one entry: the invite page is reached in a single hop, and the chain does not
        // include the starting location.
        EXPECT_EQ(resolution.redirectChain, QStringList{c.target});
    }
}

TEST(AppRoutesTest, RtcCallRouteNeedsARecordWithAValidSession)
{
    // Each of these two records lacks one field and keeps the other, so a check that looked at
    // only the URL or only the token would let one through.
    im::ImRtcCallRouteArgs noToken;
    noToken.sfuSession = validSession();
    noToken.sfuSession.token.clear();
    im::ImRtcCallRouteArgs noUrl;
    noUrl.sfuSession = validSession();
    noUrl.sfuSession.wsUrl.clear();

    // Covers no record, the two incomplete ones and a value of another type; all four must give
    // the same result.
    for (const std::any &extra : {std::any(), std::any(noToken), std::any(noUrl), std::any(QString("x"))}) {
        const RouteMatch match = resolveAs(SessionState::signedIn, "/im/rtc-call", extra).match;
        // The route matches even with bad input. Only the type of the inputs tells the page that
        // the call cannot start.
        EXPECT_EQ(match.name, "imRtcCall");
        EXPECT_NO_THROW(argsAs<im::ImRtcCallInvalidRouteArgs>(match));
    }
    EXPECT_EQ(QString::fromUtf16(im::kImRtcCallInvalidParametersText), "通话参数无效（需有效 SFU 会话）");
}

TEST(AppRoutesTest, InCallRouteWithoutARecordReadsTheLocation)
{
    struct Case
    {
        QString location;
        // In the rows below both flags follow the mode, true with video and false with audio,
        // whereas a passed record may mix them, as `inCall` does.
        meeting::MeetingInCallRouteArgs expected;
        QString pageKey;
    };
    // A segment that is no number gives room 0. An empty "t=" falls back to "Meeting", unlike the
    // chat title, which stays empty. The mode is matched by case, so "AUDIO" means video.
    const Case cases[] = {
        {"/meeting/room/abc", {0, "", "Meeting", MeetingCallMode::video, true, true, std::nullopt, 0},
         "meeting_in_call_0_0"},
        {"/meeting/room/42?mode=audio&t=&code=123456789",
         {42, "123456789", "Meeting", MeetingCallMode::audio, false, false, std::nullopt, 0}, "meeting_in_call_42_0"},
        {"/meeting/room/42?mode=AUDIO&t=Weekly",
         {42, "", "Weekly", MeetingCallMode::video, true, true, std::nullopt, 0}, "meeting_in_call_42_0"},
        // The segment is percent-decoded exactly once: "%34%32" is 42, while "%2531" stays "%31".
        {"/meeting/room/%34%32", {42, "", "Meeting", MeetingCallMode::video, true, true, std::nullopt, 0},
         "meeting_in_call_42_0"},
        {"/meeting/room/%2531", {0, "", "Meeting", MeetingCallMode::video, true, true, std::nullopt, 0},
         "meeting_in_call_0_0"},
        {"/meeting/room/%2534%2532", {0, "", "Meeting", MeetingCallMode::video, true, true, std::nullopt, 0},
         "meeting_in_call_0_0"},
    };
    for (const Case &c : cases) {
        // The string in `extra` is deliberate: a value of the wrong type must be passed over so
        // that the location is read.
        const RouteMatch match = resolveAs(SessionState::signedIn, c.location, QString("not a record")).match;
        EXPECT_EQ(argsAs<meeting::MeetingInCallRouteArgs>(match), c.expected) << c.location.toStdString();
        // The key ends in 0 because the location carries no join time, so both locations with a
        // query for room 42 share "meeting_in_call_42_0".
        EXPECT_EQ(match.pageKey, c.pageKey) << c.location.toStdString();
    }
}

TEST(AppRoutesTest, RouteIntegersAreDecimalAndFit64Bits)
{
    // Blanks around the digits are ignored, but a string with only blanks is refused below.
    EXPECT_EQ(parseRouteInt(" 12 "), 12);
    EXPECT_EQ(parseRouteInt("-5"), -5);
    EXPECT_EQ(parseRouteInt("+5"), 5);
    // The largest signed 64-bit value is accepted; one more gives nullopt rather than wrapping
    // round or being clamped.
    EXPECT_EQ(parseRouteInt("9223372036854775807"), 9223372036854775807LL);
    EXPECT_EQ(parseRouteInt("9223372036854775808"), std::nullopt);
    // Fractions, hex and exponents are refused, as is a sign with no digits. The last entry is 12
    // in Arabic-Indic digits, which QChar::isDigit would accept, so only ASCII digits may count.
    for (const char *bad : {"", " ", "+", "1.5", "0x10", "1e3", "١٢"})
        EXPECT_EQ(parseRouteInt(QString::fromUtf8(bad)), std::nullopt) << bad;
}

TEST(MeetingRouteArgsTest, ModeNamesAndKeys)
{
    // The short name is the spelling the "mode" query uses; the longer text carries the type's
    // name in front.
    EXPECT_EQ(meeting::meetingCallModeName(MeetingCallMode::audio), "audio");
    EXPECT_EQ(meeting::meetingCallModeText(MeetingCallMode::video), "MeetingCallMode.video");
    meeting::MeetingInCallRouteArgs first{5, "", "", MeetingCallMode::video, true, true, std::nullopt, 1000};
    meeting::MeetingInCallRouteArgs again = first;
    // The same room joined one second later: only the join time differs, and that alone must
    // change the key, from "..._5_1000" to "..._5_2000".
    again.joinedAtMs = 2000;
    EXPECT_NE(first.pageKey(), again.pageKey());
    EXPECT_EQ(again.pageKey(), "meeting_in_call_5_2000");
}

} // namespace
} // namespace velmora::app
