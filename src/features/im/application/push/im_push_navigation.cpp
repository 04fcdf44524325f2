/*
 * Maps push data to a chat route and takes the router there. A deep link or conversation id is
 * parsed to a number and becomes "/im/chat/<id>"; a call invite is offered and rung before that
 * route opens. Two preferences hold the one pending invite: storing writes both, and draining
 * removes both before it navigates by the same path as a tap. Failures of navigating and draining
 * are logged here, whereas a failed store reaches its caller.
 */
#include "features/im/application/push/im_push_navigation.h"

#include "features/im/application/alerts/im_push_values.h"
#include "features/im/application/im_conversations_notifier.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call/im_incoming_call_ring.h"

#include "core/async/deferral.h"
#include "core/async/time_source.h"
#include "core/log/log.h"
#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/snack_bar_messenger.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrl>

namespace velmora::im {
namespace {

const QString kInviteJsonKey = QString(storage::PreferenceKeys::kImPushPendingCallInviteJson);
const QString kInviteAtKey = QString(storage::PreferenceKeys::kImPushPendingCallInviteAtMs);

// Empty parts are skipped, so "/chat//12/" gives "chat" and "12".
QStringList segmentsOf(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Stricter than a truthy test: the number 1 and the text "1" are not taken for a call invite.
bool isCallInvite(const QJsonValue &flag)
{
    return (flag.isBool() && flag.toBool()) || (flag.isString() && flag.toString() == QLatin1String("true"));
}

} // namespace

qint64 imPushParseConversationIdFromDeepLink(const QString &link)
{
    if (link.isEmpty())
        return 0;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("im"))
        return 0;
    const QStringList segments = segmentsOf(url.path());
    if (url.host() == QLatin1String("chat") && !segments.isEmpty())
        return imPushParseInt(segments.first());
    if (segments.size() >= 2 && segments.first() == QLatin1String("chat"))
        return imPushParseInt(segments.at(1));
    return 0;
}

QString imPushPickChatTitle(const QJsonObject &data)
{
    for (const char *key : {"conversation_title", "title", "chat_title"}) {
        const QJsonValue value = data.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            continue;
        // A blank title does not end the search: "conversation_title" of spaces and "title" "Bob"
        // give "Bob".
        const QString text = imPushValueText(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString imPushChatLocation(qint64 conversationId, const QJsonObject &data)
{
    QString location = QStringLiteral("/im/chat/%1").arg(conversationId);
    const QString title = imPushPickChatTitle(data);
    // The title is encoded because it may hold characters that would end or split the query: "A &
    // B" becomes "A%20%26%20B". The listed marks are left as they are. It is appended after the id
    // was filled in, so a "%1" in a title is not taken for a placeholder.
    if (!title.isEmpty())
        location += QStringLiteral("?title=") + QString::fromLatin1(QUrl::toPercentEncoding(title, "!'()*"));
    return location;
}

std::optional<QString> imPushResolveChatPath(const QJsonObject &data)
{
    qint64 id = 0;
    const QJsonValue link = data.value(QLatin1String("deep_link"));
    if (link.isString())
        id = imPushParseConversationIdFromDeepLink(link.toString().trimmed());
    // A link that leads to no chat counts like a missing one. A link to chat 12 with
    // "conversation_id" 7 opens 12; an unusable link with the same data opens 7.
    if (id <= 0)
        id = imPushParseInt(imPushValueText(data.value(QLatin1String("conversation_id"))));
    if (id <= 0)
        return std::nullopt;
    return imPushChatLocation(id, data);
}

void imPushNavigateFromData(state::ProviderContainer &container, const QJsonObject &data)
{
    try {
        if (isCallInvite(data.value(QLatin1String("call_invite")))) {
            auto &incoming = container.notifier(imIncomingCallProvider);
            const bool offered = incoming.presentFromNotificationTap(data);
            // Read after the offer, since the ring needs the invite that the notifier now holds.
            // An offer that was refused, or a call already finished, starts no ring.
            const std::optional<ImIncomingInvite> invite = container.read(imIncomingCallProvider);
            if (offered && invite && !incoming.isCallRingFinished(invite->callId))
                container.read(imIncomingCallRingProvider)->start(invite->callId, container, invite->conversationId);
        }
        const std::optional<QString> route = imPushResolveChatPath(data);
        const QPointer<navigation::AppRouter> router = container.read(imPushRouterProvider);
        // Reached for a call invite too, so the chat lies under the call. Without a chat id, or
        // before the root view has set a router, nothing opens.
        if (route && router)
            router->go(*route);
    } catch (const std::exception &error) {
        log::write(u"im", u"push_navigation_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"push_navigation_failed");
    }
}

// Replaces an invite stored earlier. The time comes from the wall clock because it is compared
// after a possible restart, which a monotonic reading need not survive.
QCoro::Task<> imPushStorePendingCallInvite(std::shared_ptr<storage::PlatformPreferences> preferences,
                                           QJsonObject invite)
{
    co_await preferences->setString(kInviteJsonKey,
                                    QString::fromUtf8(QJsonDocument(invite).toJson(QJsonDocument::Compact)));
    co_await preferences->setInt(kInviteAtKey, async::timeSource().wallMs());
}

QCoro::Task<> imPushDrainPendingCallInvite(state::ProviderContainer &container, QPointer<QObject> owner)
{
    if (!owner)
        co_return;
    try {
        const auto preferences = co_await container.future(storage::platformPreferencesProvider);
        // The owner can be destroyed during a wait, so it is looked at again before the container
        // is used for navigation.
        if (!owner)
            co_return;
        const QString text = preferences->getString(kInviteJsonKey).value_or(QString());
        if (text.isEmpty())
            co_return;
        const qint64 storedAt = preferences->getInt(kInviteAtKey).value_or(0);
        // Removed before it is used, so that an invite is presented at most once, even when it is
        // too old, unreadable or fails to navigate.
        co_await preferences->remove(kInviteJsonKey);
        co_await preferences->remove(kInviteAtKey);
        if (!owner)
            co_return;
        // An invite without a stored time reads as 0 and is dropped. Stored at 1,000,000 ms, it is
        // still presented at 1,120,000 and dropped from 1,120,001 on.
        if (storedAt <= 0 || async::timeSource().wallMs() - storedAt > kImPushPendingInviteMaxAgeMs)
            co_return;
        const QJsonDocument invite = QJsonDocument::fromJson(text.toUtf8());
        if (invite.isObject())
            imPushNavigateFromData(container, invite.object());
    } catch (const std::exception &error) {
        log::write(u"im", u"pending_call_invite_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"pending_call_invite_failed");
    }
}

void imNavigateAwayIfDissolvedGroup(state::ProviderContainer &container, qint64 conversationId)
{
    if (conversationId <= 0)
        return;
    try {
        const QPointer<navigation::AppRouter> router = container.read(imPushRouterProvider);
        if (!router)
            return;
        const QString chat = QStringLiteral("/im/chat/%1").arg(conversationId);
        const QString path = router->currentPath();
        // The slash keeps other ids apart: for group 12, "/im/chat/12" and "/im/chat/12/members"
        // are left, while "/im/chat/123" stays open.
        if (path != chat && !path.startsWith(chat + QLatin1Char('/')))
            return;
        // The foreground push rule compares with this id, so it must not go on naming a chat that
        // is being left.
        container.set(imActiveConversationIdProvider, std::nullopt);
        router->go(QStringLiteral("/im"));
        // The notice runs after this call has returned and looks up the messenger at that moment;
        // when there is none, it is skipped.
        async::defer(QCoreApplication::instance(), [] {
            if (design::SnackBarMessenger *messenger = design::appRootScaffoldMessengerKey().currentState())
                design::AppSnackBar::showWithMessenger(messenger, QStringLiteral("该群聊已被解散"),
                                                       {.style = design::AppSnackBarStyle::emphasis});
        });
    } catch (const std::exception &error) {
        log::write(u"im", u"dissolved_group_navigation_failed", {{QStringLiteral("error"), error.what()}});
    } catch (...) {
        log::write(u"im", u"dissolved_group_navigation_failed");
    }
}

// Holds a QPointer, so a router that is destroyed reads as null and the functions above do nothing
// instead of using it.
const state::StateProvider<QPointer<navigation::AppRouter>> imPushRouterProvider(
    [](state::Ref) { return QPointer<navigation::AppRouter>(); });

} // namespace velmora::im
