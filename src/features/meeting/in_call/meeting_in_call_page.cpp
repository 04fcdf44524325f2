/*
 * Puts the running meeting on screen and links its widgets to a MeetingRoomController. State flows
 * down: each changed signal leads to paintFromController(), which pushes the full state into the
 * controls, the top bar and the stage. Actions flow up through callbacks to the controller, which
 * in turn asks for dialogs and navigation through the hooks from pageHooks(). The controller must
 * exist before the widgets that take a reference to it, and all three widgets before the first
 * paint. Hooks and callbacks that can outlast a wait hold a QPointer to the page and check it
 * before use.
 */
#include "features/meeting/in_call/meeting_in_call_page.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/in_call/controls/meeting_control_actions.h"
#include "features/meeting/in_call/controls/meeting_controls_sheet.h"
#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/meeting_in_call_top_bar.h"
#include "features/meeting/in_call/meeting_top_bar_input.h"
#include "features/meeting/in_call/meeting_top_bar_lines.h"
#include "features/meeting/in_call/share/meeting_share_sheet.h"
#include "features/meeting/in_call/stage/meeting_in_call_stage.h"
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/app_confirm_dialog.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"
#include "screen_kit/action_sheet.h"
#include "screen_kit/deferral.h"
#include "screen_kit/notices.h"
#include "screen_kit/push_location.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// A yes/no question above the page; no when the page has gone.
QCoro::Task<bool> confirmAbove(QPointer<QWidget> page, QString title, QString message,
                               design::AppConfirmDialogOptions options)
{
    // The parameters are taken by value because a coroutine may still need them after the caller's
    // temporaries are gone.
    if (!page)
        co_return false;
    auto asking = design::AppConfirmDialog::show(page, title, message, std::move(options));
    co_return co_await asking;
}

// The dialogs and navigation of the controller, on this page. Every hook looks the page up again: the
// controller may call one while the page is on its way out.
MeetingRoomHooks pageHooks(QPointer<QWidget> page)
{
    using navigation::NavigatorView;
    // The lambdas capture only the QPointer, so the controller can hold these hooks without
    // keeping the page alive.
    MeetingRoomHooks hooks;
    // The barrier cannot dismiss this question, so capture is decided by a button.
    hooks.confirmConnect = [page] {
        return confirmAbove(
            page, l10n::pick(u"即将连接并采集媒体"_s, u"Connect and capture media"_s),
            l10n::pick(u"点「继续」后，将按当前会中开关向系统申请麦克风/相机权限（如需要），并开始向会议服务器推送媒体流。视频会议且摄像头关闭时，仅会上传音频。可在会中随时开关麦克风与摄像头。"_s,
                       u"After you continue, we will request microphone/camera permissions as needed for your current toggles, then start sending media to the meeting server. In a video room with the camera off, only audio is sent. You can change mic/camera anytime in-call."_s),
            {.confirmLabel = l10n::pick(u"继续"_s, u"Continue"_s), .barrierDismissible = false});
    };
    hooks.confirmLeave = [page] {
        return confirmAbove(
            page, l10n::pick(u"离开会议？"_s, u"Leave the meeting?"_s),
            l10n::pick(u"当前为演示会议，将结束本会话并返回上一页。"_s,
                       u"You are in a demo call. The session will be closed for this client."_s),
            {.confirmLabel = l10n::pick(u"结束"_s, u"Leave"_s), .cancelLabel = l10n::pick(u"取消"_s, u"Cancel"_s)});
    };
    hooks.chooseHostLeave = [page](bool canTransfer) -> QCoro::Task<MeetingHostLeaveChoice> {
        if (!page)
            co_return MeetingHostLeaveChoice::cancel;
        // actions and choices are filled in step, because the dialog answers with an index.
        // Without a transfer the order is cancel 0, dismiss 1; with it cancel 0, transfer 1,
        // dismiss 2. A new action needs its choice at the same position.
        QList<design::AppDialogAction> actions{
            {u"meetingHostLeaveCancel"_s, l10n::pick(u"取消"_s, u"Cancel"_s)}};
        QList<MeetingHostLeaveChoice> choices{MeetingHostLeaveChoice::cancel};
        if (canTransfer) {
            actions.append({u"meetingHostLeaveTransfer"_s, l10n::pick(u"移交主持"_s, u"Transfer host"_s)});
            choices.append(MeetingHostLeaveChoice::transferHost);
        }
        actions.append({u"meetingHostLeaveEnd"_s, l10n::pick(u"解散会议"_s, u"End meeting for all"_s), true});
        choices.append(MeetingHostLeaveChoice::dismissRoom);
        auto choosing = design::AppConfirmDialog::choose(
            page, l10n::pick(u"您是主持人"_s, u"You are the host"_s),
            l10n::pick(u"可先移交给其他成员再自行离开，或直接解散会议（全员将收到通知并退出）。"_s,
                       u"Transfer host to another participant before you leave, or end the meeting for everyone (they will be notified and disconnected)."_s),
            std::move(actions));
        const int picked = co_await std::move(choosing);
        // An index outside the list, such as a negative one, counts as cancel, so the meeting is
        // never ended without a matching pick.
        co_return picked >= 0 && picked < choices.size() ? choices[picked] : MeetingHostLeaveChoice::cancel;
    };
    hooks.pickTransferTarget = [page](QList<MeetingMemberRow> candidates) -> QCoro::Task<std::optional<qint64>> {
        if (!page)
            co_return std::nullopt;
        QList<kit::SheetEntry> entries;
        // One entry for each candidate in the same order, so that the picked index can be used on
        // candidates below.
        for (const MeetingMemberRow &row : candidates) {
            // For another member with id 42, "#42" is handed to displayName().
            const QString label = row.isSelf ? l10n::pick(u"我"_s, u"You"_s)
                                             : row.displayName(u"#"_s + QString::number(row.userId));
            entries.append({.tile = {.title = label}});
        }
        auto picking = kit::showActionSheet(page, entries, std::nullopt, l10n::pick(u"移交给"_s, u"Transfer to"_s));
        const int picked = co_await picking;
        // Without a valid pick there is no target; the caller gets an empty optional, not an id of
        // 0.
        if (picked < 0 || picked >= candidates.size())
            co_return std::nullopt;
        co_return candidates[picked].userId;
    };
    hooks.confirmDismissRoom = [page] {
        return confirmAbove(
            page, l10n::pick(u"解散会议？"_s, u"End meeting for everyone?"_s),
            l10n::pick(u"所有成员将立即收到通知并退出本场会议。"_s,
                       u"All participants will be notified and removed from this meeting."_s),
            {.confirmLabel = l10n::pick(u"解散"_s, u"End meeting"_s), .cancelLabel = l10n::pick(u"取消"_s, u"Cancel"_s),
             .destructive = true});
    };
    hooks.showDiagnostics = [page](const QString &text) {
        if (page)
            kit::showEmphasisNotice(page, text, std::chrono::seconds(8));
    };
    hooks.showNotice = [page](const QString &text) {
        if (page)
            kit::showNotice(page, text);
    };
    hooks.popPage = [page] {
        // True only if a page was really popped; false when the page or its router is gone or
        // nothing lies beneath it.
        navigation::AppRouter *router = page ? NavigatorView::routerOf(page) : nullptr;
        return router && router->canPop() && router->pop();
    };
    hooks.showEnded = [page](const MeetingEndedRouteArgs &ended) {
        // Replaces the meeting page instead of stacking on it, so going back from the ended screen
        // does not return to the finished meeting.
        if (navigation::AppRouter *router = page ? NavigatorView::routerOf(page) : nullptr)
            router->pushReplacement(u"/meeting/ended"_s, ended);
    };
    hooks.goTo = [page](const QString &location) {
        if (navigation::AppRouter *router = page ? NavigatorView::routerOf(page) : nullptr)
            router->go(location);
    };
    hooks.pushAbove = [page](const QString &location) {
        if (page)
            kit::pushLocation(page, location);
    };
    return hooks;
}

// The stage ends above the collapsed controls, so that nothing of it (the speaker strip's names, the
// gallery's last row) lies under the peek bar; the expanded controls are laid over it.
constexpr int kStageBottomInset = MeetingControlsSheet::kPeekHeight + 8;

} // namespace

MeetingInCallPage::MeetingInCallPage(state::ProviderContainer &container, MeetingInCallRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_container(container)
    , m_args(std::move(args))
{
    // Comes first: the stage and the control actions below are built on *m_controller. It is
    // shared, so it may live on after the page.
    m_controller = MeetingRoomController::create(container, m_args, pageHooks(QPointer<QWidget>(this)));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_topBar = new MeetingInCallTopBar(
        m_args.title, [this] { m_controller->browseAppWhileMeetingContinues(); },
        [this] { m_controller->showMediaDiagnostics(); }, [this] { m_controller->rejoin(); });
    layout->addWidget(m_topBar);
    auto *body = new QVBoxLayout;
    m_body = body;
    body->setContentsMargins(12, 8, 12, kStageBottomInset);
    body->setSpacing(8);
    m_stage = new MeetingInCallStage(container, *m_controller);
    body->addWidget(m_stage, 1);
    layout->addLayout(body, 1);
    // The control callbacks check this pointer on each call, so a late one does nothing once the
    // page is gone.
    const auto self = QPointer<MeetingInCallPage>(this);
    MeetingControlActionHooks hooks;
    // m_controls is still null here; the lambda reads it through self only when called, after the
    // constructor has set it.
    hooks.openChat = [self] {
        if (self)
            self->m_controls->openChatPanel();
    };
    hooks.cycleLayout = [self] {
        if (self)
            self->_cycleLayoutFromMore();
    };
    hooks.openShareOptions = [self] {
        // The callback returns at once while the share sheet runs on as a detached task. Its
        // arguments are taken from the controller at the moment of the click.
        if (self)
            async::fireAndForget(
                showMeetingShareOptionsLive(self, self->m_container, meetingShareSheetArgs(*self->m_controller)),
                "meeting_in_call");
    };
    // Belongs to no layout: it is a child of the page, made after the top bar and the stage have
    // become children too, and so it stacks above them.
    m_controls = new MeetingControlsSheet(
        m_container,
        {.roomId = m_args.roomId,
         .actions = meetingControlActions(this, m_container, *m_controller, std::move(hooks)),
         .onChatPanelOpenChanged = [self](bool open) {
             if (self)
                 self->m_controller->setChatPanelOpen(open);
         },
         .onMainNavSelected = [self](int index) {
             if (self)
                 self->m_controller->selectMainTab(index);
         }},
        this);

    connect(m_controller.get(), &MeetingRoomController::changed, this, &MeetingInCallPage::paintFromController);
    // The way back from stage to controller: whenever the set of videos on show changes, the
    // controller is told the user ids now visible.
    connect(m_stage, &MeetingInCallStage::shownVideoChanged, this,
            [this] { m_controller->setShownVideo(m_stage->shownVideoUserIds()); });
    // Fills the widgets once by hand, since no changed signal has reached the page yet. It uses
    // all three widgets, so it must stay after their creation.
    paintFromController();
    // The start-up begins once the page has been shown.
    kit::defer(this, [this] { m_controller->start(); });
}

MeetingInCallPage::~MeetingInCallPage()
{
    // Must come before pageDisposed(): a change signalled from then on would otherwise call
    // paintFromController() on a page being torn down.
    disconnect(m_controller.get(), nullptr, this, nullptr);
    m_controller->pageDisposed();
}

bool MeetingInCallPage::takeBackAction()
{
    // The same path as the top bar's home button. The result is true in every case, so back does
    // not end the meeting here.
    m_controller->browseAppWhileMeetingContinues();
    return true;
}

void MeetingInCallPage::retranslate()
{
    m_stage->retranslate();
}

// The host's chat mute of the viewer: the flag of the viewer's member row; none without a row.
bool MeetingInCallPage::_chatMutedByHostForMe() const
{
    const qint64 me = meetingSignedInUserId(m_container);
    // Looked up afresh on each paint, so a mute set or lifted by the host shows with the next
    // change.
    for (const MeetingMemberRow &row : m_controller->memberRows()) {
        if (row.userId == me)
            return row.chatMutedByHost;
    }
    return false;
}

void MeetingInCallPage::_cycleLayoutFromMore()
{
    // Only gallery leads to speaker; any other layout goes to gallery.
    const bool toSpeaker = m_stage->stageLayout() == MeetingStageLayout::gallery;
    m_stage->setStageLayout(toSpeaker ? MeetingStageLayout::speaker : MeetingStageLayout::gallery);
    // The layout changes even when the page is not open; just the notice is left out.
    if (!isOpen())
        return;
    const QString name = toSpeaker ? l10n::pick(u"演讲者"_s, u"Speaker"_s) : l10n::pick(u"宫格"_s, u"Gallery"_s);
    kit::showNotice(this, l10n::pick(u"已切换为："_s, u"Switched to "_s) + name);
}

void MeetingInCallPage::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), InCallColors::screen());
}

void MeetingInCallPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    // The switch is at 900 pixels: at 899 the side margins are 12, at 900 they are 24. The bottom
    // inset stays the same in both, as it depends on the peek bar and not on the width.
    const bool wide = width() >= 900;
    m_topBar->setWide(wide);
    m_body->setContentsMargins(wide ? 24 : 12, 8, wide ? 24 : 12, kStageBottomInset);
}

void MeetingInCallPage::paintFromController()
{
    m_controls->setBarState({.callMode = m_controller->callModeEffective(),
                             .micOn = m_controller->micOn(),
                             .camOn = m_controller->camOn(),
                             .speakerOn = m_controller->speakerOn(),
                             .unreadChatCount = m_controller->unreadChatCount()});
    m_controls->setChatMutedByHost(_chatMutedByHostForMe());
    // Read once and used twice, so the count given to the top bar and the tiles on the stage come
    // from the same list.
    const QList<MeetingStageTile> tiles = m_controller->stageTiles();
    m_topBar->show(meetingTopBarLines(meetingTopBarInput(*m_controller, int(tiles.size()))));
    m_stage->refresh(tiles);
}

} // namespace velmora::meeting
