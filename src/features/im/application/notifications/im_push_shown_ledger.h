#pragma once

// The ids of the message notifications shown, so that a return to the foreground can withdraw them:
// "im_push_shown_notif_ids_v1", a JSON array, oldest first, at most 128 ids.

#include "core/storage/platform_preferences.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace velmora::im {

inline constexpr int kImPushShownLedgerCapacity = 128;

// The ids above 0 of a stored list (numbers truncated); anything unreadable gives the empty list.
QList<qint64> imPushParseShownNotificationIds(const QString &text);

// Appends the id unless present, dropping the oldest beyond 128. Ids not above 0 and failures are ignored.
QCoro::Task<> imPushRecordShownLocalNotificationId(std::shared_ptr<storage::PlatformPreferences> preferences,
                                                   qint64 id);

// The recorded ids, removed from the store; the empty list on any failure.
QCoro::Task<QList<qint64>> imPushTakeRecordedLocalNotificationIds(
    std::shared_ptr<storage::PlatformPreferences> preferences);

} // namespace velmora::im
