/*
 * Turns push data into a local notification or an offered call. JPush messages are first flattened
 * into one map of texts, and imPushShowForegroundPush takes such a map whichever service delivered
 * it. There a call invite goes its own way: notification, pending invite, navigation. A message
 * passes a chain of checks fed by the container's providers, and the last of them takes the
 * conversation's pause, which is given back when showing fails. Failures end in the log and do not
 * reach the caller.
 */
#include "features/im/application/push/im_push_foreground.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_notification_settings.h"
#include "features/im/application/alerts/im_push_values.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_local_notifications.h"
#include "features/im/application/push/im_push_navigation.h"

#include "features/auth/application/auth_profile.h"

#include "core/log/log.h"
#include "core/storage/storage_providers.h"

namespace velmora::im {
namespace {

// Presence decides, not content: a key that is there with a blank text ends the search. With
// "conversation_title" blank and "title" "Bob" the result is empty, whereas imPushPickChatTitle
// would go on to "Bob".
QString firstPresent(const ImPushTextMap &data, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const auto it = data.constFind(QLatin1String(key));
        if (it != data.cend())
            return it->trimmed();
    }
    return {};
}

// The mute rule takes a JSON object, so the map is wrapped again; numbers and flags stay texts,
// such as "7".
QJsonObject objectOf(const ImPushTextMap &data)
{
    QJsonObject object;
    for (auto it = data.begin(); it != data.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

// None when the profile has no value or nobody is signed in; the checks for my own call or message
// then do not apply.
std::optional<qint64> myUserIdOf(state::ProviderContainer &container)
{
    const auto profile = container.read(auth::authProfileProvider);
    if (profile.value() && *profile.value())
        return (*profile.value())->id;
    return std::nullopt;
}

} // namespace

ImPushTextMap imJpushFlattenExtras(const QJsonObject &message)
{
    ImPushTextMap flat;
    for (auto it = message.begin(); it != message.end(); ++it) {
        // "extras" itself does not become an entry: an object is lifted, another kind of value is
        // dropped.
        if (it.key() == QLatin1String("extras")) {
            if (it.value().isObject()) {
                const QJsonObject extras = it.value().toObject();
                for (auto extra = extras.begin(); extra != extras.end(); ++extra)
                    flat.insert(extra.key(), imPushValueText(extra.value()));
            }
            continue;
        }
        flat.insert(it.key(), imPushValueText(it.value()));
    }
    // Reads the unflattened message, so a "title" inside the extras does not count here. A target
    // key that is already present is kept, even with an empty text. For example, "alert" "Hi" with
    // extras holding "conversation_id" "7" gives alert "Hi", conversation_id "7" and body "Hi".
    const auto fill = [&flat, &message](const char *from, const char *to) {
        const QString text = imPushValueText(message.value(QLatin1String(from)));
        if (!text.isEmpty() && !flat.contains(QLatin1String(to)))
            flat.insert(QLatin1String(to), text);
    };
    fill("title", "conversation_title");
    // The order matters: when both are present, "alert" fills the body and "message" then finds it
    // taken.
    fill("alert", "body");
    fill("message", "body");
    return flat;
}

QString imPushJPushMessageKey(const ImPushTextMap &flattened)
{
    const QString conversation = flattened.value(QStringLiteral("conversation_id")).trimmed();
    const QString body = firstPresent(flattened, {"body", "content", "text", "message"});
    const QString messageId = firstPresent(flattened, {"msg_id", "n_msg_id", "_j_msgid", "message_id"});
    if (conversation.isEmpty() && messageId.isEmpty() && body.isEmpty())
        return {};
    // The separators keep the parts apart: conversation 1 with message 23 starts "1|23|",
    // conversation 12 with message 3 starts "12|3|".
    return conversation + QLatin1Char('|') + messageId + QLatin1Char('|')
        + QString::number(ImPushConversationDedup::stableTextHash(body), 16);
}

std::optional<ImPushCallInvite> imPushReadCallInvite(const ImPushTextMap &data)
{
    if (!imPushIsTruthy(data.value(QStringLiteral("call_invite"))))
        return std::nullopt;
    ImPushCallInvite invite;
    invite.conversationId = imPushParseInt(data.value(QStringLiteral("conversation_id")));
    invite.callId = data.value(QStringLiteral("call_id")).trimmed();
    // An invite that lacks either id is refused here, and the foreground rule then shows nothing
    // for it.
    if (invite.conversationId <= 0 || invite.callId.isEmpty())
        return std::nullopt;
    invite.isVideo = imPushIsTruthy(data.value(QStringLiteral("is_video")));
    invite.isGroup = imPushIsTruthy(data.value(QStringLiteral("is_group")));
    invite.callerUserId = imPushParseInt(data.value(QStringLiteral("from_user_id")));
    invite.title = firstPresent(data, {"conversation_title", "title", "chat_title"});
    // Rebuilt rather than copied, so that the flag is the boolean true whatever truthy form
    // arrived. imPushNavigateFromData accepts that, but would not take the number 1 or the text
    // "1" for a call.
    invite.data = QJsonObject{{QStringLiteral("call_invite"), true},
                              {QStringLiteral("conversation_id"), invite.conversationId},
                              {QStringLiteral("call_id"), invite.callId},
                              {QStringLiteral("is_video"), invite.isVideo},
                              {QStringLiteral("from_user_id"), invite.callerUserId}};
    if (invite.isGroup)
        invite.data.insert(QStringLiteral("is_group"), true);
    if (!invite.title.isEmpty())
        invite.data.insert(QStringLiteral("conversation_title"), invite.title);
    const QString deepLink = data.value(QStringLiteral("deep_link")).trimmed();
    if (!deepLink.isEmpty())
        invite.data.insert(QStringLiteral("deep_link"), deepLink);
    return invite;
}

QCoro::Task<> imPushShowForegroundPush(state::ProviderContainer &container, ImPushTextMap data, qint64 seed,
                                       QString fallbackTitle, QString fallbackBody)
{
    try {
        const std::optional<qint64> me = myUserIdOf(container);
        const auto notifications = container.read(imPushLocalNotificationsProvider);
        // Invites leave before the mute rule, the switches and the pause are looked at, so none of
        // these silences a call.
        if (imPushIsTruthy(data.value(QStringLiteral("call_invite")))) {
            const std::optional<ImPushCallInvite> invite = imPushReadCallInvite(data);
            if (!invite || (me && *me > 0 && invite->callerUserId == *me))
                co_return; // incomplete, or my own call
            QCoro::Task<> showing = notifications->showIncomingCallInvite(
                invite->callId, invite->title, invite->conversationId, invite->callerUserId, invite->isGroup,
                invite->isVideo);
            co_await std::move(showing);
            const auto preferences = co_await container.future(storage::platformPreferencesProvider);
            // Stored before the navigation, which swallows its own failures: the invite is then
            // still there for a later drain.
            co_await imPushStorePendingCallInvite(preferences, invite->data);
            imPushNavigateFromData(container, invite->data);
            co_return;
        }
        if (data.value(QStringLiteral("type")).trimmed() != QLatin1String("im_message"))
            co_return;
        for (const char *key : {"sender_id", "from_user_id", "sender_user_id"}) {
            const qint64 sender = imPushParseInt(data.value(QLatin1String(key)));
            if (sender > 0) {
                if (me && sender == *me)
                    co_return;
                break;
            }
        }
        const qint64 conversationId = imPushParseInt(data.value(QStringLiteral("conversation_id")));
        // While the muted set has no value an empty one stands in, so no conversation counts as
        // muted through it.
        const auto muted = container.read(imMessageMutedConversationIdsProvider).value().value_or(ImMutedConversationIds());
        if (conversationId > 0 && imMessageMuteShouldSuppressIncoming(conversationId, muted, me, objectOf(data)))
            co_return;
        const ImNotificationSettings settings = imNotificationSettingsOrDefaults(container.read(imNotificationSettingsProvider));
        // The sound switch turned off drops the whole notification, not just its sound.
        if (!settings.soundEnabled)
            co_return;
        const std::optional<qint64> openChat = container.read(imActiveConversationIdProvider);
        if (settings.muteCurrentConversation && conversationId > 0 && openChat && *openChat == conversationId)
            co_return;
        const auto dedup = container.read(imPushConversationDedupProvider);
        // Last of the checks, because it changes state: a message dropped further up must not
        // start the pause and silence the next one. A message without a conversation id skips it.
        if (conversationId > 0 && !dedup->tryAcquire(conversationId))
            co_return;
        try {
            QCoro::Task<> showing = notifications->showFromFcmData(
                data, fallbackBody, fallbackTitle, ImPushConversationDedup::stableNotificationId(conversationId, seed));
            co_await std::move(showing);
        } catch (...) {
            // The pause was taken for a notification that did not appear; giving it back lets the
            // conversation's next push through. The outer handlers then log the failure.
            dedup->releaseIfFailed(conversationId);
            throw;
        }
    } catch (const std::exception &error) {
        log::write(u"im", u"foreground_push_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"foreground_push_failed");
    }
}

} // namespace velmora::im
