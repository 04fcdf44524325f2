/*
 * Keeps the ids of shown notifications as a JSON array under a single preference key. Recording
 * reads the whole list, changes it in memory and writes it back, while taking reads the list and
 * then deletes the key. Both go through the same parser, so damaged text behaves like an empty
 * list. Failed writes and removals are logged and not passed on to the caller.
 */
#include "features/im/application/notifications/im_push_shown_ledger.h"

#include "features/im/application/alerts/im_push_values.h"

#include "core/log/log.h"
#include "core/storage/preference_keys.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velmora::im {
namespace {

const QString kLedgerKey = QString(storage::PreferenceKeys::kImPushShownNotificationIds);

} // namespace

QList<qint64> imPushParseShownNotificationIds(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray())
        return {};
    QList<qint64> ids;
    for (const QJsonValue &element : document.array()) {
        // Only JSON numbers count, whole ones included; a string such as "12" is skipped without
        // giving up the rest of the list.
        if (!element.isDouble())
            continue;
        const qint64 id = imPushIntOf(element).value_or(0);
        if (id > 0)
            ids.append(id);
    }
    return ids;
}

QCoro::Task<> imPushRecordShownLocalNotificationId(std::shared_ptr<storage::PlatformPreferences> preferences,
                                                   qint64 id)
{
    if (id <= 0 || !preferences)
        co_return;
    QList<qint64> ids = imPushParseShownNotificationIds(preferences->getString(kLedgerKey).value_or(QString()));
    // A repeated id keeps its old place: recording 5 into [5, 9] leaves [5, 9], so 5 is still the
    // first to be dropped.
    if (!ids.contains(id))
        ids.append(id);
    // A loop, because a stored list may already be over the limit: 130 ids plus a new one makes
    // 131, and three are removed.
    while (ids.size() > kImPushShownLedgerCapacity)
        ids.removeFirst();
    QJsonArray array;
    for (const qint64 kept : std::as_const(ids))
        array.append(kept);
    try {
        co_await preferences->setString(kLedgerKey, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &error) {
        log::write(u"im", u"notification_ledger_write_failed", {{QStringLiteral("error"), error.what()}});
    }
}

QCoro::Task<QList<qint64>> imPushTakeRecordedLocalNotificationIds(
    std::shared_ptr<storage::PlatformPreferences> preferences)
{
    if (!preferences)
        co_return QList<qint64>();
    QList<qint64> ids = imPushParseShownNotificationIds(preferences->getString(kLedgerKey).value_or(QString()));
    try {
        co_await preferences->remove(kLedgerKey);
    } catch (const std::exception &error) {
        log::write(u"im", u"notification_ledger_write_failed", {{QStringLiteral("error"), error.what()}});
        // After a failed removal the ids may still be stored, so none are handed out; otherwise a
        // later call could return the same ones again.
        co_return QList<qint64>();
    }
    co_return ids;
}

} // namespace velmora::im
