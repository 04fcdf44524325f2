// Deep links, chat routes and titles, navigation from push data, the pending call invite and the
// departure from a dissolved group's chat.

#include "features/im/application/push/im_push_navigation.h"

#include "features/im/application/im_conversations_notifier.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"

#include "features/auth/application/auth_profile.h"

#include "core/storage/preference_keys.h"
#include "features/auth/auth_test_context.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace im_push_navigation_test {
namespace {

// Malformed JSON gives an empty object here, not an error, so a typo in a case's text behaves like
// a push without data.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

TEST(ImPushNavigationRulesTest, DeepLinks)
{
    const struct
    {
        const char *link;
        qint64 id;
    } cases[] = {
        {"im://chat/12", 12},   {"im:///chat/12", 12}, {"im://chat/abc", 0}, {"https://chat/12", 0},
        {"IM://chat/7", 7},     {"im://other/x/5", 0},  {"im://x/chat/5", 5}, {"im:chat/9", 9},
        {"", 0},                {"im://chat", 0},       {"not a link at all", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imPushParseConversationIdFromDeepLink(QString::fromUtf8(c.link)), c.id) << c.link;
}

TEST(ImPushNavigationRulesTest, ChatRoutesAndTitles)
{
    const struct
    {
        const char *data;
        std::optional<QString> route;
    } cases[] = {
        {R"({"conversation_id": 5})", QStringLiteral("/im/chat/5")},
        {R"({"conversation_id": "5", "conversation_title": " 产品 & 设计 "})",
         QStringLiteral("/im/chat/5?title=%E4%BA%A7%E5%93%81%20%26%20%E8%AE%BE%E8%AE%A1")},
        {R"j({"conversation_id": 5, "title": "Bob's (team)"})j", QStringLiteral("/im/chat/5?title=Bob's%20(team)")},
        {R"({"conversation_id": 5, "conversation_title": null, "title": "T"})", QStringLiteral("/im/chat/5?title=T")},
        {R"({"conversation_id": 5, "conversation_title": "  ", "chat_title": 42})", QStringLiteral("/im/chat/5?title=42")},
        {R"({"deep_link": " im://chat/12 ", "conversation_id": 5})", QStringLiteral("/im/chat/12")},
        {R"({"deep_link": "im://chat/abc", "conversation_id": 5})", QStringLiteral("/im/chat/5")},
        {R"({"deep_link": 12, "conversation_id": 0})", std::nullopt},
        {R"({"conversation_id": "x"})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imPushResolveChatPath(object(c.data)), c.route) << c.data;
    // A null title is passed over, not turned into text, while a boolean or a number is converted,
    // as 42 is above.
    EXPECT_EQ(imPushPickChatTitle(object(R"({"title": null, "chat_title": true})")), "true");
    EXPECT_EQ(imPushPickChatTitle(object(R"({})")), "");
}

// Signed in as user 1001 without a service.
class SignedInProfile : public auth::AuthProfileNotifier
{
public:
    // The id is what incoming invites are compared with: a call from 1001 counts as my own, and
    // one targeted at another id is for somebody else.
    QCoro::Task<std::optional<auth::AuthUser>> build() override
    {
        auth::AuthUser me;
        me.id = 1001;
        co_return me;
    }
};

// A router over a small table, handed to push navigation as the root view does, and a ringer that
// records what it is asked.
class ImPushNavigationTest : public ::testing::Test
{
protected:
    // The pattern fills the first two fields; the tests compare locations, so no readable name is
    // needed.
    static navigation::RouteDef route(const QString &pattern)
    {
        return navigation::RouteDef{pattern, pattern, {}, {}, {}};
    }

    void SetUp() override
    {
        auto &container = context.container;
        // The override goes in before the profile is first read, and the wait then makes user 1001
        // known before a test pushes an invite.
        container.overrideWith(auth::authProfileProvider,
                               state::AsyncNotifierProvider<auth::AuthProfileNotifier>(
                                   [] { return std::make_unique<SignedInProfile>(); }));
        vt::waitFor(container.future(auth::authProfileProvider));
        container.set(imPushRouterProvider, QPointer<navigation::AppRouter>(&router));
        // The container gets the ringer by its base type, while the fixture keeps the recording
        // type so that rung() can read the requests.
        container.set(imIncomingCallRingProvider, std::shared_ptr<ImIncomingCallRing>(ring));
    }

    // The calls offered and rung since the last look, then forgets them.
    QList<QString> rung()
    {
        QList<QString> calls;
        for (const auto &request : ring->requests())
            calls.append(request.callId);
        ring->clear();
        return calls;
    }
    std::optional<ImIncomingInvite> offered() { return context.container.read(imIncomingCallProvider); }

    std::shared_ptr<storage::PlatformPreferences> preferences()
    {
        return vt::waitFor(context.container.future(storage::platformPreferencesProvider));
    }

    // The order of these members matters. They are destroyed in reverse, so the container in
    // `context` goes before the ringer, the router and the clock it works with, and `useClock`
    // goes before the clock it refers to.
    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock{clock};
    navigation::AppRouter router{
        navigation::RouteResolver({route("/im"), route("/im/chat/:id"), route("/im/chat/:id/group-manage")}), "/im"};
    std::shared_ptr<ImRecordingCallRing> ring = std::make_shared<ImRecordingCallRing>();
    vt::AuthTestContext context;
    // Stands for the component that asks for a drain; passing nullptr instead plays one that is
    // gone.
    QObject mounted;
};

TEST_F(ImPushNavigationTest, CallInvitesArePresentedOnlyForTheBooleanOrExactTextTrue)
{
    // This check is stricter than the foreground push rule, which accepts " Yes " but stores the
    // invite with a boolean true, so a stored invite still passes here.
    const struct
    {
        const char *data;
        bool presented;
    } cases[] = {
        {R"({"call_invite": true, "conversation_id": 5, "call_id": "c-1", "from_user_id": 7})", true},
        {R"({"call_invite": "true", "conversation_id": "5", "call_id": "c-2", "from_user_id": "7"})", true},
        {R"({"call_invite": "True", "conversation_id": 5, "call_id": "c-3", "from_user_id": 7})", false},
        {R"({"call_invite": "1", "conversation_id": 5, "call_id": "c-4", "from_user_id": 7})", false},
        {R"({"conversation_id": 5, "call_id": "c-5", "from_user_id": 7})", false},
        // My own call, and one for another member, are not offered; the chat still opens.
        {R"({"call_invite": true, "conversation_id": 5, "call_id": "c-6", "from_user_id": 1001})", false},
        {R"({"call_invite": true, "conversation_id": 5, "call_id": "c-7", "from_user_id": 7, "target_user_id": 8})",
         false},
    };
    for (const auto &c : cases) {
        // An empty id clears whichever call is on offer; otherwise c-2 would still be offered when
        // c-3 is checked. Each case also has its own call id, because a finished call isn't
        // offered again.
        context.container.notifier(imIncomingCallProvider).dismiss(QString());
        // Starting from the list makes the location check below prove that this push did the
        // navigation.
        router.go("/im");
        imPushNavigateFromData(context.container, object(c.data));
        const auto invite = offered();
        EXPECT_EQ(invite.has_value(), c.presented) << c.data;
        EXPECT_EQ(rung(), c.presented ? QList<QString>{invite->callId} : QList<QString>()) << c.data;
        EXPECT_EQ(router.currentLocation(), "/im/chat/5") << c.data;
    }
}

TEST_F(ImPushNavigationTest, AFinishedCallIsNotOfferedOrRungAgain)
{
    const QJsonObject invite =
        object(R"({"call_invite": true, "conversation_id": 5, "call_id": "c-1", "from_user_id": 7, "title": "Team"})");
    imPushNavigateFromData(context.container, invite);
    ASSERT_TRUE(offered());
    EXPECT_EQ(*offered(), (ImIncomingInvite{5, "Team", "c-1", false, 7, false}));
    // Reading the rings also empties the record, so the next check sees just what the repeated
    // push caused.
    EXPECT_EQ(rung(), QList<QString>{"c-1"});

    imPushNavigateFromData(context.container, invite); // the same call, still offered: no second ring
    EXPECT_TRUE(rung().isEmpty());
    context.container.notifier(imIncomingCallProvider).dismiss("c-1");
    imPushNavigateFromData(context.container, invite); // refused or answered already
    EXPECT_FALSE(offered());
    EXPECT_TRUE(rung().isEmpty());
}

TEST_F(ImPushNavigationTest, PendingInviteOpensWithin120SecondsAndIsAlwaysRemoved)
{
    const auto prefs = preferences();
    int call = 0;
    // The two ages bracket the limit from either side; exactly 120 s is not pinned down.
    for (const auto &[age, opens] : {std::pair{119s, true}, std::pair{121s, false}}) {
        const QJsonObject invite{{"call_invite", true}, {"conversation_id", 7},
                                 {"call_id", QStringLiteral("c-%1").arg(++call)}, {"from_user_id", 9}};
        context.container.notifier(imIncomingCallProvider).dismiss(QString());
        router.go("/im");
        // The store must finish before the clock moves, so that the invite is stamped with the
        // earlier time.
        vt::waitFor(imPushStorePendingCallInvite(prefs, invite));
        // The age is measured on the wall clock, so that is the one moved: 119 s adds 119,000 ms.
        clock.setWallMs(clock.wallMs() + std::chrono::milliseconds(age).count());
        vt::waitFor(imPushDrainPendingCallInvite(context.container, &mounted));
        EXPECT_EQ(offered().has_value(), opens) << age.count();
        EXPECT_EQ(rung().size(), opens ? 1 : 0) << age.count();
        EXPECT_EQ(router.currentLocation(), opens ? "/im/chat/7" : "/im") << age.count();
        EXPECT_FALSE(prefs->containsKey(QString(storage::PreferenceKeys::kImPushPendingCallInviteJson)));
        EXPECT_FALSE(prefs->containsKey(QString(storage::PreferenceKeys::kImPushPendingCallInviteAtMs)));
    }

    // A component that is gone leaves the invite for the next drain; an undecodable one is dropped.
    context.container.notifier(imIncomingCallProvider).dismiss(QString());
    const QJsonObject invite{{"call_invite", true}, {"conversation_id", 7}, {"call_id", "c-9"}, {"from_user_id", 9}};
    vt::waitFor(imPushStorePendingCallInvite(prefs, invite));
    vt::waitFor(imPushDrainPendingCallInvite(context.container, nullptr));
    EXPECT_TRUE(prefs->containsKey(QString(storage::PreferenceKeys::kImPushPendingCallInviteJson)));
    // The time stamp from the store above stays recent, so the invite is dropped for its broken
    // text and not for its age.
    vt::waitFor(prefs->setString(QString(storage::PreferenceKeys::kImPushPendingCallInviteJson), "{broken"));
    vt::waitFor(imPushDrainPendingCallInvite(context.container, &mounted));
    EXPECT_FALSE(prefs->containsKey(QString(storage::PreferenceKeys::kImPushPendingCallInviteJson)));
    EXPECT_FALSE(offered());
    EXPECT_TRUE(rung().isEmpty());
}

TEST_F(ImPushNavigationTest, DissolvedGroupLeavesOnlyItsOwnChat)
{
    // In the first row 123 starts with 12, which catches a comparison by prefix. An id of 0
    // matches no chat.
    const struct
    {
        const char *open;
        qint64 dissolved;
        bool leaves;
    } cases[] = {
        {"/im/chat/123", 12, false},
        {"/im/chat/12?title=x", 12, true},
        {"/im/chat/12/group-manage", 12, true},
        {"/im/chat/12", 0, false},
        {"/im", 12, false},
    };
    for (const auto &c : cases) {
        router.go(QString::fromUtf8(c.open));
        // The active id is 12 in each row, even with chat 123 or the list open, so the rows that
        // stay show that the open route decides, not this id. It is cleared when the chat is left
        // and otherwise kept.
        context.container.set(imActiveConversationIdProvider, std::optional<qint64>(12));
        imNavigateAwayIfDissolvedGroup(context.container, c.dissolved);
        EXPECT_EQ(router.currentLocation(), c.leaves ? QStringLiteral("/im") : QString::fromUtf8(c.open)) << c.open;
        EXPECT_EQ(context.container.read(imActiveConversationIdProvider),
                  c.leaves ? std::nullopt : std::optional<qint64>(12))
            << c.open;
    }
}

TEST_F(ImPushNavigationTest, DissolvedGroupNoticeAppearsAfterTheNavigation)
{
    // Attached first so that context.notice() can report what is shown.
    context.attachMessenger();
    router.go("/im/chat/12");
    imNavigateAwayIfDissolvedGroup(context.container, 12);
    // The notice is queued for a later turn of the event loop; it is still empty here and appears
    // once the events are processed.
    EXPECT_EQ(context.notice(), "");
    QCoreApplication::processEvents();
    EXPECT_EQ(context.notice(), "该群聊已被解散");
}

} // namespace
} // namespace im_push_navigation_test
