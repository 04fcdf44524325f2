/*
 * Turns an invite link's route arguments into a joined meeting behind a waiting page. The
 * constructor builds the indicator and defers one coroutine, which checks the number, looks the
 * room up, compares the ids and passes the room to the looked-up join. Refusals found here go
 * through one helper that shows a notice and pops the page. An owner guard, taken before the first
 * wait, tells afterwards whether the page still exists.
 */
#include "features/meeting/lobby/meeting_invite_landing_page.h"

#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/lobby/meeting_join_failure_message.h"
#include "features/meeting/lobby/meeting_join_from_lookup.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "core/navigation/page.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "screen_kit/deferral.h"
#include "l10n/active_localization.h"
#include "screen_kit/notices.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Nine characters that read as an integer.
bool isMeetingNumber(const QString &code)
{
    // Both tests are needed: "42" reads as an integer but is too short, and "12345678a" has the
    // length but is no integer.
    if (code.size() != 9)
        return false;
    bool ok = false;
    code.toLongLong(&ok, 10);
    return ok;
}

} // namespace

MeetingInviteLandingPage::MeetingInviteLandingPage(state::ProviderContainer &container,
                                                   MeetingInviteLandingRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_args(std::move(args))
{
    const design::AppTheme &theme = design::currentTheme();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new design::AppTopBar(l10n::pick(u"进入会议"_s, u"Join meeting"_s)));
    layout->addStretch(1);
    layout->addWidget(new design::Spinner, 0, Qt::AlignHCenter);
    layout->addSpacing(16);
    auto *waiting = new design::StyledLabel(l10n::pick(u"正在打开会议…"_s, u"Opening meeting…"_s),
                                            theme.text.bodyMedium.withColor(design::onSurfaceVariant()));
    waiting->setObjectName(u"meetingInviteLandingText"_s);
    waiting->setAlignment(Qt::AlignHCenter);
    layout->addWidget(waiting);
    layout->addStretch(1);
    // Deferred because a bad number closes the page at once, and that needs a router, which cannot
    // be found while the page is still being constructed.
    kit::defer(this, [this] { async::fireAndForget(_resolve(), "meeting_lobby"); });
}

MeetingCallMode MeetingInviteLandingPage::linkMode(const QString &modeText)
{
    return modeText.trimmed().toLower() == u"audio"_s ? MeetingCallMode::audio : MeetingCallMode::video;
}

void MeetingInviteLandingPage::closeWith(const QString &notice)
{
    // The notice comes before the pop, while this page is still in place to serve as its context.
    kit::showNotice(this, notice);
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->pop();
}

QCoro::Task<> MeetingInviteLandingPage::_resolve()
{
    const auto self = navigation::ownerGuard(this);
    const l10n::AppLocalizations &localizations = l10n::activeLocalizations();
    if (!isMeetingNumber(m_args.code)) {
        closeWith(l10n::pick(u"会议号无效"_s, u"Invalid meeting number"_s));
        co_return;
    }
    std::optional<MeetingRoom> room;
    try {
        const MeetingRepository repository = m_container.read(meetingRepositoryProvider);
        auto lookingUp = repository.lookupByCode(m_args.code);
        room = co_await lookingUp;
    } catch (...) {
        // The lookup can also fail after the page is gone; the failure is then dropped without a
        // notice.
        if (self)
            closeWith(meetingJoinFailureMessage(localizations, std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // An id of zero or below counts as no room, since the join request and the in-meeting route
    // are both built from it.
    if (!room || room->id <= 0) {
        closeWith(l10n::pick(u"未找到该会议"_s, u"Meeting not found"_s));
        co_return;
    }
    // Checked only when the link carries a room id. A link with id 7 whose number leads to room 9
    // is refused instead of joining the other meeting.
    if (m_args.roomId && *m_args.roomId != room->id) {
        closeWith(l10n::pick(u"链接中的房间与会议号不一致，请使用最新邀请链接"_s,
                             u"The link room id does not match this meeting number. Use the latest invite link."_s));
        co_return;
    }
    // linkMode() gives a mode for any text, so the room's own mode is not consulted on this path.
    auto joining = meetingJoinFromLookupRoom(this, m_container, *room, localizations, m_args.inferredPassword,
                                             linkMode(m_args.modeText), true);
    const bool joined = co_await joining;
    // After a success the in-meeting page has taken this one's place, and a pop would remove that
    // page instead. After a refusal the join has already shown its notice, so the page only pops;
    // a cancelled password dialog leaves without one.
    if (joined || !self)
        co_return;
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->pop();
}

} // namespace velmora::meeting
