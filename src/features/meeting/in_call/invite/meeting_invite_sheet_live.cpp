/*
 * Builds the invitation sheet of a running meeting and sees it through from opening to close.
 * meetingInviteSheetArgs() reduces the room, the viewer's role and the page's arguments to one set
 * of values, which the sheet keeps const and showMeetingInviteSheetLive() holds on to for the
 * follow-up sheet. The sheet itself never opens the IM sheet: it reports that choice through its
 * closing value, and the coroutine waiting on it acts after the close. The invitee picker, its
 * controller and the submit button exist only when canAddInvitees is set, so code outside the
 * constructor must expect them to be null.
 */
#include "features/meeting/in_call/invite/meeting_invite_sheet_live.h"

#include "features/meeting/application/meeting_start_options.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/screens/meeting_invite_clipboard.h"
#include "features/meeting/screens/meeting_invite_config_panel.h"
#include "features/meeting/screens/meeting_share_to_im_sheet.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/page.h"
#include "design_system/components/busy_button.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/scroll_body.h"

#include <QPalette>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Given both to the box and to the call that shows it, so the two work from one value.
constexpr qreal kSheetHeight = 0.9;
// What the sheet closes with when the IM sheet is to follow.
struct ShareToIm
{
};

} // namespace

// Depends on its arguments alone. A sheet already open keeps the values it was built with, even if
// the room loads or the host changes later.
MeetingInviteSheetArgs meetingInviteSheetArgs(const std::optional<MeetingRoom> &room, bool viewerIsHost,
                                              const MeetingInCallRouteArgs &page)
{
    MeetingInviteSheetArgs invite;
    if (room)
        invite.roomPolicy = MeetingInviteClipboardPolicy::fromRoom(*room);
    // A missing password counts as empty and spaces at the ends are dropped: " 1234 " becomes
    // "1234", while a password of spaces only leaves hostPassword unset.
    const QString password = page.hostPassword.value_or(QString()).trimmed();
    if (viewerIsHost && !password.isEmpty())
        invite.hostPassword = password;
    // With an empty roomCode and roomId 42 the number is "42".
    invite.meetingNumber = page.roomCode.isEmpty() ? QString::number(page.roomId) : page.roomCode;
    invite.roomId = page.roomId;
    // The test of room has to come before room->isInviteOnly(), which would otherwise read an
    // empty optional.
    invite.canAddInvitees = viewerIsHost && room && room->isInviteOnly();
    invite.title = page.title;
    return invite;
}

MeetingInviteSheetLive::MeetingInviteSheetLive(state::ProviderContainer &container, MeetingInviteSheetArgs args,
                                               QWidget *parent)
    : MeetingLiveSheetBox(kSheetHeight, parent)
    , m_container(container)
    , m_args(std::move(args))
{
    setObjectName(u"meetingInviteSheet"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 16);
    outer->setSpacing(8);
    outer->addWidget(meetingLiveTitle(l10n::pick(u"邀请参会者"_s, u"Invite others"_s)));

    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(meetingLiveMuted(l10n::pick(u"以下整段可复制后发给参会人"_s,
                                                  u"Copy the block below to share with participants"_s)));
    auto *text = new design::SelectableText;
    text->setContent(invitationText(), design::currentTheme().text.bodyMedium.withColor(Qt::white));
    text->setObjectName(u"meetingInviteText"_s);
    column->addWidget(text);
    design::ThemeButton *copy = meetingLiveButton(u"meetingInviteCopy"_s, l10n::pick(u"复制会议信息"_s, u"Copy meeting details"_s), true);
    copy->setLeadingIcon(design::Icon::contentCopy);
    connect(copy, &QAbstractButton::clicked, this, [this] {
        // Draws on the same m_args as invitationText(), so the copied details and the text shown
        // start from the same values.
        copyMeetingInviteBundleToClipboard(this, l10n::activeLocalizations(), m_args.meetingNumber, m_args.roomId,
                                           m_args.title, m_args.hostPassword, std::nullopt, m_args.roomPolicy);
    });
    column->addWidget(copy);
    design::ThemeButton *share = meetingLiveButton(u"meetingInviteShareToIm"_s, l10n::pick(u"分享到 IM"_s, u"Share to IM"_s));
    share->setLeadingIcon(design::Icon::chatBubbleOutline);
    // The type of the value is the whole message; showMeetingInviteSheetLive() looks for it once
    // the sheet has closed.
    connect(share, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this, ShareToIm{}); });
    column->addWidget(share);

    if (m_args.canAddInvitees) {
        // The sheet owns the controller as its QObject parent. The panel and _submitAppend() share
        // this one object, which is how the picks reach the request.
        m_controller = new MeetingInviteConfigController(this);
        m_controller->setJoinPolicy(u"invite_only"_s);
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        // A plain QWidget paints no background of its own; with this flag it fills itself with the
        // palette's Window colour, here white at 40 of 255, about 16 %.
        divider->setAutoFillBackground(true);
        QPalette line = divider->palette();
        line.setColor(QPalette::Window, QColor(255, 255, 255, 40));
        divider->setPalette(line);
        column->addWidget(divider);
        column->addWidget(meetingLiveText(l10n::pick(u"追加受邀人"_s, u"Add invitees"_s)));
        column->addWidget(meetingLiveMuted(l10n::pick(u"从通讯录或搜索添加；提交后写入受邀名单（「仅限邀请」房间入会时会校验）。"_s,
                                                      u"Pick users from contacts or search; invitees are saved for invite-only checks."_s)));
        column->addWidget(new MeetingInviteConfigPanel(m_container, m_controller, true));
        m_submit = new design::BusyButton(design::ButtonVariant::filled, l10n::pick(u"添加受邀人"_s, u"Add invitees"_s));
        m_submit->setObjectName(u"meetingInviteAppend"_s);
        // A click handler cannot wait for a coroutine, so the task is started and left to run;
        // _submitAppend() turns a failed request into a notice itself.
        connect(m_submit, &QAbstractButton::clicked, this,
                [this] { async::fireAndForget(_submitAppend(), "meeting_in_call"); });
        column->addWidget(m_submit);
    }
    auto *close = new design::ThemeButton(design::ButtonVariant::text, l10n::pick(u"关闭"_s, u"Close"_s));
    close->setObjectName(u"meetingInviteClose"_s);
    // Closes without a ShareToIm value, so no second sheet follows.
    connect(close, &QAbstractButton::clicked, this, [this] { design::ModalHost::finish(this); });
    column->addWidget(close);
    // Takes up the spare height, so a short column stays at the top of the scroll area.
    column->addStretch(1);
    outer->addWidget(kit::scrollBody(inner), 1);
}

MeetingInviteConfigController *MeetingInviteSheetLive::inviteController() const
{
    return m_controller;
}

QString MeetingInviteSheetLive::invitationText() const
{
    return meetingInviteClipboardPlainText(m_args.hostPassword, l10n::activeLocalizations(), m_args.meetingNumber,
                                           m_args.roomPolicy, m_args.title, std::nullopt, m_args.roomId);
}

QCoro::Task<> MeetingInviteSheetLive::_submitAppend()
{
    // m_submitting stays set for the whole request, so a second click cannot send the same picks
    // twice.
    if (!m_controller || m_submitting)
        co_return;
    const QList<qint64> ids = m_controller->sortedInviteIds();
    // Leaves before the busy state is set, so there is nothing to undo on this path.
    if (ids.isEmpty()) {
        kit::showNotice(this, l10n::pick(u"请先选择至少一位用户"_s, u"Select at least one user"_s));
        co_return;
    }
    // Taken before the wait: the sheet may be closed and destroyed while the request runs, and
    // members may be touched afterwards only if the guard still holds.
    const auto self = navigation::ownerGuard(this);
    m_submitting = true;
    m_submit->setBusy(true);
    try {
        // The repository and the ids are locals of the coroutine, so they outlive the wait even if
        // the sheet does not.
        const MeetingRepository meetings = m_container.read(meetingRepositoryProvider);
        auto appending = meetings.hostAppendInvitees(m_args.roomId, ids);
        co_await std::move(appending);
        if (self) {
            kit::showNotice(self.get(), l10n::pick(u"已更新受邀名单"_s, u"Invite list updated"_s));
            // The picks are cleared only after success; a failed request leaves them in place for
            // another try.
            if (m_controller)
                m_controller->clearPickedInvitees();
        }
    } catch (...) {
        if (self)
            kit::showNotice(self.get(), kit::shownFailureText(std::current_exception()));
    }
    // Success and failure both arrive here, and both must end the busy state, or the button would
    // stay blocked by m_submitting.
    if (!self)
        co_return;
    m_submitting = false;
    m_submit->setBusy(false);
}

QCoro::Task<> showMeetingInviteSheetLive(QWidget *context, state::ProviderContainer &container,
                                         MeetingInviteSheetArgs args)
{
    const auto page = navigation::ownerGuard(context);
    // args is copied into the sheet, not moved, because the IM sheet below needs the same values.
    auto showing = showMeetingLiveSheet(context, new MeetingInviteSheetLive(container, args), kSheetHeight);
    const std::any closedWith = co_await std::move(showing);
    // The pointer form of any_cast gives null for an empty value or another type instead of
    // throwing, so a plain close ends here, as does a page that went away in the meantime.
    if (!std::any_cast<ShareToIm>(&closedWith) || !page)
        co_return;
    auto sharing = showMeetingShareToImSheet(page.get(), container, args.roomPolicy, args.hostPassword, args.meetingNumber,
                                             args.roomId, args.title);
    co_await std::move(sharing);
}

} // namespace velmora::meeting
