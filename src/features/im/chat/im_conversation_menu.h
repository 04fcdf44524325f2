#pragma once

// The conversation menu of the chat's "更多" button and its auto-delete sheet. Both only choose: the
// chat screen carries the choice out through its session.

#include "features/im/chat/conversation_menu_rules.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::im {

// A sheet of the rows imConversationMenuRows gives, then "取消". A tap on a row closes the sheet and
// completes with that row. The mute switch does not close it: it hands the new value to `onMute` and
// shows the muted set (imMessageMutedConversationIdsProvider) as it changes. None when dismissed or
// cancelled. Object names: "imConversationMenu", each row "sheetEntry:<title>", the switch "imMuteSwitch".
QCoro::Task<std::optional<ImConversationMenuRow>> showImConversationMenu(QWidget *context,
                                                                          state::ProviderContainer &container,
                                                                          qint64 conversationId,
                                                                          std::optional<ImConversation> record,
                                                                          std::function<void(bool)> onMute);

// The auto-delete presets, the one equal to `currentSeconds` checked; completes with the chosen
// seconds, or none when dismissed. Object names: "imMessageTtlSheet", each row "sheetEntry:<label>",
// the check mark "imTtlChecked".
QCoro::Task<std::optional<qint64>> showImMessageTtlSheet(QWidget *context, qint64 currentSeconds);

} // namespace velmora::im
