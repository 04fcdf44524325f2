#pragma once

// The IM lists and records that screens watch. Each future provider waits for the signed-in profile
// and loads again after every change of it and of the repository (a new HTTP client); all but the
// audio key are dropped with their value when nothing watches them, so the next watcher loads afresh.
// The conversation list is in im_conversations_notifier.h, the repository in data/im_repository.h.

#include "features/im/data/im_blocked_user.h"
#include "features/im/data/im_friend.h"
#include "features/im/data/im_friend_requests.h"
#include "features/im/data/im_group_detail.h"
#include "features/im/data/im_messages_page.h"

#include "core/state/family.h"
#include "core/state/providers.h"

#include <QList>
#include <QString>

#include <optional>

namespace velmora::im {

// The latest page of a conversation's messages.
extern const state::Family<qint64, state::FutureProvider<ImMessagesPage>> imMessagesProvider;

// The messages around one message. The key is "<conversation id>:<message id>" in decimal; a key
// without both ids above 0 gives the empty page without a request.
extern const state::Family<QString, state::FutureProvider<ImMessagesPage>> imMessagesAnchorProvider;

extern const state::FutureProvider<QList<ImFriend>> imFriendsProvider;

// Fails with ImStateError "invalid userId", without a request, for an id not above 0.
extern const state::Family<qint64, state::FutureProvider<ImFriend>> imFriendDetailProvider;

// None, without a request, for an id not above 0.
extern const state::Family<qint64, state::FutureProvider<std::optional<ImGroupDetail>>> imGroupDetailProvider;

extern const state::FutureProvider<QList<ImBlockedUser>> imBlockedFriendsProvider;
extern const state::FutureProvider<QList<ImFriendRequestItem>> imFriendRequestsProvider;
extern const state::FutureProvider<QList<ImSentFriendRequestItem>> imSentFriendRequestsProvider;

// The key of the one audio message now playing; none at first. Kept for the life of the container.
extern const state::StateProvider<std::optional<QString>> imChatPlayingAudioKeyProvider;

} // namespace velmora::im
