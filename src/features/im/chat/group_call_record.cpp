#include "features/im/chat/group_call_record.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cmath>

namespace velmora::im {

namespace {

// A JSON number as a user id: truncated; none when it is not a number or does not fit.
std::optional<qint64> userId(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = std::trunc(value.toDouble());
    if (!std::isfinite(number) || number < 1 || number >= 9.2e18)
        return std::nullopt;
    return qint64(number);
}

} // namespace

std::optional<QList<qint64>> imMergedIdsForGroupCallRecord(const QJsonObject &payload)
{
    QList<qint64> ids;
    for (const QJsonValue &element : payload.value(QLatin1String("invited_user_ids")).toArray()) {
        const auto id = userId(element);
        if (id && !ids.contains(*id))
            ids.append(*id);
    }
    const auto initiator = userId(payload.value(QLatin1String("initiator_user_id")));
    if (initiator && !ids.contains(*initiator))
        ids.append(*initiator);
    if (ids.isEmpty())
        return std::nullopt;
    return ids;
}

} // namespace velmora::im
