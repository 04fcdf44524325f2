#pragma once

#include "core/state/provider_container.h"
#include "features/meeting/application/meeting_start_options.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::meeting {

// The sheet shown before a room is created: `title`, the invite configuration and "开始"/"Start", which
// refuses invite-only without invitees. Completes with the choice (invitees ascending), or none when
// cancelled, dismissed or there is no modal layer. The configuration belongs to the sheet's content, so
// it lives exactly as long as the views that use it.
//
// The lobby's pages call it; other features' pages are handed it as a MeetingStartOptionsOpener.
QCoro::Task<std::optional<MeetingStartOptionsPayload>> showMeetingStartOptionsSheet(QWidget *context,
                                                                                  state::ProviderContainer &container,
                                                                                  QString title);

} // namespace velmora::meeting
