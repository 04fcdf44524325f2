#pragma once

// The group member picker of the composer: the group's members (without me) as a check list, "@全体成员",
// select all, clear and the count; it closes with the mention texts of the ticked members, or with
// mention-all.

#include "features/im/chat/composer_input_rules.h"

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace velmora::im {

// Loads the group's members when it opens; completes with the choice, or none when dismissed (or there
// is no modal layer above `context`).
QCoro::Task<std::optional<ImMentionPickerResult>> showImGroupMentionPickerSheet(QWidget *context,
                                                                              state::ProviderContainer &container,
                                                                              qint64 conversationId);

} // namespace velmora::im
