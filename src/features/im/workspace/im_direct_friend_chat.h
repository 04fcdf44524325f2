#pragma once

#include "features/im/data/im_friend.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace velmora::im {

// Opens the one-to-one chat with a friend from `context`: the friend's direct conversation of the
// loaded list, else the one the service opens (or creates), found again in the reloaded list. The chat
// is pushed with the friend's display title. Never throws: every failure ends in a notice, and nothing
// happens once `context` is no longer shown.
QCoro::Task<> openImDirectFriendChat(state::ProviderContainer &container, QWidget *context, ImFriend friendRecord);

} // namespace velmora::im
