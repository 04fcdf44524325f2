/*
 * Builds the sheet of sharing choices, waits for it to close and then runs the work of the picked
 * item. The items do no work themselves: a tap finishes the sheet with a ShareAction, which the
 * opening coroutine reads back and dispatches. Page, messenger and controller may go away during a
 * wait, so they are held through QPointer or weak_ptr, and the page and controller are checked
 * before further use. The container is held by plain reference and must outlive the whole run.
 */
#include "features/meeting/in_call/share/meeting_share_sheet.h"

#include "features/meeting/application/room/meeting_room_controller.h"
#include "features/meeting/data/meeting_repository.h"
#include "features/meeting/in_call/meeting_in_call_text_styles.h"
#include "features/meeting/in_call/meeting_live_sheet.h"
#include "features/meeting/in_call/share/meeting_screen_share_picker.h"

#include "core/navigation/page.h"
#include "core/webrtc/webrtc_plugin.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/snack_bar_messenger.h"
#include "design_system/components/styled_label.h"
#include "l10n/active_localization.h"
#include "screen_kit/failure_texts.h"
#include "screen_kit/notices.h"
#include "screen_kit/tile.h"

#include <QCoro/QCoroTimer>
#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// What the picked item of the sheet asks for.
enum class ShareAction { toggleOwnShare, stopOthersShare, whiteboard };

// The own share ends: the snackbar goes through the messenger taken before the sheet closed.
QCoro::Task<> stopOwnShare(QPointer<design::SnackBarMessenger> messenger, std::weak_ptr<MeetingRoomController> presenting)
{
    // The strong pointer keeps the controller alive until the stop has completed. If the meeting's
    // controller is already gone there is nothing to stop, and the coroutine ends without a
    // notice.
    const std::shared_ptr<MeetingRoomController> controller = presenting.lock();
    if (!controller)
        co_return;
    auto stopping = controller->stopScreenShare();
    const std::optional<QString> failure = co_await std::move(stopping);
    // The controller returns a text only on failure; an empty optional means success and falls
    // back to the confirmation.
    kit::showNoticeThrough(messenger, failure.value_or(l10n::pick(u"已结束屏幕共享"_s, u"Screen sharing stopped"_s)));
}

// The own share begins with the source the user picks; cancelling the picker ends it quietly.
QCoro::Task<> startOwnShare(QPointer<QWidget> page, QPointer<design::SnackBarMessenger> messenger,
                            state::ProviderContainer &container, std::weak_ptr<MeetingRoomController> presenting)
{
    // The guard is taken before the first wait and asked after it, so the picker is not opened
    // over a page that has gone meanwhile.
    const auto shown = navigation::ownerGuard(page.data());
    co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // the sheet leaves the screen first
    if (!shown)
        co_return;
    auto picking = showMeetingDesktopScreenSharePicker(page, container.read(platform::webRtcPluginProvider),
                                                       l10n::pick(u"共享屏幕"_s, u"Share screen"_s));
    const std::optional<webrtc::DesktopCaptureSource> source = co_await std::move(picking);
    // Locked only once the picker has closed, so a picker left open does not keep the controller
    // alive. If the controller went away in the meantime, the picked source is dropped quietly.
    const std::shared_ptr<MeetingRoomController> controller = presenting.lock();
    if (!source || !controller)
        co_return;
    auto starting = controller->startScreenShare(*source);
    const std::optional<QString> failure = co_await std::move(starting);
    kit::showNoticeThrough(messenger, failure.value_or(l10n::pick(u"已开始屏幕共享"_s, u"Screen sharing started"_s)));
}

// The host clears the service's presenter, whoever it is; the own capture and flag stay as they are.
QCoro::Task<> stopOthersShare(QPointer<QWidget> page, state::ProviderContainer &container, qint64 roomId)
{
    const auto shown = navigation::ownerGuard(page.data());
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!shown)
        co_return;
    // Starts as the success text and is replaced if the request throws, so both outcomes reach the
    // one notice below.
    QString notice = l10n::pick(u"已结束当前共享"_s, u"Presenter cleared"_s);
    try {
        auto clearing = container.read(meetingRepositoryProvider).hostStopScreenShare(roomId);
        co_await std::move(clearing);
    } catch (...) {
        notice = kit::shownFailureText(std::current_exception());
    }
    // Asked a second time because the page can close while the request runs. The request itself is
    // not cancelled then; only its notice is left out.
    if (shown)
        kit::showNotice(page, notice);
}

// Dimming changes only the colour of icon and title, to white at 38 percent. Whether the tile can
// be tapped is decided separately by addItem, so a dimmed tile may still react.
kit::TileArgs itemTile(design::Icon icon, const QString &title, const QString &subtitle, bool dimmed)
{
    const QColor color = dimmed ? InCallColors::white(0.38) : QColor(Qt::white);
    return {.icon = icon, .iconColor = color, .title = title, .titleColor = color, .subtitle = subtitle};
}

} // namespace

// Takes a snapshot; later changes in the room do not reach an open sheet. The controller must be
// owned by a shared_ptr, since weak_from_this() otherwise gives an empty pointer and starting or
// stopping would end silently.
MeetingShareSheetArgs meetingShareSheetArgs(MeetingRoomController &controller)
{
    const std::optional<MeetingRoom> &room = controller.room();
    return {.roomId = controller.routeArgs().roomId,
            .videoRoom = controller.callModeEffective() == MeetingCallMode::video,
            .memberShareAllowed = !room || room->allowMemberShare,
            .viewerIsHost = controller.isHost(),
            .sharing = controller.sharingScreen(),
            .presenting = controller.weak_from_this()};
}

QCoro::Task<> showMeetingShareOptionsLive(QWidget *context, state::ProviderContainer &container, MeetingShareSheetArgs args)
{
    // Both are taken while `context` is certain to exist, because the sheet can stay open longer
    // than the page.
    const QPointer<QWidget> page(context);
    const QPointer<design::SnackBarMessenger> messenger(design::SnackBarMessenger::of(context));
    auto *content = new QWidget;
    content->setObjectName(u"meetingShareSheet"_s);
    QList<QWidget *> children;
    // Makes one tile and appends it. Without an action the tile gets no tap handler and is
    // disabled. The helper captures by reference and serves only while the sheet is built, whereas
    // onTap copies what it needs because it runs later.
    const auto addItem = [&](const QString &name, kit::TileArgs tile, std::optional<ShareAction> action) {
        if (action)
            tile.onTap = [content, picked = *action] { design::ModalHost::finish(content, picked); };
        auto *made = new kit::Tile(std::move(tile));
        made->setObjectName(name);
        made->setEnabled(action.has_value());
        children.append(made);
    };
    // An audio room shows an explanation in place of the sharing items; the whiteboard and the
    // close button follow in both cases.
    if (!args.videoRoom) {
        auto *audioOnly = meetingLiveMuted(l10n::pick(u"语音会议不支持屏幕共享。"_s,
                                                      u"Screen sharing is not available in audio-only meetings."_s));
        audioOnly->setObjectName(u"meetingShareAudioOnly"_s);
        children.append(audioOnly);
    } else {
        // The host may share whatever the room's flag says. A member in a room with
        // memberShareAllowed false still sees the item, but dimmed and disabled.
        const bool mayShare = args.viewerIsHost || args.memberShareAllowed;
        const QString subtitle = args.sharing ? l10n::pick(u"你正在共享屏幕"_s, u"You are sharing your screen"_s)
                                              : l10n::pick(u"共享窗口或整个屏幕"_s, u"Share your window or entire screen"_s);
        addItem(u"meetingShareScreen"_s,
                itemTile(design::Icon::desktopWindows, l10n::pick(u"共享屏幕"_s, u"Share screen"_s), subtitle, !mayShare),
                mayShare ? std::optional(ShareAction::toggleOwnShare) : std::nullopt);
        if (args.viewerIsHost) {
            addItem(u"meetingShareStopOthers"_s,
                    itemTile(design::Icon::stopScreenShare,
                             l10n::pick(u"结束他人共享（主持人）"_s, u"Stop someone’s share (host)"_s), {}, false),
                    ShareAction::stopOthersShare);
        }
    }
    // Drawn dimmed yet given an action, so a tap closes the sheet and brings up the notice at the
    // end of this function.
    addItem(u"meetingShareWhiteboard"_s,
            itemTile(design::Icon::draw, l10n::pick(u"白板"_s, u"Whiteboard"_s), l10n::pick(u"即将提供"_s, u"Coming soon"_s), true),
            ShareAction::whiteboard);
    children.append(meetingLiveCloseButton(content, u"meetingShareClose"_s));
    setMeetingLiveShell(content, l10n::pick(u"共享"_s, u"Share"_s), children, QMargins(16, 16, 16, 16));

    auto showing = showMeetingLiveSheet(context, content);
    const std::any picked = co_await std::move(showing);
    // Null when the sheet closed with no ShareAction as its result, and then nothing is started.
    const ShareAction *action = std::any_cast<ShareAction>(&picked);
    if (!action)
        co_return;
    switch (*action) {
    case ShareAction::toggleOwnShare:
        // Decided by the state at opening: a viewer who was sharing then gets the stop, anyone
        // else the source picker.
        if (args.sharing)
            co_await stopOwnShare(messenger, args.presenting);
        else
            co_await startOwnShare(page, messenger, container, args.presenting);
        break;
    case ShareAction::stopOthersShare:
        co_await stopOthersShare(page, container, args.roomId);
        break;
    case ShareAction::whiteboard:
        if (page)
            kit::showNotice(page, l10n::pick(u"白板能力即将提供"_s, u"Whiteboard (coming soon)"_s));
        break;
    }
}

} // namespace velmora::meeting
