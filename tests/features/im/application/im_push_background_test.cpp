// A push that arrives while the application is away: the background handler, which knows only the
// preferences, and the foreground keep-alive task.

#include "features/im/application/push/im_foreground_keep_alive.h"
#include "features/im/application/push/im_push_background.h"

#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_shown_ledger.h"
#include "features/im/application/realtime/im_realtime_hooks.h"

#include "core/platform/platform_exception.h"
#include "core/storage/preference_keys.h"
#include "features/im/application/fake_local_notification_platform.h"
#include "features/im/application/fake_push_services.h"
#include "support/manual_time_source.h"
#include "support/run_queued_turns.h"
#include "support/wait_for.h"

#include <QCoro/QCoroTimer>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::im;
using namespace std::chrono_literals;
namespace vt = velmora::testing;

namespace im_push_background_test {
namespace {

QJsonObject object(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Where the handler leaves a call invite, as JSON text, for the next start of the application to
// pick up.
const QString kPendingInviteKey = QString(storage::PreferenceKeys::kImPushPendingCallInviteJson);
const QString kLedgerKey = QString(storage::PreferenceKeys::kImPushShownNotificationIds);
constexpr qint64 kMe = 1001;

// Preferences as an earlier run of the application left them: my id, and conversation 5 muted.
class ImPushBackgroundTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preferences = vt::waitFor(storage::PlatformPreferences::load(directory.filePath("preferences.json")));
        vt::waitFor(preferences->setInt(QString(storage::PreferenceKeys::kImPushCachedMyUserId), kMe));
        vt::waitFor(preferences->setString(QString(storage::PreferenceKeys::kImMessageMutedConversationIds), "[5]"));
    }

    // Runs the handler as a fresh process would: new notifications over the fake centre.
    void receive(const QJsonObject &data, std::optional<QString> title = {}, std::optional<QString> body = {})
    {
        // The front is made anew for each push, so nothing in its memory carries over. What lasts
        // between calls is the preferences and the shared record.
        auto notifications = std::make_shared<ImPushLocalNotifications>(
            std::make_unique<vt::FakeLocalNotificationPlatform>(record),
            [prefs = preferences]() -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> { co_return prefs; },
            [this](QString url) -> QCoro::Task<std::optional<QByteArray>> {
                fetchedAvatars.append(url);
                co_return QByteArray("png");
            });
        vt::waitFor(firebaseMessagingBackgroundHandler(ImCloudMessage{data, std::move(title), std::move(body)},
                                                       {&cloudPlatform, preferences, notifications, {}}));
        // Also fails the test if the queued turns do not come to an end.
        EXPECT_TRUE(vt::runQueuedTurns()); // the ledger is written after the message notification
    }
    QList<qint64> ledger() const { return imPushParseShownNotificationIds(preferences->getString(kLedgerKey).value_or("")); }

    QTemporaryDir directory;
    std::shared_ptr<storage::PlatformPreferences> preferences;
    vt::FakeCloudPlatform cloudPlatform;
    // Lives in the fixture, so it collects the notifications of several receive calls until a test
    // clears it.
    std::shared_ptr<vt::FakeLocalNotificationPlatform::Record> record =
        std::make_shared<vt::FakeLocalNotificationPlatform::Record>();
    QStringList fetchedAvatars;
};

// Checks the filter for messages: the type must be im_message after trimming, the sender must be
// someone else, and a muted conversation stays quiet unless the message mentions me or everybody.
TEST_F(ImPushBackgroundTest, MessagesForMeBecomeNotificationsUnlessMineOrMuted)
{
    // In the third row sender_id is not a number, so the sender is read from from_user_id, which
    // is me after trimming. Conversation 5 is muted: the plain message stays silent, while
    // mention_all "1" or my id 1001 in the list lets it through. Other types, and none at all,
    // show nothing.
    const struct
    {
        const char *data;
        const char *title; // of the notification shown; null when none is
        const char *body;
    } cases[] = {
        {R"({"type": " im_message ", "conversation_id": "7", "sender_id": "1002", "sender_name": "Bob", "body": "hi"})",
         "Bob", "hi"},
        {R"({"type": "im_message", "conversation_id": "7", "sender_id": "1001", "body": "mine"})", nullptr, nullptr},
        {R"({"type": "im_message", "conversation_id": "7", "sender_id": "x", "from_user_id": " 1001 "})", nullptr, nullptr},
        {R"({"type": "im_message", "conversation_id": "5", "sender_id": "1002", "body": "quiet"})", nullptr, nullptr},
        {R"({"type": "im_message", "conversation_id": "5", "sender_id": "1002", "body": "@all", "mention_all": "1"})",
         "新消息", "@all"},
        {R"({"type": "im_message", "conversation_id": "5", "mentioned_user_ids": "[1001]", "body": "@me"})", "新消息", "@me"},
        {R"({"type": "friend_request", "conversation_id": "7", "body": "x"})", nullptr, nullptr},
        {R"({"conversation_id": "7", "body": "no type"})", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // A row that shows nothing can only be checked against an empty record.
        record->shown.clear();
        receive(object(c.data));
        if (!c.title) {
            EXPECT_TRUE(record->shown.isEmpty()) << c.data;
            continue;
        }
        ASSERT_EQ(record->shown.size(), 1) << c.data;
        const LocalNotification &shown = record->shown.first();
        const qint64 conversation = object(c.data).value("conversation_id").toString().toLongLong();
        // The id depends on the conversation alone, so a later message of the same conversation
        // replaces the earlier notification, and the foreground works out the same id.
        EXPECT_EQ(shown.id, ImPushConversationDedup::stableNotificationId(conversation, 0)) << c.data;
        EXPECT_EQ(shown.title, QString::fromUtf8(c.title)) << c.data;
        EXPECT_EQ(shown.body, QString::fromUtf8(c.body)) << c.data;
        EXPECT_FALSE(shown.callInvite);
        // The tap hands back the message's data as it came, not trimmed.
        EXPECT_EQ(QJsonDocument::fromJson(shown.payload.toUtf8()).object(), object(c.data)) << c.data;
        // The ledger is not cleared between rows and keeps the ids of earlier ones, hence contains
        // and not equality.
        EXPECT_TRUE(ledger().contains(shown.id)) << c.data;
    }
}

TEST_F(ImPushBackgroundTest, TheNotificationsOwnTextsStandInForMissingOnes)
{
    // The data has neither name nor body, so the texts given beside it are used, trimmed like any
    // others.
    receive(object(R"({"type": "im_message", "sender_id": "1002"})"), QStringLiteral(" 项目组 "), QStringLiteral(" 新文件 "));
    ASSERT_EQ(record->shown.size(), 1);
    EXPECT_EQ(record->shown[0].title, "项目组");
    EXPECT_EQ(record->shown[0].body, "新文件");
    // Without a conversation each message has its own id.
    const int first = record->shown[0].id;
    vt::ManualTimeSource clock;
    // The second message runs on the manual clock, so the comparison does not depend on real time
    // passing between the two calls.
    async::ScopedTimeSource useClock(clock);
    receive(object(R"({"type": "im_message", "sender_id": "1002", "body": "next"})"));
    ASSERT_EQ(record->shown.size(), 2);
    EXPECT_NE(record->shown[1].id, first);
}

// The handler turns a call push into three things: a notification, an entry in the ledger and a
// stored invite. The data comes as texts with blanks around them and has to be cleaned first.
TEST_F(ImPushBackgroundTest, ACallInviteIsShownRecordedAndKeptForTheNextStart)
{
    // "True" is truthy here, though push navigation does not take it for a call invite.
    receive(object(R"({"call_invite": "True", "conversation_id": "12", "call_id": " c-9 ", "is_video": "1",
                       "from_user_id": "1002", "title": " Team ", "deep_link": " im://chat/12 ",
                       "sender_avatar_url": "https://img/2.png"})"));
    ASSERT_EQ(record->shown.size(), 1);
    const LocalNotification &shown = record->shown.first();
    // The id is worked out from the trimmed call id and the numeric conversation, the same as for
    // an invite that did not come from a push.
    const int id = ImPushConversationDedup::stableCallInviteNotificationId(12, "c-9");
    EXPECT_EQ(shown.id, id);
    EXPECT_EQ(shown.title, "视频通话");
    EXPECT_EQ(shown.body, "Team 邀请你通话");
    EXPECT_TRUE(shown.callInvite);
    EXPECT_EQ(shown.avatar, "png");
    EXPECT_EQ(fetchedAvatars, QStringList({"https://img/2.png"}));
    // The payload is rebuilt, unlike a message's: the texts "12" and "1002" become numbers, "1"
    // becomes true, and title moves to conversation_title. The avatar address is not carried
    // along.
    const QJsonObject invite{{"call_invite", true},          {"conversation_id", 12}, {"call_id", "c-9"},
                             {"is_video", true},             {"from_user_id", 1002},  {"conversation_title", "Team"},
                             {"deep_link", "im://chat/12"}};
    EXPECT_EQ(QJsonDocument::fromJson(shown.payload.toUtf8()).object(), invite);
    // Unlike an invite shown directly through the front, one from the background handler is
    // recorded, so the return to the foreground withdraws it.
    EXPECT_EQ(ledger(), QList<qint64>({id}));
    EXPECT_EQ(QJsonDocument::fromJson(preferences->getString(kPendingInviteKey).value_or("").toUtf8()).object(), invite);

    // My own call, and an invite without a call id, show nothing and store nothing.
    vt::waitFor(preferences->remove(kPendingInviteKey));
    for (const char *data : {R"({"call_invite": true, "conversation_id": "12", "call_id": "c-10", "from_user_id": "1001"})",
                             R"({"call_invite": "yes", "conversation_id": "12", "call_id": " "})"}) {
        receive(object(data));
        // Still the one notification from the first invite, as the record is not cleared here.
        EXPECT_EQ(record->shown.size(), 1) << data;
        EXPECT_FALSE(preferences->containsKey(kPendingInviteKey)) << data;
    }
}

TEST_F(ImPushBackgroundTest, WithoutACloudAppNothingIsShown)
{
    // The fake then reports no cloud application, and the handler has to give up before it touches
    // the notifications.
    cloudPlatform.hasApp = false;
    receive(object(R"({"type": "im_message", "conversation_id": "7", "sender_id": "1002", "body": "hi"})"));
    // One attempt to initialise the cloud platform was made; the front after it was not even
    // initialised, as the zero below shows.
    EXPECT_EQ(cloudPlatform.initialisations, 1);
    EXPECT_TRUE(record->shown.isEmpty());
    EXPECT_EQ(record->initialisations, 0);
}

// A keep-alive task of a platform that has one; its start takes a moment.
class FakeKeepAliveTask : public ImForegroundKeepAliveTask
{
public:
    bool isSupported() const override { return supported; }
    QCoro::Task<bool> isRunning() override { co_return running; }
    QCoro::Task<> start(Entry entry) override
    {
        // Counted on entry, before the wait, so that a second start overlapping the first would
        // show up in the number.
        ++starts;
        // Keeps the start unfinished for a moment, with running still false. That is the window in
        // which a second caller could start the task again.
        co_await QCoro::sleepFor(5ms);
        if (failStart)
            throw platform::PlatformException(QStringLiteral("denied"), QString());
        // The entry runs before running turns true, so whoever waits for running finds everything
        // the entry has set up.
        entry();
        running = true;
    }
    void setTaskHandler(std::unique_ptr<ImForegroundKeepAliveTaskHandler> given) override { handler = std::move(given); }

    bool supported = true;
    bool running = false;
    bool failStart = false;
    int starts = 0;
    std::unique_ptr<ImForegroundKeepAliveTaskHandler> handler;
};

// Goes through the cases in one task's life: unsupported, a failed start, a retry with two
// callers, already running, and support taken away. The count of starts shows which calls reached
// the platform.
TEST(ImForegroundKeepAliveTest, TheTaskIsStartedOnceWhereThePlatformHasOne)
{
    // The desktop's has none: the call completes at once.
    EXPECT_FALSE(imForegroundKeepAliveTask().isSupported());
    vt::waitFor(ensureForegroundKeepAliveRunning());

    FakeKeepAliveTask task;
    // Puts the fake in place of the platform's task for this scope. Declared after the task, it is
    // undone before the task is destroyed.
    ScopedImForegroundKeepAliveTask useTask(task);
    task.failStart = true;
    vt::waitFor(ensureForegroundKeepAliveRunning()); // the failure is only logged...
    EXPECT_EQ(task.starts, 1);
    task.failStart = false;

    // ...and the next call tries again; callers meanwhile do not start it twice. The default hook of a
    // return to the foreground is one of them.
    state::ProviderContainer container;
    // The hook does not wait for the start, so the call on the next line comes while the task may
    // still be in its 5 ms wait.
    imDefaultRealtimeHooks().ensureForegroundKeepAliveRunning(container);
    vt::waitFor(ensureForegroundKeepAliveRunning());
    // Waits for the start itself, as the second caller may have returned before it was finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return task.running; }, 5000));
    // The failed attempt and one retry; a start from each of the two callers would have made it
    // three.
    EXPECT_EQ(task.starts, 2);
    ASSERT_TRUE(task.handler);
    EXPECT_TRUE(dynamic_cast<ImForegroundKeepAliveHandler *>(task.handler.get()));

    vt::waitFor(ensureForegroundKeepAliveRunning()); // running already
    // With running set back to false, the missing support is all that can keep the last call from
    // starting the task.
    task.supported = false;
    task.running = false;
    vt::waitFor(ensureForegroundKeepAliveRunning()); // no task on this platform
    EXPECT_EQ(task.starts, 2);
}

} // namespace
} // namespace im_push_background_test
