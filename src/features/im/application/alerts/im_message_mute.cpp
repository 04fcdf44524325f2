/*
 * Keeps the set of muted conversations and decides whether an incoming message stays silent. The
 * notifier loads the set from the preferences, and setMuted changes a copy of it, writes that copy
 * and only then publishes it. The suppression rule takes the set as an argument and lets a message
 * through when its data mentions the user. Ids from storage and from messages are both read
 * through imPushIntOf, so numbers and numeric texts count alike.
 */
#include "features/im/application/alerts/im_message_mute.h"

#include "features/im/application/alerts/im_push_values.h"
#include "features/im/data/im_repository_errors.h"

#include "core/storage/preference_keys.h"
#include "core/storage/storage_providers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace velmora::im {
namespace {

const QString kMutedKey = QString(storage::PreferenceKeys::kImMessageMutedConversationIds);

bool listHolds(const QJsonArray &ids, qint64 wanted)
{
    // An element outside the 64-bit range gives no value and equals nothing. Unreadable elements
    // give 0, so `wanted` must be above 0 or they would match.
    return std::any_of(ids.begin(), ids.end(), [wanted](const QJsonValue &id) { return imPushIntOf(id) == wanted; });
}

} // namespace

ImMutedConversationIds imReadMessageMutedConversationIds(const storage::PlatformPreferences &preferences)
{
    const QString text = preferences.getString(kMutedKey).value_or(QString());
    if (text.trimmed().isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return {};
    ImMutedConversationIds ids;
    for (const QJsonValue &element : document.array()) {
        // Bad elements are skipped one by one and do not spoil the list: [12.7, "15", "abc", -3]
        // gives 12 and 15.
        const qint64 id = imPushIntOf(element).value_or(0);
        if (id > 0)
            ids.insert(id);
    }
    return ids;
}

QCoro::Task<> imWriteMessageMutedConversationIds(std::shared_ptr<storage::PlatformPreferences> preferences,
                                                 ImMutedConversationIds ids)
{
    // A QSet has no fixed order, so the ids are sorted to store equal sets as equal text: {9, 3,
    // -1} becomes [3,9].
    QList<qint64> sorted;
    for (const qint64 id : std::as_const(ids)) {
        if (id > 0)
            sorted.append(id);
    }
    std::sort(sorted.begin(), sorted.end());
    QJsonArray array;
    for (const qint64 id : std::as_const(sorted))
        array.append(id);
    co_await preferences->setString(kMutedKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

bool imMessageMutePayloadMentionsMe(const QJsonObject &data, std::optional<qint64> myUserId)
{
    // Comes before the "everyone" flags too, so without a valid own id even a message to all
    // counts as no mention.
    if (!myUserId || *myUserId <= 0)
        return false;
    for (const char *flag : {"mention_all", "at_all", "im_mention", "mention_target"}) {
        if (imPushIsTruthy(data.value(QLatin1String(flag))))
            return true;
    }
    QJsonValue mentioned = data.value(QLatin1String("mentioned_user_ids"));
    // The second key is read only when the first is absent or null. An empty array under the first
    // key is an answer, and the second is then ignored.
    if (mentioned.isUndefined() || mentioned.isNull())
        mentioned = data.value(QLatin1String("mention_user_ids"));
    if (mentioned.isArray())
        return listHolds(mentioned.toArray(), *myUserId);
    // Only text that starts with a bracket is decoded, such as "[5, \"7\"]", which mentions users
    // 5 and 7. A bare "5" is no list and mentions nobody.
    if (mentioned.isString() && mentioned.toString().trimmed().startsWith(QLatin1Char('['))) {
        const QJsonDocument decoded = QJsonDocument::fromJson(mentioned.toString().trimmed().toUtf8());
        return decoded.isArray() && listHolds(decoded.array(), *myUserId);
    }
    return false;
}

bool imMessageMuteShouldSuppressIncoming(qint64 conversationId, const ImMutedConversationIds &muted,
                                         std::optional<qint64> myUserId, const QJsonObject &data)
{
    // Asked first, so the message data is searched only for conversations that are muted.
    if (conversationId <= 0 || !muted.contains(conversationId))
        return false;
    return !imMessageMutePayloadMentionsMe(data, myUserId);
}

QCoro::Task<ImMutedConversationIds> ImMessageMutedConversationIdsNotifier::build()
{
    const auto preferences = co_await ref().watchFuture(storage::platformPreferencesProvider);
    co_return imReadMessageMutedConversationIds(*preferences);
}

QCoro::Task<> ImMessageMutedConversationIdsNotifier::setMuted(qint64 conversationId, bool muted)
{
    if (conversationId <= 0)
        co_return;
    // The ref of the current build: after each wait it tells whether this notifier still stands.
    const state::Ref build = ref();
    state::ProviderContainer &container = build.container();
    // Refused before anything is read or written: without the loaded set, a write would replace
    // the stored mutes with this one id.
    if (state().hasError())
        throw ImStateError(QStringLiteral("The muted conversations could not be read; nothing was changed"));
    ImMutedConversationIds ids;
    try {
        // While the set is still loading this waits for it, so the change is applied to the stored
        // ids and not to an empty set.
        ids = co_await container.future(imMessageMutedConversationIdsProvider);
    } catch (const state::ProviderDisposedError &) {
        // Passed on unchanged, so that a disposed provider is not reported as mutes that could not
        // be read.
        throw;
    } catch (...) {
        throw ImStateError(QStringLiteral("The muted conversations could not be read; nothing was changed"));
    }
    if (!build.isCurrent())
        co_return;
    if (muted)
        ids.insert(conversationId);
    else
        ids.remove(conversationId);
    const auto preferences = co_await container.future(storage::platformPreferencesProvider);
    if (!build.isCurrent())
        co_return;
    // A failed write throws from here, so the publishing step below is not reached and the old set
    // stays in force.
    co_await imWriteMessageMutedConversationIds(preferences, ids);
    // A rebuild meanwhile reads the stored set itself.
    if (!build.isCurrent())
        co_return;
    setState(state::AsyncValue<ImMutedConversationIds>::data(std::move(ids)));
}

const state::AsyncNotifierProvider<ImMessageMutedConversationIdsNotifier> imMessageMutedConversationIdsProvider;

} // namespace velmora::im
