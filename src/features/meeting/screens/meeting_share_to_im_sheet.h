#pragma once

#include "core/state/provider_container.h"
#include "features/meeting/application/meeting_invite_text.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::meeting {

// Sends a meeting's invitation text into one of the user's IM conversations, chosen in a sheet, as an
// ordinary text message. Completes when the sheet has closed; the send, the reloads and its notice follow
// through the container and `context` (nothing is shown once that has gone).
QCoro::Task<> showMeetingShareToImSheet(QWidget *context, state::ProviderContainer &container,
                                        std::optional<MeetingInviteClipboardPolicy> policy,
                                        std::optional<QString> hostPassword, QString code, qint64 roomId,
                                        QString topic);

} // namespace velmora::meeting
