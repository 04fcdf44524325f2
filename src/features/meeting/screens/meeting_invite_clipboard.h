#pragma once

#include "features/meeting/application/meeting_invite_text.h"

#include <QString>

#include <optional>

class QWidget;

namespace velmora::meeting {

// Puts the invitation text (with the room id as the link's rid) on the clipboard as plain text and,
// while `context` is still shown, confirms with "会议信息已复制" / "Meeting details copied".
void copyMeetingInviteBundleToClipboard(QWidget *context, const l10n::AppLocalizations &localizations,
                                        const QString &code, std::optional<qint64> roomId, const QString &topic,
                                        const std::optional<QString> &hostPassword = std::nullopt,
                                        const std::optional<QString> &linkOverride = std::nullopt,
                                        const std::optional<MeetingInviteClipboardPolicy> &roomPolicy = std::nullopt);

} // namespace velmora::meeting
