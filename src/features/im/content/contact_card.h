#pragma once

// Contact cards: the content a sender writes for a chosen friend, the letter shown without an avatar,
// and where a tap on a card leads.

#include "features/im/content/message_content_readers.h"
#include "features/im/data/im_friend.h"

#include <QList>
#include <QString>

namespace velmora::im {

// {"user_id", "login_id", "full_name", "avatar_url"}: the friend's, unchanged.
QString imContactCardJsonFromFriend(const ImFriend &friendRecord);

// The whole first character of the card's display title, "?" when it has none.
QString imContactCardAvatarLetter(const ImContactCardPayload &card);

// What a tap on a card does.
struct ImContactCardTap
{
    enum class Kind { nothing, notice, open };
    Kind kind = Kind::nothing;
    QString text; // the notice, or the location to push
};

// Nothing for a card without a user; "这是你的名片" for my own; the friend page for a friend in the
// list; the add-friend page by login id otherwise; "该名片缺少登录账号，无法添加" without a login id.
ImContactCardTap imContactCardTap(const ImContactCardPayload &card, qint64 myUserId, const QList<ImFriend> &friends);

} // namespace velmora::im
