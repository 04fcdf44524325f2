#pragma once

// The sheet that picks a friend whose contact card is shared in the chat: "选择要分享的名片" over one
// row per friend (a circle with the first character of the friend's display title, "?" when it is
// empty; the title; the login id under it when not blank).

#include "features/im/data/im_friend.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QWidget;

namespace velmora::im {

// The letter of a friend's avatar circle: the first character of the display title, "?" when empty.
QString imContactCardAvatarLetter(const ImFriend &friendRecord);

// Completes with the chosen friend, or none when the sheet was dismissed (or there is no modal layer
// above `context`). Rows are named "imContactCard:" followed by the friend's id.
QCoro::Task<std::optional<ImFriend>> showImContactCardSheet(QWidget *context, QList<ImFriend> friends);

} // namespace velmora::im
