/*
 * Turns locations into typed page inputs and decides where the session state sends a navigation
 * instead. The table pairs a pattern and a route name with an optional argument parser, redirect
 * or page key. Parsers read path parameters, query values and the match's extra object, and fall
 * back to defaults instead of failing, so a malformed link still yields a page input.
 * appSessionRedirect looks at the session and the path alone; makeAppRouteResolver joins it to the
 * table, which is built once and shared.
 */
#include "app/app_routes.h"

#include "core/navigation/route_args/im_route_args.h"
#include "core/navigation/route_args/meeting_route_args.h"
#include "core/navigation/route_args/workspace_route_args.h"

#include <QStringList>

namespace velmora::app {

using navigation::RouteDef;
using navigation::RouteMatch;

namespace {

const QString kDefaultChatTitle = QStringLiteral("聊天");
const QString kDefaultGroupTitle = QStringLiteral("群聊");

// The fallback stands in for a missing key alone. A key present with an empty value returns that
// empty value, so callers that want a default for it test for it themselves.
QString queryOr(const RouteMatch &match, const QString &key, const QString &fallback)
{
    return match.queryValue(key).value_or(fallback);
}

qint64 queryIntOrZero(const RouteMatch &match, const QString &key)
{
    const auto text = match.queryValue(key);
    return text ? parseRouteInt(*text).value_or(0) : 0;
}

// Ids below 1 count as absent, not as an error: "12" gives 12, while "0", "-3" and "abc" give
// none.
std::optional<qint64> positiveOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const auto value = parseRouteInt(*text);
    if (!value || *value < 1)
        return std::nullopt;
    return value;
}

// The pointer form of any_cast gives null for an empty extra or one of another type instead of
// throwing. The type must be exactly T, and the result points into the match, so it must not
// outlive it.
template<typename T>
const T *extraAs(const RouteMatch &match)
{
    return std::any_cast<T>(&match.extra);
}

// Nothing is read from the location here. Without a valid session in the extra the page gets a
// value of a different type, so whoever unpacks the std::any has to handle both types.
std::any imRtcCallArgs(const RouteMatch &match)
{
    if (const auto *args = extraAs<im::ImRtcCallRouteArgs>(match); args && args->sfuSession.isValid())
        return *args;
    return im::ImRtcCallInvalidRouteArgs{};
}

std::any imGroupArgs(const RouteMatch &match)
{
    return im::ImGroupRouteArgs{match.pathParam(QStringLiteral("conversationId")),
                                queryOr(match, QStringLiteral("title"), kDefaultGroupTitle)};
}

std::any imChatArgs(const RouteMatch &match)
{
    return im::ImChatRouteArgs{match.pathParam(QStringLiteral("conversationId")),
                               queryOr(match, QStringLiteral("title"), kDefaultChatTitle),
                               positiveOrNone(match.queryValue(QStringLiteral("anchor")))};
}

// Rewrites the short link to the landing page's location, keeping code, rid and mode and dropping
// other query items. An empty rid or mode is left out: /j/AB12?rid=7&mode= leads to
// /meeting/invite with code AB12 and rid 7.
std::optional<QString> meetingInviteShortPathRedirect(const RouteMatch &match)
{
    navigation::QueryItems query;
    query.append({QStringLiteral("code"), match.pathParam(QStringLiteral("roomCode")).trimmed()});
    if (const auto rid = match.queryValue(QStringLiteral("rid")); rid && !rid->isEmpty())
        query.append({QStringLiteral("rid"), *rid});
    if (const auto mode = match.queryValue(QStringLiteral("mode")); mode && !mode->isEmpty())
        query.append({QStringLiteral("mode"), *mode});
    return navigation::buildLocation(QStringLiteral("/meeting/invite"), query);
}

std::any meetingInviteLandingArgs(const RouteMatch &match)
{
    meeting::MeetingInviteLandingRouteArgs args;
    args.code = queryOr(match, QStringLiteral("code"), QString()).trimmed();
    args.roomId = positiveOrNone(match.queryValue(QStringLiteral("rid")));
    args.modeText = queryOr(match, QStringLiteral("mode"), QStringLiteral("video")).trimmed();
    // Reached when mode is present but blank; a missing mode already got its default above. Other
    // text is kept as written apart from the trimming, even if it names no known mode.
    if (args.modeText.isEmpty())
        args.modeText = QStringLiteral("video");
    // The password is taken from the extra alone and is not read from a query item.
    if (const auto *extra = extraAs<meeting::MeetingInviteLandingExtra>(match))
        args.inferredPassword = extra->inferredPassword;
    return args;
}

// The comparison is exact: a missing mode, "Audio" or any other text gives video.
meeting::MeetingCallMode modeFromQuery(const RouteMatch &match)
{
    return match.queryValue(QStringLiteral("mode")) == QStringLiteral("audio") ? meeting::MeetingCallMode::audio
                                                                               : meeting::MeetingCallMode::video;
}

std::any meetingPrejoinArgs(const RouteMatch &match)
{
    meeting::MeetingPrejoinRouteArgs args;
    args.roomId = parseRouteInt(queryOr(match, QStringLiteral("roomId"), QStringLiteral("0"))).value_or(0);
    args.code = match.queryValue(QStringLiteral("code"));
    args.mode = modeFromQuery(match);
    args.title = match.queryValue(QStringLiteral("t"));
    if (const auto *extra = extraAs<meeting::MeetingPrejoinExtra>(match))
        args.hostKnownPassword = extra->hostKnownPassword;
    return args;
}

// A location opened without the extra gets the default record, since path and query are not read
// here.
std::any meetingEndedArgs(const RouteMatch &match)
{
    if (const auto *extra = extraAs<meeting::MeetingEndedRouteArgs>(match))
        return *extra;
    return meeting::MeetingEndedRouteArgs::defaultRecord();
}

// An extra record wins as a whole: path and query are then ignored, even where they differ. The
// table uses this function for both the page input and the page key, so the two are derived from
// the same values.
meeting::MeetingInCallRouteArgs meetingInCallRecord(const RouteMatch &match)
{
    if (const auto *extra = extraAs<meeting::MeetingInCallRouteArgs>(match))
        return *extra;
    meeting::MeetingInCallRouteArgs args;
    // The resolver has already percent-decoded the segment once; "%2531" stays "%31", which is no number.
    args.roomId = parseRouteInt(match.pathParam(QStringLiteral("roomId"))).value_or(0);
    args.linkPreferredMode = modeFromQuery(match);
    const QString title = queryOr(match, QStringLiteral("t"), QString());
    args.title = title.isEmpty() ? QStringLiteral("Meeting") : title;
    args.roomCode = queryOr(match, QStringLiteral("code"), QString());
    const bool video = args.linkPreferredMode == meeting::MeetingCallMode::video;
    args.startMic = video;
    args.startCam = video;
    args.joinedAtMs = 0;
    return args;
}

// Shorthands for the table.
RouteDef page(const char *pattern, const char *name)
{
    // The three empty slots are the argument parser, the redirect and the page key, in that order.
    return RouteDef{QString::fromUtf8(pattern), QString::fromUtf8(name), {}, {}, {}};
}

RouteDef page(const char *pattern, const char *name, std::function<std::any(const RouteMatch &)> parseArgs)
{
    return RouteDef{QString::fromUtf8(pattern), QString::fromUtf8(name), std::move(parseArgs), {}, {}};
}

// Makes a parser for a page whose single input is one path parameter. The key is copied into the
// lambda, so the param pointer is not needed later; fields other than the given one keep the
// defaults of Args.
template<typename Args>
std::function<std::any(const RouteMatch &)> onePathText(const char *param, QString Args::*field)
{
    const QString key = QString::fromUtf8(param);
    return [key, field](const RouteMatch &match) -> std::any {
        Args args;
        args.*field = match.pathParam(key);
        return args;
    };
}

std::vector<RouteDef> buildTable()
{
    using namespace navigation;
    // Definitions are kept in match order. The parameter names in a pattern must equal the keys
    // the parsers ask for, which the compiler does not check. The names home, matching,
    // imWorkspace, meetingHub and evidence are repeated in kMainTabRouteNames, so renaming one
    // means changing both places.
    std::vector<RouteDef> routes = {
        page("/splash", "splash"),
        page("/", "home"),
        page("/login", "login"),
        page("/register", "register"),
        page("/identity", "identity"),
        page("/negotiations", "negotiations"),
        page("/negotiations/:negotiationId/room", "negotiationRoom",
             onePathText("negotiationId", &NegotiationRouteArgs::negotiationId)),
        page("/negotiations/:negotiationId/summary", "negotiationSummary",
             onePathText("negotiationId", &NegotiationRouteArgs::negotiationId)),
        page("/contracts", "contracts"),
        page("/contracts/generate", "contractGenerate"),
        page("/contracts/generate/review", "contractGenerateReview"),
        page("/contracts/edit/clauses", "contractEditClauses"),
        page("/contracts/edit", "contractEdit"),
        page("/contracts/verify/result", "contractVerifyResult"),
        page("/contracts/verify/pending", "contractVerifyPending"),
        page("/contracts/sign", "contractSign"),
        page("/contracts/signed-success", "contractSignedSuccess"),
        page("/contracts/archive", "contractArchive"),
        page("/matching", "matching"),
        page("/messages", "messages"),
        page("/help", "help"),
        page("/profile", "profile"),
        page("/customers", "customers"),
        page("/resources", "resources"),
        page("/im", "imWorkspace"),
        page("/im/notifications", "imFriendRequestsHub"),
        page("/im/scan", "imQrScan"),
        page("/im/my-qr", "imMyQr"),
        page("/im/add-friend", "imFriendAddLanding",
             [](const RouteMatch &match) -> std::any {
                 return im::ImFriendAddLandingRouteArgs{queryOr(match, QStringLiteral("login_id"), QString())};
             }),
        page("/im/blocked-users", "imBlockedUsers"),
        page("/im/friend/:userId", "imFriendDetail",
             [](const RouteMatch &match) -> std::any {
                 return im::ImFriendDetailRouteArgs{
                     parseRouteInt(match.pathParam(QStringLiteral("userId"))).value_or(0)};
             }),
        page("/im/rtc-call", "imRtcCall", imRtcCallArgs),
        page("/im/join-group", "imGroupJoin",
             [](const RouteMatch &match) -> std::any {
                 return im::ImGroupJoinRouteArgs{queryIntOrZero(match, QStringLiteral("conversation_id")),
                                                 queryIntOrZero(match, QStringLiteral("inviter_user_id"))};
             }),
        page("/im/chat/:conversationId/group-manage/announcement", "imGroupAnnouncement",
             onePathText("conversationId", &im::ImGroupAnnouncementRouteArgs::conversationId)),
        page("/im/chat/:conversationId/group-manage/album", "imGroupAlbum", imGroupArgs),
        page("/im/chat/:conversationId/group-manage/folder", "imGroupFolder", imGroupArgs),
        page("/im/chat/:conversationId/group-manage/add-friends", "imGroupBulkFriend", imGroupArgs),
        page("/im/chat/:conversationId/group-manage", "imGroupManage", imGroupArgs),
        page("/im/chat/:conversationId/search", "imChatSearch",
             [](const RouteMatch &match) -> std::any {
                 return im::ImChatSearchRouteArgs{match.pathParam(QStringLiteral("conversationId")),
                                                  queryOr(match, QStringLiteral("title"), kDefaultChatTitle)};
             }),
        page("/im/chat/:conversationId", "imChat", imChatArgs),
        page("/devices", "devices"),
        page("/support", "support"),
        page("/evidence/detail/:evidenceId", "evidenceDetail",
             onePathText("evidenceId", &EvidenceDetailRouteArgs::evidenceId)),
        page("/evidence/records", "evidenceRecords"),
        page("/evidence", "evidence"),
        page("/settings", "settings"),
        page("/settings/legal/:type", "settingsLegalDoc", onePathText("type", &LegalDocumentRouteArgs::type)),
        page("/settings/network-proxy", "settingsNetworkProxy"),
        page("/finance", "financeDashboard"),
        page("/finance/contract/:contractId", "financeContractAnalysis",
             onePathText("contractId", &ContractFinAnalysisRouteArgs::contractId)),
        page("/finance/report", "financeReportGenerate"),
        page("/finance/portfolio", "financePortfolioMonitor"),
        page("/finance/assistant", "financeAssistant"),
        page("/meeting", "meetingHub"),
        RouteDef{QStringLiteral("/j/:roomCode"), QStringLiteral("meetingInviteShortPath"), {},
                 meetingInviteShortPathRedirect, {}},
        page("/meeting/invite", "meetingInviteLanding", meetingInviteLandingArgs),
        page("/meeting/prejoin", "meetingPrejoin", meetingPrejoinArgs),
        page("/meeting/schedule", "meetingSchedule"),
        page("/meeting/history", "meetingHistory"),
        page("/meeting/ended", "meetingEnded", meetingEndedArgs),
        RouteDef{QStringLiteral("/meeting/room/:roomId"), QStringLiteral("meetingInCall"),
                 [](const RouteMatch &match) -> std::any { return meetingInCallRecord(match); }, {},
                 [](const RouteMatch &match) { return meetingInCallRecord(match).pageKey(); }},
    };
    return routes;
}

} // namespace

// Checks the characters itself before converting, so that inner blanks, letters and non-ASCII
// digits are refused whatever the conversion accepts. " +12 " gives 12 and "-7" gives -7; "1 2",
// "12a" and "+" give none.
std::optional<qint64> parseRouteInt(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (trimmed[0] == u'+' || trimmed[0] == u'-')
        i = 1;
    if (i == trimmed.size())
        return std::nullopt;
    for (qsizetype j = i; j < trimmed.size(); ++j) {
        if (trimmed[j] < u'0' || trimmed[j] > u'9')
            return std::nullopt;
    }
    // After the digit check the conversion can fail only by overflow: 9223372036854775807 is
    // accepted, 9223372036854775808 is not.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// Each target is left alone in the state that chose it, so redirecting a result again ends at
// once. Signed out, /im goes to /login, which stays; signed in, /login goes to /, which stays;
// while loading, other paths go to /splash, which stays. The path first asked for is not part of
// the answer.
std::optional<QString> appSessionRedirect(SessionState session, const QString &matchedPath)
{
    const QString splash = QStringLiteral("/splash");
    if (session == SessionState::loading)
        return matchedPath == splash ? std::nullopt : std::optional<QString>(splash);

    const bool signedIn = session == SessionState::signedIn;
    const bool isAuth = matchedPath == QLatin1StringView("/login") || matchedPath == QLatin1StringView("/register")
                        || matchedPath == splash;
    const bool isPublic = isAuth || matchedPath == QLatin1StringView("/help");
    if (!signedIn && !isPublic)
        return QStringLiteral("/login");
    if (signedIn && isAuth)
        return QStringLiteral("/");
    // Splash counts as public above, so the earlier signed-out check lets it pass; without this
    // step a signed-out user would stay there.
    if (!signedIn && matchedPath == splash)
        return QStringLiteral("/login");
    return std::nullopt;
}

const std::vector<RouteDef> &appRouteDefs()
{
    static const std::vector<RouteDef> routes = buildTable();
    return routes;
}

// The session callback is moved into the resolver and called later, so whatever it captures by
// reference must live as long as the resolver.
navigation::RouteResolver makeAppRouteResolver(std::function<SessionState()> session)
{
    return navigation::RouteResolver(appRouteDefs(), [session = std::move(session)](const RouteMatch &match) {
        return appSessionRedirect(session(), match.path);
    });
}

} // namespace velmora::app
