// The muted set, the mention rule, the two alert switches and the sound rule with its player.

#include "features/im/application/alerts/im_alert_sound.h"
#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_notification_settings.h"
#include "features/im/data/im_repository_errors.h"

#include "core/storage/preference_keys.h"
#include "features/auth/auth_test_context.h"
#include "features/im/application/fake_audio_playback.h"
#include "support/manual_time_source.h"
#include "support/wait_for.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace velmora;
namespace vt = velmora::testing;
using namespace velmora::im;
using namespace std::chrono_literals;

namespace {

// Text that is not a JSON object gives an empty object, so a mistyped case would run as `{}`
// without any error.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

const QString kMutedKey = QString(storage::PreferenceKeys::kImMessageMutedConversationIds);

class ImAlertsTest : public ::testing::Test
{
protected:
    // Reads the store through the fixture's container, because the tests compare its raw text with
    // what the notifier of that container has written.
    std::shared_ptr<storage::PlatformPreferences> preferences()
    {
        return vt::waitFor(context.container.future(storage::platformPreferencesProvider));
    }
    ImMessageMutedConversationIdsNotifier &mute()
    {
        return context.container.notifier(imMessageMutedConversationIdsProvider);
    }

    vt::AuthTestContext context;
};

// One bad entry must not cost the rest of the list. `["12", 7.9, "x"]` gives 12 and 7: numeric
// text is parsed, a fraction is cut off and other text is dropped. In the second case the repeated
// 3 collapses, " 8 " is trimmed, and -4, 0, true, null and the object are skipped. 1e30 does not
// fit a 64-bit id, so 9 alone is left. An object, broken JSON or blank text gives the empty set.
TEST_F(ImAlertsTest, StoredMutedListsReadLeniently)
{
    const struct
    {
        const char *stored;
        ImMutedConversationIds expected;
    } cases[] = {
        {R"(["12", 7.9, "x"])", {12, 7}},
        {R"([3, 3, -4, 0, true, null, {"id": 5}, " 8 "])", {3, 8}},
        {R"({"ids": [1]})", {}},
        {"not json", {}},
        {"   ", {}},
        {R"([1e30, 9])", {9}},
    };
    const auto prefs = preferences();
    for (const auto &c : cases) {
        vt::waitFor(prefs->setString(kMutedKey, QString::fromUtf8(c.stored)));
        EXPECT_EQ(imReadMessageMutedConversationIds(*prefs), c.expected) << c.stored;
    }
    // A key that is absent is a different case from the blank text above and must also read as the
    // empty set.
    vt::waitFor(prefs->remove(kMutedKey));
    EXPECT_TRUE(imReadMessageMutedConversationIds(*prefs).isEmpty());
}

TEST_F(ImAlertsTest, WrittenSetIsSortedAndKeepsOnlyIdsAboveZero)
{
    const auto prefs = preferences();
    // The order is numeric: 1000 comes after 42, where sorting as text would put it first. The
    // entries -1 and 0 are dropped on writing, as they are on reading.
    vt::waitFor(imWriteMessageMutedConversationIds(prefs, {42, -1, 7, 0, 1000}));
    EXPECT_EQ(prefs->getString(kMutedKey), QStringLiteral("[7,42,1000]"));
}

// A flag counts when it is true, "1" or a padded " YES ", but not "no". A list matches by whole
// number, so 5.7 and "5" both name user 5. When `mentioned_user_ids` is present,
// `mention_user_ids` is not consulted: [4] beside [5] is no mention of 5. A list may also come as
// text, provided that it parses as a JSON array; "[1,5" and a bare "5" do not.
TEST_F(ImAlertsTest, MentionRule)
{
    const struct
    {
        const char *data;
        // Without a user id above zero even a mention of everyone is answered with false, as the
        // cases with nullopt and 0 show.
        std::optional<qint64> me;
        bool mentions;
    } cases[] = {
        {R"({"mention_all": "1"})", 5, true},
        {R"({"at_all": true})", 5, true},
        {R"({"im_mention": " YES "})", 5, true},
        {R"({"mention_target": "no"})", 5, false},
        {R"({"mention_all": true})", std::nullopt, false},
        {R"({"mention_all": true})", 0, false},
        {R"({"mentioned_user_ids": [3, 5.7]})", 5, true},
        {R"({"mentioned_user_ids": ["5"]})", 5, true},
        {R"({"mentioned_user_ids": [4], "mention_user_ids": [5]})", 5, false},
        {R"({"mention_user_ids": [5]})", 5, true},
        {R"({"mentioned_user_ids": " [1,5]"})", 5, true},
        {R"({"mentioned_user_ids": "[1,5"})", 5, false},
        {R"({"mentioned_user_ids": "5"})", 5, false},
        {R"({})", 5, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(imMessageMutePayloadMentionsMe(object(c.data), c.me), c.mentions) << c.data;

    // A message is suppressed when its chat is muted and it does not mention the user. Chat 12
    // shows both outcomes, and chat 13 is not in the set.
    const ImMutedConversationIds muted{12};
    EXPECT_TRUE(imMessageMuteShouldSuppressIncoming(12, muted, 5, object("{}")));
    EXPECT_FALSE(imMessageMuteShouldSuppressIncoming(12, muted, 5, object(R"({"mention_all": "1"})")));
    EXPECT_FALSE(imMessageMuteShouldSuppressIncoming(13, muted, 5, object("{}")));
    // An id of 0 names no conversation, so it is not suppressed even when the set itself contains
    // 0.
    EXPECT_FALSE(imMessageMuteShouldSuppressIncoming(0, {0}, 5, object("{}")));
}

TEST_F(ImAlertsTest, SetMutedWritesThenPublishesAndIgnoresIdsNotAboveZero)
{
    const auto prefs = preferences();
    vt::waitFor(prefs->setString(kMutedKey, QStringLiteral("[3]")));
    // Waiting for the first load puts [3] in memory, so the changes below start from a known set.
    EXPECT_EQ(vt::waitFor(context.container.future(imMessageMutedConversationIdsProvider)),
              ImMutedConversationIds({3}));

    // Both calls finish without an error and leave the stored text as it was.
    vt::waitFor(mute().setMuted(0, true));
    vt::waitFor(mute().setMuted(-2, true));
    EXPECT_EQ(prefs->getString(kMutedKey), QStringLiteral("[3]"));

    vt::waitFor(mute().setMuted(12, true));
    EXPECT_EQ(prefs->getString(kMutedKey), QStringLiteral("[3,12]"));
    // The published value is checked beside the stored text, because a change that reached just
    // one of them would be lost on restart or stay invisible until then.
    EXPECT_EQ(*context.container.read(imMessageMutedConversationIdsProvider).value(), ImMutedConversationIds({3, 12}));
    vt::waitFor(mute().setMuted(3, false));
    EXPECT_EQ(prefs->getString(kMutedKey), QStringLiteral("[12]"));
}

TEST_F(ImAlertsTest, MutingWhileTheSetLoadsKeepsTheStoredMutes)
{
    // The mutes are on disk and the preferences load slowly: the change must wait for the set.
    vt::AuthTestContext slow;
    const QString file = slow.preferencesDir.filePath(QStringLiteral("preferences.json"));
    // The override goes in before the notifier is first read, so that the notifier is built on the
    // slow store.
    slow.container.overrideWith(
        storage::platformPreferencesProvider,
        state::FutureProvider<std::shared_ptr<storage::PlatformPreferences>>(
            [file](state::Ref) -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
                auto loaded = co_await storage::PlatformPreferences::load(file);
                // The pause comes after the file has been read and keeps the provider loading long
                // enough for the mute below to arrive in between.
                co_await QCoro::sleepFor(20ms);
                co_return loaded;
            }));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
    stored.write(storage::PlatformPreferences::encode({{kMutedKey, QStringLiteral("[4,9]")}}));
    // Closing flushes the buffered text to disk; the load that the first read below sets off must
    // find it there.
    stored.close();

    auto &notifier = slow.container.notifier(imMessageMutedConversationIdsProvider);
    // Makes sure that the mute really meets a set still loading; otherwise the test would pass
    // without covering the wait.
    ASSERT_TRUE(slow.container.read(imMessageMutedConversationIdsProvider).isLoading());
    vt::waitFor(notifier.setMuted(12, true));
    const auto prefs = vt::waitFor(slow.container.future(storage::platformPreferencesProvider));
    // Had the change been applied to an empty set, the store would hold [12] and the mutes of 4
    // and 9 would be gone.
    EXPECT_EQ(prefs->getString(kMutedKey), QStringLiteral("[4,9,12]"));
    EXPECT_EQ(*slow.container.read(imMessageMutedConversationIdsProvider).value(), ImMutedConversationIds({4, 9, 12}));
}

TEST_F(ImAlertsTest, MutingAfterTheSetFailedToLoadIsRefusedAndWritesNothing)
{
    vt::AuthTestContext failing;
    failing.container.overrideWith(
        storage::platformPreferencesProvider,
        state::FutureProvider<std::shared_ptr<storage::PlatformPreferences>>(
            [](state::Ref) -> QCoro::Task<std::shared_ptr<storage::PlatformPreferences>> {
                throw storage::PreferencesWriteError("the preferences are unavailable");
                // Not reached, but the co_return makes the lambda a coroutine. Without it the
                // lambda would be a plain function that throws when called, instead of returning a
                // task that carries the error.
                co_return std::shared_ptr<storage::PlatformPreferences>();
            }));
    auto &notifier = failing.container.notifier(imMessageMutedConversationIdsProvider);
    // The failure is awaited first, so that setMuted() below meets a set that has failed and not
    // one that is still loading.
    EXPECT_THROW(vt::waitFor(failing.container.future(imMessageMutedConversationIdsProvider)),
                 storage::PreferencesWriteError);
    // The refusal has its own error type, distinct from the storage error behind it. With the
    // stored set unknown, writing would replace it with 12 alone.
    EXPECT_THROW(vt::waitFor(notifier.setMuted(12, true)), ImStateError);
    EXPECT_TRUE(failing.container.read(imMessageMutedConversationIdsProvider).hasError());
}

TEST_F(ImAlertsTest, NotificationSettingsDefaultToOnAndPublishBeforeStoring)
{
    auto &settings = context.container.notifier(imNotificationSettingsProvider);
    // The helper gives both switches as on even when the value has not loaded yet; the next check
    // shows the same result once loading finds nothing stored.
    EXPECT_EQ(imNotificationSettingsOrDefaults(context.container.read(imNotificationSettingsProvider)),
              ImNotificationSettings({true, true}));
    EXPECT_EQ(vt::waitFor(context.container.future(imNotificationSettingsProvider)),
              ImNotificationSettings({true, true}));

    // The task is kept and not awaited, so the next line sees the value before the event loop has
    // run. That proves the switch changes at once and does not wait for the store.
    auto storing = settings.setSoundEnabled(false);
    EXPECT_EQ(*context.container.read(imNotificationSettingsProvider).value(), ImNotificationSettings({false, true}));
    vt::waitFor(std::move(storing));
    vt::waitFor(settings.setMuteCurrentConversation(false));

    const auto prefs = preferences();
    EXPECT_EQ(prefs->getBool(QString(storage::PreferenceKeys::kImSoundEnabled)), false);
    EXPECT_EQ(prefs->getBool(QString(storage::PreferenceKeys::kImMuteCurrentConversation)), false);
    // Drops the value held in memory, so the final check must get {false, false} from the store.
    context.container.invalidate(imNotificationSettingsProvider);
    EXPECT_EQ(vt::waitFor(context.container.future(imNotificationSettingsProvider)),
              ImNotificationSettings({false, false}));
}

// The sound rule with a fake player, a manual clock and a switchable foreground.
class ImAlertSoundTest : public ::testing::Test
{
protected:
    // The defaults stand for no open chat and both switches on. The muted set and the user id come
    // from the fixture, so a case names just what it varies.
    void event(const QString &name, const char *data, std::optional<qint64> openChat = std::nullopt,
               ImNotificationSettings settings = {})
    {
        sound->tryPlayImRealtimeEventSound(name, QJsonValue(object(data)), openChat, muted, kMe, settings);
    }

    static constexpr qint64 kMe = 1001;
    vt::ManualTimeSource clock;
    // Declared after `clock`, which it refers to, so it is destroyed first. `sound` likewise comes
    // after `playback`, because destroying a player writes to the playback's call list.
    async::ScopedTimeSource useClock{clock};
    vt::FakeAudioPlayback playback;
    bool resumed = true;
    // The lambda reads `resumed` at the moment of the call, so a test can change the foreground
    // state after construction.
    std::shared_ptr<ImAlertSound> sound = std::make_shared<ImAlertSound>(&playback, [this] { return resumed; });
    ImMutedConversationIds muted{12};
};

// The call record case has silencing off and the app in the background, so its silence can come
// from the content type alone; " Call_Log " also shows trimming and letter case being ignored.
// Muting chat 12 silences its messages but not a group or friend event carrying the same id. An
// open chat is silent when it is the message's own chat, the app is in front and the second switch
// is on; changing any one of these brings the sound back.
TEST_F(ImAlertSoundTest, WhichEventsSound)
{
    const ImNotificationSettings off{false, true};
    const ImNotificationSettings noSilence{true, false};
    const struct
    {
        const char *name;
        const char *event;
        const char *data;
        std::optional<qint64> openChat;
        ImNotificationSettings settings;
        bool resumed;
        bool sounds;
    } cases[] = {
        {"new message", "message_created", R"({"conversation_id": 5, "sender_id": 7})", {}, {}, true, true},
        {"recall", "message_recalled", R"({"conversation_id": 5})", {}, {}, true, true},
        {"friend request", "friend_request_created", R"({})", {}, {}, true, true},
        {"new group", "group_created", R"({"conversation_id": 12})", {}, {}, true, true},
        {"other event", "group_updated", R"({"conversation_id": 5})", {}, {}, true, false},
        {"my own message", "message_created", R"({"conversation_id": 5, "sender_id": 1001})", {}, {}, true, false},
        {"call record", "message_created", R"({"conversation_id": 5, "content_type": " Call_Log "})", {}, noSilence, false, false},
        {"call record friend event", "friend_request_created", R"({"content_type": "call_log"})", {}, {}, true, false},
        {"muted chat", "message_created", R"({"conversation_id": 12, "sender_id": 7})", {}, {}, true, false},
        {"muted chat, mention of all", "message_created", R"({"conversation_id": 12, "mention_all": "1"})", {}, {}, true, true},
        {"muted chat, mention of me", "message_created", R"({"conversation_id": 12, "mentioned_user_ids": [1001]})", {}, {}, true, true},
        {"muted id, friend request", "friend_request_accepted", R"({"conversation_id": 12})", {}, {}, true, true},
        {"sound off", "message_created", R"({"conversation_id": 5})", {}, off, true, false},
        {"sound off, friend request", "friend_request_created", R"({})", {}, off, true, false},
        {"open chat in front", "message_created", R"({"conversation_id": 5})", 5, {}, true, false},
        {"open chat in background", "message_created", R"({"conversation_id": 5})", 5, {}, false, true},
        {"open chat, not silenced", "message_created", R"({"conversation_id": 5})", 5, noSilence, true, true},
        {"another chat open", "message_created", R"({"conversation_id": 5})", 6, {}, true, true},
    };
    for (const auto &c : cases) {
        vt::FakeAudioPlayback fresh;
        resumed = c.resumed;
        // A new sound object per case is needed because the manual clock stands still in this
        // loop: with a shared one, the 800 ms limit would silence the cases after the first that
        // plays.
        sound = std::make_shared<ImAlertSound>(&fresh, [this] { return resumed; });
        event(QString::fromLatin1(c.event), c.data, c.openChat, c.settings);
        EXPECT_EQ(fresh.plays(), c.sounds ? 1 : 0) << c.name;
        sound.reset(); // its player belongs to `fresh`
    }
}

// The sound plays at 0 ms, is skipped at 500, plays at exactly 800 and is skipped at 1599, which
// is 799 after the last play. The skipped alert does not restart the window: counted from 500, the
// one at 800 would be 300 ms old and stay silent. The limit is shared between event kinds, since
// the last alert is a friend request.
TEST_F(ImAlertSoundTest, AlertsCloserThan800MsPlayOnceAndRestartTheSound)
{
    event(QStringLiteral("message_created"), R"({"conversation_id": 5})");
    clock.advance(500ms);
    event(QStringLiteral("message_created"), R"({"conversation_id": 5})");
    EXPECT_EQ(playback.plays(), 1);
    clock.advance(300ms); // 800 ms after the first alert
    event(QStringLiteral("message_created"), R"({"conversation_id": 5})");
    clock.advance(799ms);
    event(QStringLiteral("friend_request_created"), "{}");
    // A stop comes before each play, the first included, so a sound still running starts again
    // from the beginning. The same player serves both plays.
    EXPECT_EQ(playback.calls, QStringList({"stop 1", "play 1 wav/notice.wav", "stop 1", "play 1 wav/notice.wav"}));
    EXPECT_EQ(playback.playersCreated, 1);
}

TEST_F(ImAlertSoundTest, FailingPlayerFallsBackToTheSystemAlertAndIsReplacedNextTime)
{
    playback.failNextPlay = true;
    event(QStringLiteral("message_created"), R"({"conversation_id": 5})");
    // The order matters: the failed player is disposed of before the system alert stands in for
    // it.
    EXPECT_EQ(playback.calls, QStringList({"stop 1", "play 1 wav/notice.wav", "dispose 1", "system alert"}));
    playback.calls.clear();
    // Moves past the 800 ms window, so that the limit cannot silence the second alert. The fake
    // fails once, so player 2 plays normally.
    clock.advance(1s);
    event(QStringLiteral("message_created"), R"({"conversation_id": 5})");
    EXPECT_EQ(playback.calls, QStringList({"stop 2", "play 2 wav/notice.wav"}));
}

TEST_F(ImAlertSoundTest, WithoutAnAudioServiceTheAlertIsTheSystemBeep)
{
    sound = std::make_shared<ImAlertSound>(nullptr, [] { return true; });
    // There is no fake to record anything here, so the check is that a null playback does not lead
    // to an exception.
    EXPECT_NO_THROW(event(QStringLiteral("message_created"), R"({"conversation_id": 5})"));
}

} // namespace
