/*
 * Turns an incoming cloud push into at most one local notification, either for a message or for a
 * call invite. Irrelevant data, the user's own messages and muted conversations are dropped before
 * the notification service is initialised; own or incomplete calls are dropped after it. The
 * user's id comes from the preferences, where an earlier run or screen must have cached it for the
 * own-message and own-call checks to work. Exceptions from any step end in the log at the public
 * entry point.
 */
#include "features/im/application/push/im_push_background.h"

#include "features/im/application/alerts/im_message_mute.h"
#include "features/im/application/alerts/im_push_values.h"
#include "features/im/application/notifications/im_push_conversation_dedup.h"
#include "features/im/application/notifications/im_push_shown_ledger.h"
#include "features/im/application/push/im_push_foreground.h"
#include "features/im/application/push/im_push_navigation.h"

#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/storage/preference_keys.h"

namespace velmora::im {
namespace {

// The first of the sender keys whose text parses to an id above 0; 0 when none does.
qint64 senderOf(const QJsonObject &data)
{
    for (const char *key : {"sender_id", "from_user_id", "sender_user_id"}) {
        const qint64 id = imPushParseInt(imPushValueText(data.value(QLatin1String(key))));
        if (id > 0)
            return id;
    }
    return 0;
}

// A throw while showing skips the steps after it, so neither the ledger nor the pending invite
// mentions a call that was not displayed. The reference parameters stay valid because the awaiting
// caller keeps the objects in its own frame.
QCoro::Task<> showCallInvite(const ImPushBackgroundServices &services, const ImPushCallInvite &invite,
                             const QJsonObject &data)
{
    QString avatarUrl = imPushValueText(data.value(QLatin1String("avatar_url"))).trimmed();
    if (avatarUrl.isEmpty())
        avatarUrl = imPushValueText(data.value(QLatin1String("sender_avatar_url"))).trimmed();
    const int id = ImPushConversationDedup::stableCallInviteNotificationId(invite.conversationId, invite.callId);
    // The final true selects the call-invite channel and its sound.
    QCoro::Task<> showing = services.notifications->showRealtimeIncomingHint(
        imPushCallInvitationText(invite.title), id, imPushCallKindText(invite.isGroup, invite.isVideo),
        avatarUrl.isEmpty() ? std::nullopt : std::optional<QString>(avatarUrl), invite.data, true);
    co_await std::move(showing);
    // showRealtimeIncomingHint leaves the ledger alone, so the id is recorded here for withdrawal
    // when the user returns.
    co_await imPushRecordShownLocalNotificationId(services.preferences, id);
    co_await imPushStorePendingCallInvite(services.preferences, invite.data);
}

// Both parameters are taken by value so that they live in the coroutine frame across every await.
QCoro::Task<> handle(ImCloudMessage message, ImPushBackgroundServices services)
{
    if (services.cloudPlatform) {
        QCoro::Task<platform::CloudAppOptions> initialising = services.cloudPlatform->initializeApp();
        co_await std::move(initialising);
    }
    const QJsonObject data = message.data;
    const bool isMessage = imPushValueText(data.value(QLatin1String("type"))).trimmed() == QLatin1String("im_message");
    const bool isCallInvite = imPushIsTruthy(data.value(QLatin1String("call_invite")));
    // Both flags can be set: such a push passes the message filters below and is then shown as a
    // call.
    if (!isMessage && !isCallInvite)
        co_return;

    // 0 stands for an unknown user. The checks below require me > 0, because a missing sender also
    // reads as 0 and would otherwise match.
    const qint64 me = services.preferences->getInt(QString(storage::PreferenceKeys::kImPushCachedMyUserId)).value_or(0);
    const qint64 conversationId = imPushParseInt(imPushValueText(data.value(QLatin1String("conversation_id"))));
    if (isMessage) {
        if (me > 0 && senderOf(data) == me)
            co_return; // my own message
        if (conversationId > 0) {
            const ImMutedConversationIds muted = imReadMessageMutedConversationIds(*services.preferences);
            if (imMessageMuteShouldSuppressIncoming(conversationId, muted,
                                                    me > 0 ? std::optional<qint64>(me) : std::nullopt, data))
                co_return;
        }
    }

    // Must come before showing, which displays nothing until initialisation is done; placed after
    // the filters, it is not run for a push they drop.
    QCoro::Task<> initialising = services.notifications->init(services.onTap);
    co_await std::move(initialising);

    if (isCallInvite) {
        ImPushTextMap texts;
        for (auto it = data.begin(); it != data.end(); ++it)
            texts.insert(it.key(), imPushValueText(it.value()));
        const std::optional<ImPushCallInvite> invite = imPushReadCallInvite(texts);
        if (!invite || (me > 0 && invite->callerUserId == me))
            co_return; // incomplete, or my own call
        co_await showCallInvite(services, *invite, data);
        co_return;
    }

    ImPushTextMap texts = imPushFlattenDataMap(data);
    const QString title = message.title.value_or(QString()).trimmed();
    const QString body = message.body.value_or(QString()).trimmed();
    // The key is the last in the chat list, so a sender or chat named in the data still wins. An
    // empty title is not inserted and leaves any value the data has under that key.
    if (!title.isEmpty())
        texts.insert(QStringLiteral("push_notification_title"), title);
    if (!body.isEmpty())
        texts.insert(QStringLiteral("push_notification_body"), body);
    // Each message has its own seed; it names the notification only when there is no conversation.
    const int id = ImPushConversationDedup::stableNotificationId(conversationId, async::timeSource().wallMs());
    // The original JSON goes along as the tap payload, not the flattened texts. No ledger call
    // follows, because showFromFcmData records the id itself.
    QCoro::Task<> showing = services.notifications->showFromFcmData(texts, body, title, id, data);
    co_await std::move(showing);
}

} // namespace

QCoro::Task<> firebaseMessagingBackgroundHandler(ImCloudMessage message, ImPushBackgroundServices services)
{
    // Nothing is rethrown, so the awaiting caller sees a normal completion even when the
    // notification could not be shown.
    try {
        QCoro::Task<> handling = handle(std::move(message), std::move(services));
        co_await std::move(handling);
    } catch (const std::exception &error) {
        log::write(u"im", u"background_push_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"background_push_failed");
    }
}

} // namespace velmora::im
