#pragma once

// What joining a group call from its card in the chat reads of the card.

#include <QJsonObject>
#include <QList>

#include <optional>

namespace velmora::im {

// The members to show in the call: the numeric "invited_user_ids" of 1 or more, each once, in their
// order, then "initiator_user_id" when it is 1 or more and not yet among them; none when that leaves
// nobody.
std::optional<QList<qint64>> imMergedIdsForGroupCallRecord(const QJsonObject &payload);

} // namespace velmora::im
