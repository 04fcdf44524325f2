#include "features/meeting/in_call/meeting_in_call_page.h"

#include "design_system/components/app_top_bar.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {

MeetingInCallPage::MeetingInCallPage(state::ProviderContainer &container, MeetingInCallRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_args(std::move(args))
{
    const design::AppTheme &theme = design::currentTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::AppTopBar(m_args.title));
    layout->addStretch(1);
    const QString on = l10n::pick(u"开"_s, u"on"_s);
    const QString off = l10n::pick(u"关"_s, u"off"_s);
    const QString summary = l10n::pick(u"会议号：%1\n%2 · 麦克风%3 · 摄像头%4"_s, u"Meeting ID: %1\n%2 · mic %3 · camera %4"_s)
                                .arg(m_args.roomCode, meetingCallModeName(m_args.linkPreferredMode),
                                     m_args.startMic ? on : off, m_args.startCam ? on : off);
    auto *text = new design::StyledLabel(summary, theme.text.bodyLarge.withColor(theme.colors.onSurface));
    text->setObjectName(u"meetingInCallSummary"_s);
    text->setAlignment(Qt::AlignHCenter);
    layout->addWidget(text);
    layout->addStretch(1);
}

} // namespace velmora::meeting
