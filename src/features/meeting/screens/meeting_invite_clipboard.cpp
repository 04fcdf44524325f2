/*
 * Puts the invitation text on the system clipboard and then shows a short notice. The text builder
 * takes the same values in a different order, so a new argument has to be placed by its meaning,
 * not by its position in this function's signature.
 */
#include "features/meeting/screens/meeting_invite_clipboard.h"

#include "core/navigation/page.h"
#include "screen_kit/notices.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

void copyMeetingInviteBundleToClipboard(QWidget *context, const l10n::AppLocalizations &localizations,
                                        const QString &code, std::optional<qint64> roomId, const QString &topic,
                                        const std::optional<QString> &hostPassword,
                                        const std::optional<QString> &linkOverride,
                                        const std::optional<MeetingInviteClipboardPolicy> &roomPolicy)
{
    QGuiApplication::clipboard()->setText(
        meetingInviteClipboardPlainText(hostPassword, localizations, code, roomPolicy, topic, linkOverride, roomId));
    // The copy is already made here; a widget that has gone costs only the notice.
    if (navigation::ownerGuard(context))
        kit::showNotice(context, l10n::isChinese(localizations) ? u"会议信息已复制"_s : u"Meeting details copied"_s);
}

} // namespace velmora::meeting
