/*
 * Derives the control bar's buttons, their object names and the row width from plain values. The
 * enum's order ties the parts together, as a name is looked up by its control's position.
 */
#include "features/meeting/in_call/controls/meeting_control_buttons.h"

#include "l10n/active_localization.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

QList<MeetingControlButton> meetingControlButtons(const MeetingControlBarState &state)
{
    using design::Icon;
    using enum MeetingControl;
    QList<MeetingControlButton> buttons;
    buttons.append({mic, state.micOn ? Icon::mic : Icon::micOff, l10n::pick(u"静音"_s, u"Mic"_s), state.micOn});
    if (state.callMode == MeetingCallMode::video)
        buttons.append({video, state.camOn ? Icon::videocam : Icon::videocamOff, l10n::pick(u"视频"_s, u"Video"_s),
                        state.camOn});
    buttons.append({speaker, state.speakerOn ? Icon::volumeUp : Icon::hearingDisabled,
                    l10n::pick(u"扬声器"_s, u"Speaker"_s), state.speakerOn});
    buttons.append({share, Icon::screenShare, l10n::pick(u"共享"_s, u"Share"_s), true});
    buttons.append({members, Icon::groupsOutlined, l10n::pick(u"成员"_s, u"Members"_s), true});
    buttons.append({invite, Icon::personAdd, l10n::pick(u"邀请"_s, u"Invite"_s), true});
    // An open panel shows no badge, and a negative count is raised to 0: with the panel closed, 3
    // gives 3 and -2 gives 0.
    buttons.append({chat, Icon::chatBubbleOutline, l10n::pick(u"聊天"_s, u"Chat"_s), state.chatPanelOpen, false,
                    state.chatPanelOpen ? 0 : std::max(0, state.unreadChatCount)});
    buttons.append({more, Icon::moreHoriz, l10n::pick(u"更多"_s, u"More"_s), true});
    buttons.append({leave, Icon::callEnd, l10n::pick(u"结束"_s, u"Leave"_s), true, true});
    return buttons;
}

QString meetingControlName(MeetingControl control)
{
    // Must follow the enum's order and length; a control added there without a name here would
    // shift the names or read past the end.
    static const char *const names[] = {"mic", "video", "speaker", "share", "members", "invite", "chat", "more", "leave"};
    return u"meetingControl:"_s + QLatin1StringView(names[int(control)]);
}

int meetingControlRowWidth(int available)
{
    // The width drops at the limit: 899 gives 899, while 900 gives 720.
    return available >= 900 ? std::min(available, 720) : available;
}

} // namespace velmora::meeting
