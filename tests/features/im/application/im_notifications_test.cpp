// Notification texts, stable ids, the shown-ids ledger and the notifications front on a fake platform.

#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/notifications/im_push_notif_strings.h"
#include "features/im/application/notifications/im_push_shown_ledger.h"
#include "features/im/application/notifications/im_push_small_avatar.h"

#include "core/network/hostile_server.h"
#include "core/storage/preference_keys.h"
#include "features/auth/auth_test_context.h"
#include "features/im/application/fake_local_notification_platform.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace velmora;
using namespace velmora::im;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace {

const QString kLedgerKey = QString(storage::PreferenceKeys::kImPushShownNotificationIds);

// Each row gives a flattened push and the two fallback texts, and expects title, body, subtitle
// and avatar address in that order. The rows cover the choice of keys, trimming, the text "null"
// and the length limit.
TEST(ImPushNotifStringsTest, TitleSubtitleBodyAndAvatar)
{
    // One character over the limit and exactly at it: 201 become 200 and an ellipsis, 200 stay as
    // they are.
    const QString long201 = QString(201, QLatin1Char('a'));
    const QString long200 = QString(200, QLatin1Char('b'));
    // The word "null", in either case, counts as a missing value: a "null" sender gives way to the
    // chat title, and a "NULL" body to the fallback. The chat becomes the subtitle only when it
    // differs from the title, so Bob in a chat named Bob gets none. Fixed texts stand in when the
    // fallbacks are empty too.
    const struct
    {
        const char *name;
        ImPushTextMap data;
        QString fallbackTitle;
        QString fallbackBody;
        ImPushNotifStrings expected;
    } cases[] = {
        {"sender and chat", {{"sender_name", " 张三 "}, {"conversation_title", "项目组"}, {"body", "hi"}}, {}, {},
         {"张三", "hi", QStringLiteral("项目组"), std::nullopt}},
        {"sender null, chat named", {{"sender_name", "null"}, {"conversation_title", "项目组"}, {"content", "x"}}, {}, {},
         {"项目组", "x", std::nullopt, std::nullopt}},
        {"sender equals chat", {{"nick_name", "Bob"}, {"chat_title", "Bob"}}, {}, {},
         {"Bob", "收到一条新消息", std::nullopt, std::nullopt}},
        {"nothing at all", {}, {}, {}, {"新消息", "收到一条新消息", std::nullopt, std::nullopt}},
        {"fallbacks", {{"body", "NULL"}}, " Push ", " from push ", {"Push", "from push", std::nullopt, std::nullopt}},
        {"201 characters cut", {{"body", long201}}, {}, {},
         {"新消息", QString(200, QLatin1Char('a')) + QStringLiteral("…"), std::nullopt, std::nullopt}},
        {"200 characters kept", {{"text", long200}}, {}, {}, {"新消息", long200, std::nullopt, std::nullopt}},
        {"avatar over http", {{"sender_avatar", "ftp://x"}, {"avatar_url", "https://a/b.png"}}, {}, {},
         {"新消息", "收到一条新消息", std::nullopt, std::nullopt}},
        {"first avatar wins", {{"sender_avatar_url", "https://a/1.png"}, {"avatar_url", "https://a/2.png"}}, {}, {},
         {"新消息", "收到一条新消息", std::nullopt, QStringLiteral("https://a/1.png")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imPushBuildNotifStrings(c.data, c.fallbackTitle, c.fallbackBody), c.expected) << c.name;

    // The first avatar key that is present decides, even when it is not a web address.
    EXPECT_EQ(imPushBuildNotifStrings({{"sender_avatar", "ftp://x"}, {"avatar_url", "https://a/b.png"}}).avatarUrl,
              std::nullopt);
}

TEST(ImPushNotifStringsTest, FlattenAndSenderOrChatCheck)
{
    // One value of each simple JSON type. Flattening turns them all into trimmed text, and JSON
    // null into the word "null", which is why the text builder treats that word as missing.
    const QJsonObject data = QJsonDocument::fromJson(R"({"a": " x ", "n": 5, "f": 1.5, "b": true, "z": null})").object();
    EXPECT_EQ(imPushFlattenDataMap(data),
              ImPushTextMap({{"a", "x"}, {"n", "5"}, {"f", "1.5"}, {"b", "true"}, {"z", "null"}}));
    // Null and blank values do not count as a name, while a number does, as the 42 two checks
    // below shows.
    EXPECT_FALSE(imPushRawHasSenderOrChatTitle(QJsonDocument::fromJson(R"({"sender_name": null, "title": " "})").object()));
    EXPECT_TRUE(imPushRawHasSenderOrChatTitle(QJsonDocument::fromJson(R"({"title": "T"})").object()));
    EXPECT_TRUE(imPushRawHasSenderOrChatTitle(QJsonDocument::fromJson(R"({"login_id": 42})").object()));
}

TEST(ImPushConversationDedupTest, StableIdsWrapAndStayWithin31Bits)
{
    // For a conversation above zero the message id has no influence. Conversation 1 gives
    // 911382323 + 31506432 = 942888755.
    EXPECT_EQ(ImPushConversationDedup::stableNotificationId(1, 99), 942888755);
    // The same sum with 42 * 911382323 is 38309563998; its low 31 bits are 1802341982, which keeps
    // the id a non-negative int.
    EXPECT_EQ(ImPushConversationDedup::stableNotificationId(42, 99), 1802341982);
    // Without a conversation above zero the id comes from the message id: its absolute value
    // modulo 2147483647. So -5 gives 5, and 2147483648 gives 1.
    EXPECT_EQ(ImPushConversationDedup::stableNotificationId(0, -5), 5);
    EXPECT_EQ(ImPushConversationDedup::stableNotificationId(-3, 2147483648LL), 1);
    // The smallest integer has no absolute value of its own type; the id is still in range.
    const int fromMin = ImPushConversationDedup::stableNotificationId(0, std::numeric_limits<qint64>::min());
    // The magnitude here is 2 to the power 63, which is one more than the largest qint64, so it is
    // written unsigned. Modulo 2147483647 it leaves 2.
    EXPECT_EQ(fromMin, int(9223372036854775808ULL % 2147483647ULL));
    const int big = ImPushConversationDedup::stableNotificationId(std::numeric_limits<qint64>::max(), 0);
    EXPECT_GE(big, 0);

    // The call id's hash is fixed, so ids agree between runs: FNV-1a of the UTF-8 bytes.
    EXPECT_EQ(ImPushConversationDedup::stableTextHash(QString()), 2166136261u);
    EXPECT_EQ(ImPushConversationDedup::stableTextHash(QStringLiteral("a")), 0xe40c292cu);
    const quint32 hash = ImPushConversationDedup::stableTextHash(QStringLiteral("call-7"));
    // Without a conversation the id rests on the call id alone, reduced to the range of a
    // non-negative int.
    EXPECT_EQ(ImPushConversationDedup::stableCallInviteNotificationId(0, QStringLiteral("call-7")),
              int(hash % 2147483647u));
    // With a conversation, its multiple, a fixed offset and the low 28 bits of the hash are added
    // and cut to 31 bits. The offset differs from the 0x1E0C000 that the message ids above work
    // out to.
    EXPECT_EQ(ImPushConversationDedup::stableCallInviteNotificationId(1, QStringLiteral("call-7")),
              int((911382323ULL + 0x2E0C000ULL + (hash & 0xFFFFFFFu)) & 0x7FFFFFFFu));
}

TEST(ImPushConversationDedupTest, OneNotificationPerConversationEveryThreeSeconds)
{
    // The test moves time by hand, so it can stand exactly one millisecond before and at the end
    // of the window without sleeping.
    vt::ManualTimeSource clock;
    async::ScopedTimeSource useClock(clock);
    ImPushConversationDedup dedup;
    // Id 0 means no conversation and is not limited: both attempts succeed although no time passes
    // between them.
    EXPECT_TRUE(dedup.tryAcquire(0));
    EXPECT_TRUE(dedup.tryAcquire(0));
    EXPECT_TRUE(dedup.tryAcquire(5));
    // The window belongs to one conversation; 5 having just been taken does not hold back 6.
    EXPECT_TRUE(dedup.tryAcquire(6));
    clock.advance(2999ms);
    // At 2999 ms conversation 5 is still held. The refusal does not restart the window, or the
    // attempt one millisecond later would fail as well.
    EXPECT_FALSE(dedup.tryAcquire(5));
    clock.advance(1ms);
    EXPECT_TRUE(dedup.tryAcquire(5));
    EXPECT_FALSE(dedup.tryAcquire(5));
    // A notification that could not be shown must not block the next one, so giving the slot back
    // opens the window at once.
    dedup.releaseIfFailed(5);
    EXPECT_TRUE(dedup.tryAcquire(5));
}

// Uses local servers that answer in awkward ways to check the avatar download: it yields bytes for
// a small, complete, successful answer and nothing for the others tried here.
TEST(ImPushSmallAvatarTest, FetchesSmallBodiesAndAbandonsLargeOnesAsTheyArrive)
{
    using vt::HostileServer;
    HostileServer small(HostileServer::Behaviour::cutOff, "HTTP/1.1 200 OK\r\nContent-Length: 3", "png");
    // The blanks around the address are deliberate: they must be trimmed before the request is
    // made.
    EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(" " + small.baseUrl() + "/a.png ")), QByteArray("png"));

    // A body without end and one declared over 2 MiB both give none, long before any time-out.
    HostileServer endless(HostileServer::Behaviour::flood, "HTTP/1.1 200 OK\r\nContent-Type: image/png");
    EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(endless.baseUrl() + "/a.png"), 3s), std::nullopt);
    // The result alone would not show that the transfer was stopped. The count of bytes sent does,
    // with ample room above the 2 MiB limit for data already under way.
    EXPECT_LT(endless.bodyBytesSent(), 64 * 1024 * 1024);
    // 3145728 is 3 * 1024 * 1024, above the limit, though the body given to the server is a single
    // byte.
    HostileServer declared(HostileServer::Behaviour::cutOff, "HTTP/1.1 200 OK\r\nContent-Length: 3145728", "x");
    EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(declared.baseUrl() + "/a.png"), 3s), std::nullopt);

    // The body of an error answer must not be taken for a picture.
    HostileServer missing(HostileServer::Behaviour::cutOff, "HTTP/1.1 404 Not Found\r\nContent-Length: 1", "x");
    EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(missing.baseUrl())), std::nullopt);
    // A successful answer with no bytes counts as no avatar rather than as an empty one, so
    // callers have one case to handle.
    HostileServer empty(HostileServer::Behaviour::cutOff, "HTTP/1.1 200 OK\r\nContent-Length: 0");
    EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(empty.baseUrl())), std::nullopt);
    // Blank text, other schemes and an address without a scheme all give none. The file case
    // matters because the address comes from the push, which must not make the application read
    // local files.
    for (const char *url : {"", "  ", "ftp://127.0.0.1/a.png", "file:///etc/passwd", "127.0.0.1/a.png"})
        EXPECT_EQ(vt::waitFor(imPushDownloadSmallAvatar(QString::fromUtf8(url))), std::nullopt) << url;
}

// Joins the front to a fake platform and real preferences. The tests look at three places: the
// record of platform calls, the ledger in the preferences, and the list of avatar addresses asked
// for.
class ImNotificationsTest : public ::testing::Test
{
protected:
    std::shared_ptr<storage::PlatformPreferences> preferences()
    {
        return vt::waitFor(context.container.future(storage::platformPreferencesProvider));
    }
    // With hasService false the fake behaves as a platform whose notification service is missing.
    std::shared_ptr<ImPushLocalNotifications> notifications(bool hasService = true)
    {
        auto *container = &context.container;
        return std::make_shared<ImPushLocalNotifications>(
            std::make_unique<vt::FakeLocalNotificationPlatform>(record, hasService),
            [container]() -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
                co_return co_await container->future(storage::platformPreferencesProvider);
            },
            [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                // The download is replaced so that no network is needed; noting the address lets a
                // test check which one was chosen.
                fetchedAvatars.append(url);
                co_return QByteArray("png");
            });
    }
    // A missing key reads as empty text, which parses to an empty list, so a ledger that was taken
    // and one never written look the same here.
    QList<qint64> ledger() { return imPushParseShownNotificationIds(preferences()->getString(kLedgerKey).value_or("")); }

    vt::AuthTestContext context;
    // Shared because the front owns the fake platform: the test can still read the calls through
    // its own pointer.
    std::shared_ptr<vt::FakeLocalNotificationPlatform::Record> record =
        std::make_shared<vt::FakeLocalNotificationPlatform::Record>();
    QStringList fetchedAvatars;
};

TEST_F(ImNotificationsTest, LedgerParsesLenientlyAndKeepsTheNewest128)
{
    // Text that is not a JSON array gives no ids. Inside an array the unusable entries are skipped
    // one by one: 4.9 loses its fraction and becomes 4, while -1, 0, the text "7" and null are
    // dropped. The order stays.
    const struct
    {
        const char *stored;
        QList<qint64> ids;
    } cases[] = {{"", {}}, {"nope", {}}, {R"({"a": 1})", {}}, {R"([3, 4.9, -1, 0, "7", null, 2])", {3, 4, 2}}};
    for (const auto &c : cases)
        EXPECT_EQ(imPushParseShownNotificationIds(QString::fromUtf8(c.stored)), c.ids) << c.stored;

    const auto prefs = preferences();
    // Fills the ledger exactly to its limit, so the next new id has to push one out.
    for (int id = 1; id <= 128; ++id)
        vt::waitFor(imPushRecordShownLocalNotificationId(prefs, id));
    // Zero is not a valid id. Had it been stored, id 1 would have been pushed out and the check of
    // the first entry would fail.
    vt::waitFor(imPushRecordShownLocalNotificationId(prefs, 0));
    vt::waitFor(imPushRecordShownLocalNotificationId(prefs, 64)); // already present: no change
    EXPECT_EQ(ledger().size(), 128);
    EXPECT_EQ(ledger().first(), 1);
    // The 129th id: 1, the oldest, goes, so the list runs from 2 to 128 and ends with 500.
    vt::waitFor(imPushRecordShownLocalNotificationId(prefs, 500));
    const QList<qint64> kept = ledger();
    EXPECT_EQ(kept.size(), 128);
    EXPECT_EQ(kept.first(), 2);
    EXPECT_EQ(kept.last(), 500);

    EXPECT_EQ(vt::waitFor(imPushTakeRecordedLocalNotificationIds(prefs)), kept);
    // Taking removes the key itself instead of storing an empty list, so a second take finds
    // nothing.
    EXPECT_FALSE(prefs->containsKey(kLedgerKey));
    EXPECT_TRUE(vt::waitFor(imPushTakeRecordedLocalNotificationIds(prefs)).isEmpty());
}

TEST_F(ImNotificationsTest, MessageNotificationShowsTextsAvatarAndPayloadThenRecordsItsId)
{
    const auto front = notifications();
    // Nothing is shown before initialisation.
    vt::waitFor(front->showFromFcmData({{"body", "early"}}, {}, {}, 7));
    EXPECT_TRUE(record->shown.isEmpty());

    vt::waitFor(front->init([](const QJsonObject &) {}));
    // A second init must not reach the platform again, as the count of one shows.
    vt::waitFor(front->init([](const QJsonObject &) {}));
    EXPECT_EQ(record->initialisations, 1);

    const int id = ImPushConversationDedup::stableNotificationId(42, 0);
    vt::waitFor(front->showFromFcmData({{"sender_name", "Bob"}, {"conversation_title", "项目组"}, {"body", "<b>hi</b>"},
                                        {"sender_avatar_url", "https://img/1.png"}, {"conversation_id", "42"}},
                                       {}, {}, id));
    ASSERT_EQ(record->shown.size(), 1);
    const LocalNotification &shown = record->shown.first();
    EXPECT_EQ(shown.id, 1802341982);
    EXPECT_EQ(shown.title, "Bob");
    EXPECT_EQ(shown.subtitle, QStringLiteral("项目组"));
    // The front leaves markup characters alone. Escaping is left to the desktop platform, whose
    // server reads markup; doing it here too would escape twice.
    EXPECT_EQ(shown.body, "<b>hi</b>");
    EXPECT_EQ(shown.avatar, "png");
    EXPECT_FALSE(shown.callInvite);
    EXPECT_EQ(QJsonDocument::fromJson(shown.payload.toUtf8()).object().value("conversation_id"), "42");
    EXPECT_EQ(fetchedAvatars, QStringList({"https://img/1.png"}));
    // Lets the ledger write, which follows the showing, complete before the ledger is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(ledger(), QList<qint64>({1802341982}));

    // The next return to the foreground withdraws it and empties the ledger.
    vt::waitFor(front->cancelRecordedLocalNotificationsOnAppForeground());
    EXPECT_EQ(record->cancelled, QList<int>({1802341982}));
    EXPECT_TRUE(ledger().isEmpty());
}

// Where the service is missing, init still succeeds and showing throws, but the return to the
// foreground must not fail.
TEST_F(ImNotificationsTest, WithoutAServiceShowingFailsBeforeRecordingAndCancellingIsQuiet)
{
    const auto front = notifications(false);
    vt::waitFor(front->init([](const QJsonObject &) {}));
    EXPECT_TRUE(front->isInitialised());
    EXPECT_THROW(vt::waitFor(front->showFromFcmData({{"body", "x"}}, {}, {}, 5)), platform::PlatformException);
    // Gives a wrongly queued ledger write the chance to happen; without it the empty ledger would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ledger().isEmpty());
    EXPECT_THROW(vt::waitFor(front->showIncomingCallInvite("c1", "Team", 3, 9, true, false)),
                 platform::PlatformException);

    // Recorded by hand, since showing fails here. It gives the withdrawal an id whose cancelling
    // goes wrong.
    vt::waitFor(imPushRecordShownLocalNotificationId(preferences(), 11));
    EXPECT_NO_THROW(vt::waitFor(front->cancelRecordedLocalNotificationsOnAppForeground()));
    // The ledger is emptied even though the cancelling did not work, so the same id is not tried
    // again at the next return.
    EXPECT_TRUE(ledger().isEmpty());
}

TEST_F(ImNotificationsTest, CallNotificationTextsIdAndTapPayload)
{
    const auto front = notifications();
    vt::waitFor(front->init([](const QJsonObject &) {}));
    // Group and video together choose the title. The caller's name is trimmed and put before the
    // invitation; a blank name leaves the invitation alone, without a leading space.
    const struct
    {
        bool group;
        bool video;
        QString title;
        QString kind;
        QString invitation;
    } cases[] = {
        {false, true, " Bob ", "视频通话", "Bob 邀请你通话"},
        {true, true, "Team", "群视频通话", "Team 邀请你通话"},
        {false, false, "", "语音通话", "邀请你通话"},
        {true, false, "  ", "群语音通话", "邀请你通话"},
    };
    for (const auto &c : cases) {
        // All rows reuse one call and conversation, so the record is emptied to leave just this
        // row's notification.
        record->shown.clear();
        vt::waitFor(front->showIncomingCallInvite("call-7", c.title, 12, 1002, c.group, c.video));
        ASSERT_EQ(record->shown.size(), 1);
        const LocalNotification &shown = record->shown.first();
        EXPECT_EQ(shown.title, c.kind);
        EXPECT_EQ(shown.body, c.invitation);
        EXPECT_TRUE(shown.callInvite);
        EXPECT_EQ(shown.id, ImPushConversationDedup::stableCallInviteNotificationId(12, "call-7"));
        QJsonObject expected{{"call_invite", true}, {"conversation_id", 12}, {"call_id", "call-7"},
                             {"is_video", c.video}, {"from_user_id", 1002}};
        // The group flag and the title are present only when they mean something: a one-to-one
        // call has no is_group key at all, rather than one set to false.
        if (c.group)
            expected.insert("is_group", true);
        if (!c.title.trimmed().isEmpty())
            expected.insert("conversation_title", c.title.trimmed());
        // Compared as parsed objects, so the order of keys in the payload text does not matter,
        // but an extra key does.
        EXPECT_EQ(QJsonDocument::fromJson(shown.payload.toUtf8()).object(), expected) << c.kind.toStdString();
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(ledger().isEmpty()); // call notifications are not recorded
}

} // namespace
